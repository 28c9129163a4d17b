// SPDX-License-Identifier: MIT
#include "drivers/leds/leds_gpio.hpp"

#include <cerrno>

#include "kernel/json.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {
namespace {

constexpr const char *platform_dir = "/sys/devices/platform";
constexpr const char *platform_devices = "/sys/bus/platform/devices";
// Bounds the count setting only; add_device and set_led_count take their count as given.
constexpr int max_leds = 64;

}  // namespace

LedsGpio::LedsGpio(Board &board, std::string setting_prefix) : board_(board) {
  board.mkdir("/sys/class/leds");
  board.add(std::string(driver_dir) + "/bind",
            attribute(nullptr, [this](std::string_view t) { return bind(t); }));
  board.add(std::string(driver_dir) + "/unbind",
            attribute(nullptr, [this](std::string_view t) { return unbind(t); }));
  board.setting(std::move(setting_prefix), [this](std::string_view key, std::string_view value) {
    return setting(key, value);
  });
  // An unbound device shows only "bound", since its LEDs do not exist.
  board.section("leds", [this](Json &j) {
    for (const auto &[name, d] : devices_) {
      Json &device = j[name] = {{"bound", d.bound}};
      for (const auto &l : d.leds) device[l->name()] = int64_t(l->brightness());
    }
  });
}

void LedsGpio::add_device(std::string name, std::string led_prefix, int count) {
  Board::Lock hold(board_);
  std::string dir = std::string(platform_dir) + "/" + name;
  board_.mkdir(dir);
  board_.symlink(std::string(platform_devices) + "/" + name, dir);
  devices_[std::move(name)] = Device{std::move(led_prefix), count, {}, false};
}

// An unknown device is ignored. LEDs already made stay as they are; probe reads the count at the
// next bind.
void LedsGpio::set_led_count(std::string_view device, int count) {
  Board::Lock hold(board_);
  auto it = devices_.find(device);
  if (it != devices_.end()) it->second.count = count;
}

bool LedsGpio::bound(std::string_view device) const {
  Board::Lock hold(board_);
  auto it = devices_.find(device);
  return it != devices_.end() && it->second.bound;
}

// The LED belongs to its device and is destroyed by unbind, so the pointer must not be kept past
// that.
Led *LedsGpio::led(std::string_view name) const {
  Board::Lock hold(board_);
  for (const auto &[device, d] : devices_)
    for (const auto &l : d.leds)
      if (l->name() == name) return l.get();
  return nullptr;
}

// Callers hold the lock and have checked that the device is not bound; a second run would add its
// LEDs twice. A count of 3 and a prefix "led" make led0, led1 and led2.
void LedsGpio::probe(const std::string &name, Device &d) {
  std::string dir = std::string(platform_dir) + "/" + name;
  for (int i = 0; i < d.count; ++i)
    d.leds.push_back(
        std::make_unique<Led>(board_, d.led_prefix + std::to_string(i), dir + "/leds"));
  board_.symlink(dir + "/driver", driver_dir);
  board_.symlink(std::string(driver_dir) + "/" + name, dir);
  d.bound = true;
}

// The order matters: brightness 0 while the LEDs can still send their signals, then their
// destruction, which unregisters them, and only then the directory that held them.
void LedsGpio::remove(const std::string &name, Device &d) {
  std::string dir = std::string(platform_dir) + "/" + name;
  for (const auto &l : d.leds) l->set_brightness(0);  // gone, so dark
  d.leds.clear();
  board_.remove(dir + "/leds");
  board_.remove(dir + "/driver");
  board_.remove(std::string(driver_dir) + "/" + name);
  d.bound = false;
}

ssize_t LedsGpio::bind(std::string_view text) {
  Board::Lock hold(board_);
  for (auto &[name, d] : devices_)
    if (sysfs_streq(text, name)) {
      if (d.bound) return -EBUSY;
      probe(name, d);
      return ssize_t(text.size());
    }
  return -ENODEV;
}

ssize_t LedsGpio::unbind(std::string_view text) {
  Board::Lock hold(board_);
  for (auto &[name, d] : devices_)
    if (sysfs_streq(text, name)) {
      if (!d.bound) return -ENODEV;
      remove(name, d);
      return ssize_t(text.size());
    }
  return -ENODEV;
}

// The calls below take the board's lock again, so it must allow nesting in one thread.
std::string LedsGpio::setting(std::string_view key, std::string_view value) {
  Board::Lock hold(board_);
  uint32_t v;
  if (parse_u32(value, v) != 0)
    return "leds setting \"" + std::string(key) + "\" takes a number, not \"" + std::string(value) +
           "\"";
  // The last dot splits the key, so a device name may hold dots itself: a.1.count is device a.1
  // and "count". A key without a dot names an LED.
  size_t dot = key.rfind('.');
  if (dot != std::string_view::npos) {
    auto it = devices_.find(key.substr(0, dot));
    std::string_view what = key.substr(dot + 1);
    if (it != devices_.end() && what == "count" && v <= max_leds) {
      it->second.count = int(v);
      return {};
    }
    if (it != devices_.end() && what == "bound" && v <= 1) {
      // Setting the state it already has succeeds and does nothing, where bind would answer EBUSY
      // and unbind ENODEV.
      if ((v != 0) != it->second.bound)
        v ? probe(it->first, it->second) : remove(it->first, it->second);
      return {};
    }
  } else if (Led *l = led(key)) {
    l->set_brightness(v);
    return {};
  }
  return "no leds setting \"" + std::string(key) + "\" for \"" + std::string(value) + "\"";
}

}  // namespace boardsim
