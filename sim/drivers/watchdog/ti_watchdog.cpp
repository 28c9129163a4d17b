// SPDX-License-Identifier: MIT
#include "drivers/watchdog/ti_watchdog.hpp"

#include <cerrno>

#include "kernel/json.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {
namespace {

// Maps the device's own requests onto timer_, which holds the countdown state. The options decide
// which requests are let through, and open_count_ tracks the open descriptors for single_open.
// Opening and closing only adjust that count, so the countdown runs on across closes until a stop
// request is accepted.
constexpr uint32_t misc_major = 10, watchdog_minor = 130;

}  // namespace

TiWatchdog::TiWatchdog(TiWatchdogOptions options)
    : CharDevice(misc_major, watchdog_minor), options_(options), timer_(*this, options.timeout) {}

std::shared_ptr<TiWatchdog> TiWatchdog::install(Board &board, std::vector<std::string> paths,
                                                TiWatchdogOptions options,
                                                std::string setting_prefix) {
  auto dog = std::make_shared<TiWatchdog>(options);
  for (const auto &p : paths) board.add(p, dog);
  dog->timer_.declare();
  // The callbacks hold dog by shared pointer, so the device lives as long as the board keeps
  // either of them.
  board.setting(std::move(setting_prefix), [dog](std::string_view key, std::string_view value) {
    return dog->setting(key, value);
  });
  board.section("watchdog", [dog](Json &j) { dog->timer_.write_json(j); });
  return dog;
}

std::string TiWatchdog::setting(std::string_view key, std::string_view value) {
  long v;
  if (parse_long(value, v) != 0 || v < 0 || v > 65535)
    return "watchdog setting \"" + std::string(key) + "\" takes a number, not \"" +
           std::string(value) + "\"";
  // Goes to the timer directly, without the range check that ioctl() makes. A new max_timeout
  // limits later requests and leaves the current timeout as it is.
  if (key == "timeout")
    timer_.set_timeout(unsigned(v));
  else if (key == "max_timeout")
    options_.max_timeout = unsigned(v);
  else if (key == "single_open")
    options_.single_open = v != 0;
  else if (key == "nowayout")
    options_.nowayout = v != 0;
  else
    return "no watchdog setting \"" + std::string(key) + "\"";
  return {};
}

WatchdogState TiWatchdog::state() const {
  Board::Lock hold(board());
  return timer_.state();
}

int TiWatchdog::open(OpenFile &) {
  // Refused before the count goes up, so a failed open does not hold the device busy.
  if (options_.single_open && open_count_ > 0) return -EBUSY;
  ++open_count_;
  timer_.count_open();
  return 0;
}

long TiWatchdog::ioctl(OpenFile &, uint32_t request, IoctlArg arg) {
  switch (request) {
    case feed: timer_.feed(); return 0;
    case start: timer_.start(); return 0;
    case stop:
      // Returns before the timer is touched, so the countdown goes on.
      if (options_.nowayout) return -EBUSY;
      timer_.stop();
      return 0;
    case set_timeout:
      if (arg.value < 1 || arg.value > options_.max_timeout) return -EINVAL;
      timer_.set_timeout(unsigned(arg.value));
      return 0;
    default: return -ENOTTY;
  }
}

void TiWatchdog::release(OpenFile &) { --open_count_; }

}  // namespace boardsim
