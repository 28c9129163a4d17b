// SPDX-License-Identifier: MIT
#include "drivers/platform/vorq_irigb.hpp"

#include <poll.h>

#include <cerrno>

#include "kernel/chardev.hpp"
#include "kernel/json.hpp"
#include "kernel/libfs.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {
namespace {

// Simulates a misc character device whose reads return a settable status line and whose writes are
// matched against a fixed list of command words. The nested Receiver passes file operations on,
// while the state lives in the VorqIrigb object, shared with a sysfs attribute, a setting handler
// and a state section. An accepted command updates the flags, is recorded and then goes out as two
// signals. The public accessors take the board lock themselves.
constexpr uint32_t misc_major = 10, irigb_minor = 125;
constexpr const char *command_words[] = {"enable", "disable", "timesync_enable", "timesync_disable",
                                         "timesync"};

}  // namespace

class VorqIrigb::Receiver : public CharDevice {
 public:
  explicit Receiver(VorqIrigb &irigb) : CharDevice(misc_major, irigb_minor, 0660), irigb_(irigb) {}

  ssize_t read(OpenFile &, char *buf, size_t count, int64_t &pos) override {
    return simple_read_from_buffer(buf, count, pos, irigb_.status_);
  }
  ssize_t write(OpenFile &, const char *buf, size_t count, int64_t &) override {
    return irigb_.command(std::string_view(buf, count));
  }
  int64_t llseek(OpenFile &f, int64_t offset, int whence) override {
    return fixed_size_llseek(f, offset, whence, int64_t(irigb_.status_.size()));
  }
  // Always readable on top of what the base reports, because read() answers from status_ without
  // waiting for anything.
  unsigned poll(OpenFile &f) override { return CharDevice::poll(f) | POLLIN | POLLRDNORM; }

 private:
  VorqIrigb &irigb_;
};

VorqIrigb::VorqIrigb(Board &board, std::string setting_prefix) : board_(board) {
  // The receiver keeps a plain reference to this object and the callbacks below capture this, so
  // the object must stay at its address for as long as the board can call them.
  device_ = std::make_shared<Receiver>(*this);
  board.add(device_path, device_);
  board.declare_signal("irigb.enabled", 1);
  board.declare_signal("irigb.timesync", 1);
  sysfs_ = ClassDevice::add(board, "misc", "vorqirigb", "/sys/devices/virtual/misc", device_.get());
  sysfs_->attribute("systime_init", nullptr, [this](std::string_view text) -> ssize_t {
    long t;
    // A parse error goes back to the writer unchanged and leaves the earlier systime_ in place.
    if (int r = parse_long(text, t)) return r;
    systime_ = t;
    return ssize_t(text.size());
  });
  board.setting(std::move(setting_prefix), [this](std::string_view key, std::string_view value) {
    if (key != "status") return "no irigb setting \"" + std::string(key) + "\"";
    set_status(std::string(value));
    return std::string();
  });
  board.section("irigb", [this](Json &j) {
    j["status"] = text(status_);
    j["enabled"] = enabled_;
    j["timesync"] = timesync_;
    j["commands"] = commands_;
    // Left out until a value has been written, so "never set" can be told from 0.
    if (systime_) j["systime_init"] = int64_t(*systime_);
  });
}

ssize_t VorqIrigb::command(std::string_view text) {
  for (const char *word : command_words) {
    if (!sysfs_streq(text, word)) continue;
    std::string_view w = word;
    if (w == "enable" || w == "disable") enabled_ = w == "enable";
    if (w == "timesync_enable" || w == "timesync_disable") timesync_ = w == "timesync_enable";
    // "timesync" changes neither flag but is still recorded here, and both signals are sent after
    // every accepted word, even if nothing changed.
    commands_.emplace_back(w);
    board_.signal("irigb.enabled", enabled_);
    board_.signal("irigb.timesync", timesync_);
    return ssize_t(text.size());
  }
  return -EINVAL;
}

void VorqIrigb::set_status(std::string line) {
  Board::Lock hold(board_);
  status_ = std::move(line);
}

std::vector<std::string> VorqIrigb::commands() const {
  Board::Lock hold(board_);
  return commands_;
}

bool VorqIrigb::enabled() const {
  Board::Lock hold(board_);
  return enabled_;
}

bool VorqIrigb::timesync() const {
  Board::Lock hold(board_);
  return timesync_;
}

std::optional<long> VorqIrigb::systime_init() const {
  Board::Lock hold(board_);
  return systime_;
}

}  // namespace boardsim
