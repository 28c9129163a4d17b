// SPDX-License-Identifier: MIT
#include "drivers/platform/qzio_device.hpp"

#include <cerrno>

#include "kernel/json.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {
namespace {

// Keeps an output word, an input word and a run flag that a program reaches through ioctl and the
// board through settings and set_input. Output and run changes from both sides meet in
// store_output and store_run, which store the value and then raise its signal, so state and
// signals agree. Watchdog requests go straight to the timer member, which keeps its own state and
// adds its own part to the "watchdog" section.
constexpr uint32_t qzio_major = 241, qzio_minor = 0;

}  // namespace

QzioDevice::QzioDevice()
    : CharDevice(qzio_major, qzio_minor), timer_(*this, default_watchdog_timeout) {}

// The callbacks share ownership of the device, so it stays alive while the board holds them.
std::shared_ptr<QzioDevice> QzioDevice::install(Board &board, std::string path) {
  auto dev = std::make_shared<QzioDevice>();
  board.add(path, dev);
  board.declare_signal("do", 32);
  board.declare_signal("di", 32);
  board.declare_signal("run", 1);
  dev->timer_.declare();
  board.setting("qzio.", [dev](std::string_view key, std::string_view value) {
    return dev->setting(key, value);
  });
  board.section("qzio", [dev](Json &j) {
    j["output"] = int64_t(dev->state_.output);
    j["input"] = int64_t(dev->state_.input);
    j["run"] = dev->state_.run;
  });
  board.section("watchdog", [dev](Json &j) { dev->timer_.write_json(j); });
  return dev;
}

std::string QzioDevice::setting(std::string_view key, std::string_view value) {
  uint32_t v;
  // The value is parsed before the key is looked at, so an unknown key with a bad value is
  // reported as a bad value.
  if (parse_u32(value, v) != 0)
    return "qzio setting \"" + std::string(key) + "\" takes a number, not \"" + std::string(value) +
           "\"";
  if (key == "input") {
    set_input(v);
  } else if (key == "output") {
    store_output(v);
  } else if (key == "run") {
    // Tested while still unsigned, so a large word cannot become a negative run state in the cast.
    if (v > 1) return "qzio.run is 0 or 1";
    store_run(int32_t(v));
  } else if (key == "watchdog_timeout") {
    if (v < 1) return "qzio.watchdog_timeout is at least 1 (seconds)";
    timer_.set_timeout(unsigned(v));
  } else {
    return "no qzio setting \"" + std::string(key) + "\"";
  }
  return {};
}

void QzioDevice::set_input(uint32_t word) {
  Board::Lock hold(board());
  state_.input = word;
  board().signal("di", word);
}

void QzioDevice::store_output(uint32_t word) {
  state_.output = word;
  board().signal("do", word);
}

void QzioDevice::store_run(int32_t run) {
  state_.run = run;
  board().signal("run", run);
}

QzioState QzioDevice::state() const {
  Board::Lock hold(board());
  return state_;
}

WatchdogState QzioDevice::watchdog() const {
  Board::Lock hold(board());
  return timer_.state();
}

int QzioDevice::open(OpenFile &) {
  timer_.count_open();
  return 0;
}

long QzioDevice::ioctl(OpenFile &, uint32_t request, IoctlArg arg) {
  int32_t v;
  switch (request) {
    // The cast keeps the bit pattern: an output word of 0x80000000 reaches the caller as a
    // negative int with bit 31 set, and SET_DO turns it back the same way.
    case get_do: return arg.put(int32_t(state_.output));
    case set_do:
      // A failed fetch of the argument returns its error before anything is stored, so the outputs
      // keep their word.
      if (int r = arg.get(v)) return r;
      store_output(uint32_t(v));
      return 0;
    case get_di: return arg.put(int32_t(state_.input));
    case get_run: return arg.put(state_.run);
    case set_run:
      if (int r = arg.get(v)) return r;
      if (v != 0 && v != 1) return -EINVAL;
      store_run(v);
      return 0;
    case wdt_enable: timer_.start(); return 0;
    case wdt_feed: timer_.feed(); return 0;
    // ENOTTY is the usual Linux answer to a request that a device does not know.
    default: return -ENOTTY;
  }
}

}  // namespace boardsim
