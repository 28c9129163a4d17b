// SPDX-License-Identifier: MIT
#include "drivers/watchdog/watchdog.hpp"

#include <linux/watchdog.h>

#include <cerrno>
#include <cstring>

#include "kernel/json.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {
namespace {

// The misc device number of /dev/watchdog.
constexpr uint32_t misc_major = 10, watchdog_minor = 130;

// Kept for each open descriptor in its private_data: write() sets it and release() reads it. It
// starts false, so closing without having written anything gives no permission to stop.
struct Magic {
  bool allow_release = false;
};

}  // namespace

Watchdog::Watchdog(WatchdogOptions options)
    : CharDevice(misc_major, watchdog_minor), options_(options), timer_(*this, options.timeout) {}

std::shared_ptr<Watchdog> Watchdog::install(Board &board, std::vector<std::string> paths,
                                            WatchdogOptions options, std::string setting_prefix) {
  auto dog = std::make_shared<Watchdog>(options);
  for (const auto &p : paths) board.add(p, dog);
  dog->timer_.declare();
  board.setting(std::move(setting_prefix), [dog](std::string_view key, std::string_view value) {
    return dog->setting(key, value);
  });
  board.section("watchdog", [dog](Json &j) { dog->timer_.write_json(j); });
  return dog;
}

WatchdogOptions Watchdog::options() const {
  Board::Lock hold(board());
  return options_;
}

// A running timer keeps its present timeout: if it runs at 60 and o.timeout is 30, options()
// reports 30 while the timer stays at 60.
void Watchdog::set_options(const WatchdogOptions &o) {
  Board::Lock hold(board());
  options_ = o;
  if (!timer_.state().running) timer_.set_timeout(o.timeout);
}

WatchdogState Watchdog::state() const {
  Board::Lock hold(board());
  return timer_.state();
}

std::string Watchdog::setting(std::string_view key, std::string_view value) {
  long v;
  if (parse_long(value, v) != 0 || v < 0 || v > 65535)
    return "watchdog setting \"" + std::string(key) + "\" takes a number, not \"" +
           std::string(value) + "\"";
  // The change is made on a copy and handed to set_options() at the end, so an unknown key leaves
  // the options untouched. A granularity of 0 is stored as 1 because WDIOC_SETTIMEOUT divides by
  // it.
  WatchdogOptions o = options_;
  if (key == "timeout")
    o.timeout = unsigned(v);
  else if (key == "granularity")
    o.granularity = v ? unsigned(v) : 1;
  else if (key == "single_open")
    o.single_open = v != 0;
  else if (key == "nowayout")
    o.nowayout = v != 0;
  else if (key == "magic_close")
    o.magic_close = v != 0;
  else if (key == "settimeout")
    o.settimeout = v != 0;
  else
    return "no watchdog setting \"" + std::string(key) + "\"";
  set_options(o);
  return {};
}

int Watchdog::open(OpenFile &f) {
  // This check comes first, so a refused open neither counts nor starts the timer.
  if (options_.single_open && open_count_ > 0) return -EBUSY;
  ++open_count_;
  timer_.count_open();
  f.private_data = std::make_shared<Magic>();
  timer_.start();
  return 0;
}

// Only the last write before close decides whether close may stop the watchdog.
ssize_t Watchdog::write(OpenFile &f, const char *buf, size_t count, int64_t &) {
  // An empty write does not feed the timer and leaves the permission from the write before it in
  // place.
  if (count == 0) return 0;
  auto *magic = static_cast<Magic *>(f.private_data.get());
  // The 'V' may stand anywhere in the data. Writing "V" and then "x" takes the permission back,
  // and both writes feed the timer.
  magic->allow_release = options_.magic_close && std::memchr(buf, 'V', count) != nullptr;
  timer_.feed();
  return ssize_t(count);
}

long Watchdog::ioctl(OpenFile &, uint32_t request, IoctlArg arg) {
  int value;
  switch (request) {
    case WDIOC_GETSUPPORT: {
      watchdog_info info{};
      // The flags follow the options, so a caller sees SETTIMEOUT and MAGICCLOSE only while they
      // are enabled.
      info.options = WDIOF_KEEPALIVEPING | (options_.settimeout ? WDIOF_SETTIMEOUT : 0) |
                     (options_.magic_close ? WDIOF_MAGICCLOSE : 0);
      std::strncpy(reinterpret_cast<char *>(info.identity), "boardsim watchdog",
                   sizeof info.identity - 1);
      return arg.put(info);
    }
    case WDIOC_GETSTATUS: return arg.put(0);
    case WDIOC_GETBOOTSTATUS: return arg.put(timer_.state().expired ? WDIOF_CARDRESET : 0);
    case WDIOC_SETOPTIONS:
      if (int r = arg.get(value)) return r;
      // Disable is handled before enable, so a request with both bits stops the timer and starts
      // it again. With nowayout it fails here and the enable bit is not looked at.
      if (value & WDIOS_DISABLECARD) {
        if (options_.nowayout) return -EBUSY;
        timer_.stop();
      }
      if (value & WDIOS_ENABLECARD) timer_.start();
      return 0;
    case WDIOC_KEEPALIVE: timer_.feed(); return 0;
    case WDIOC_SETTIMEOUT: {
      if (!options_.settimeout) return -EOPNOTSUPP;
      if (int r = arg.get(value)) return r;
      // The signed comparison comes first, so that a negative value is refused as too small.
      if (value < int(options_.min_timeout) || unsigned(value) > options_.max_timeout)
        return -EINVAL;
      unsigned g = options_.granularity;
      // Rounds up to a whole number of granularity steps: with g = 8, a request for 20 gives (20 +
      // 7) / 8 * 8 = 24. The caller gets the resulting timeout back through the same argument.
      timer_.set_timeout((unsigned(value) + g - 1) / g * g);
      return arg.put(int(timer_.state().timeout));
    }
    case WDIOC_GETTIMEOUT: return arg.put(int(timer_.state().timeout));
    case WDIOC_GETTIMELEFT: return arg.put(int(timer_.seconds_left()));
    default: return -ENOTTY;
  }
}

void Watchdog::release(OpenFile &f) {
  --open_count_;
  auto *magic = static_cast<Magic *>(f.private_data.get());
  // Without magic_close any close may stop the timer; with it, a descriptor that has no Magic
  // counts as having no permission.
  bool may_stop = !options_.magic_close || (magic && magic->allow_release);
  // nowayout overrules the permission. The warning is logged only if the timer is still running,
  // so a close after WDIOS_DISABLECARD has stopped it is silent.
  if (timer_.state().running && may_stop && !options_.nowayout) {
    timer_.stop();
  } else if (timer_.state().running) {
    board().log(path(), "warn", "watchdog did not stop!");
  }
}

}  // namespace boardsim
