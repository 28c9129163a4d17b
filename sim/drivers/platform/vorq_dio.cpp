// SPDX-License-Identifier: MIT
#include "drivers/platform/vorq_dio.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "kernel/chardev.hpp"
#include "kernel/json.hpp"
#include "kernel/libfs.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {
namespace {

// Models two lines of digital channels, each readable as text through a misc device, with edge
// triggers on the inputs. Levels enter through set_level, settings or a write to the output
// device, and each path raises the channel's signal. An input change that matches its mode sets a
// latch and the shared pending_ flag, which poll reports until trigger_status is read. The vectors
// modes_ and latched_ run parallel to the input levels, and set_channels keeps the three the same
// length.
constexpr uint32_t misc_major = 10;
constexpr uint32_t input_minor = 123, output_minor = 124;
constexpr const char *misc_devices = "/sys/devices/virtual/misc";
// The order matters: modes_ stores indexes into this table, and the mode constants below are the
// same indexes.
constexpr const char *mode_words[] = {"none", "rising", "falling", "both"};
constexpr int mode_rising = 1, mode_falling = 2, mode_both = 3;

// With mode "falling" (2), a change from 1 to 0 passes rising as false and is taken, while 0 to 1
// is not. Mode 0 takes neither.
bool takes_edge(int mode, bool rising) {
  return mode == mode_both || (mode == mode_rising && rising) || (mode == mode_falling && !rising);
}

}  // namespace

class VorqDio::LineDevice : public CharDevice {
 public:
  LineDevice(VorqDio &dio, Side side, uint32_t minor)
      : CharDevice(misc_major, minor, 0660), dio_(dio), side_(side) {}

  ssize_t read(OpenFile &, char *buf, size_t count, int64_t &pos) override {
    // The line is rebuilt for every read, so a reader that seeks back to 0 gets the present
    // levels. With 8 channels and the newline, a read from 0 gives 9 bytes and the next gives 0.
    return simple_read_from_buffer(buf, count, pos, dio_.line(side_));
  }

  ssize_t write(OpenFile &, const char *buf, size_t count, int64_t &) override {
    if (side_ == Side::input) return -EINVAL;
    return dio_.store_outputs(std::string_view(buf, count));
  }

  int64_t llseek(OpenFile &f, int64_t offset, int whence) override {
    // The size counts the newline only when the line shows one, so seeks from the end follow the
    // newline fault.
    return fixed_size_llseek(f, offset, whence, int64_t(dio_.line(side_).size()));
  }

  unsigned poll(OpenFile &f) override {
    unsigned mask = CharDevice::poll(f);
    // Only the input device reports trigger events. Reading its line does not clear pending_;
    // reading trigger_status does.
    if (side_ == Side::input && dio_.pending_) mask |= POLLIN | POLLRDNORM;
    return mask;
  }

 private:
  VorqDio &dio_;
  Side side_;
};

// The order is binding: set_channels adds the trigger_mode attributes through in_.sysfs, so the
// devices and their class entries must exist before the channel counts are set. The callbacks
// capture this, so the object must stay at its address while they can run.
VorqDio::VorqDio(Board &board, int inputs, int outputs, std::string setting_prefix)
    : board_(board) {
  in_.device = std::make_shared<LineDevice>(*this, Side::input, input_minor);
  out_.device = std::make_shared<LineDevice>(*this, Side::output, output_minor);
  board.add(input_path, in_.device);
  board.add(output_path, out_.device);
  in_.sysfs = ClassDevice::add(board, "misc", "vorqdi", misc_devices, in_.device.get());
  out_.sysfs = ClassDevice::add(board, "misc", "vorqdo", misc_devices, out_.device.get());
  in_.sysfs->attribute("trigger_status", [this](std::string &out) {
    out = show_trigger_status();
    return 0;
  });
  set_channels(Side::input, inputs);
  set_channels(Side::output, outputs);

  board.setting(std::move(setting_prefix), [this](std::string_view key, std::string_view value) {
    return setting(key, value);
  });
  board.section("dio", [this](Json &j) {
    j["inputs"] = levels(Side::input);
    j["outputs"] = levels(Side::output);
    Json &modes = j["trigger_modes"] = Json::array();
    for (int m : modes_) modes.push_back(mode_words[m]);
    j["triggered"] = triggered();
  });
}

std::string VorqDio::signal_name(Side side, int channel) {
  return (side == Side::input ? "di" : "do") + std::to_string(channel);
}

int VorqDio::channels(Side side) const {
  Board::Lock hold(board_);
  return int(lines(side).levels.size());
}

// Growing declares signals for the new channels, and shrinking sets the signals of the dropped
// ones to 0. Going from 8 to 4 inputs signals 0 on di4 to di7 and takes away trigger_mode_4 to
// trigger_mode_7; surviving channels keep level, mode and latch.
bool VorqDio::set_channels(Side side, int count) {
  Board::Lock hold(board_);
  if (count < 0 || count > max_channels) return false;
  std::vector<int> &levels = lines(side).levels;
  for (int i = int(levels.size()); i < count; ++i) board_.declare_signal(signal_name(side, i), 1);
  for (int i = count; i < int(levels.size()); ++i) board_.signal(signal_name(side, i), 0);
  levels.resize(size_t(count), 0);
  if (side == Side::output) return true;
  // The attributes index modes_ when read or written, so those of dropped inputs go before the
  // vector shrinks.
  for (int i = count; i < int(modes_.size()); ++i)
    in_.sysfs->remove_attribute("trigger_mode_" + std::to_string(i));
  int had = int(modes_.size());
  modes_.resize(size_t(count), 0);
  latched_.resize(size_t(count), false);
  // New attributes come after the resize, so their index is valid from the first access.
  for (int i = had; i < count; ++i) add_trigger_attribute(i);
  return true;
}

// The callbacks capture the channel number and not a reference to its mode, because resizing
// modes_ may move its elements.
void VorqDio::add_trigger_attribute(int input) {
  in_.sysfs->attribute(
      "trigger_mode_" + std::to_string(input),
      [this, input](std::string &out) {
        out = std::string(mode_words[modes_[size_t(input)]]) + "\n";
        return 0;
      },
      [this, input](std::string_view text) -> ssize_t {
        for (int m = 0; m < int(std::size(mode_words)); ++m)
          if (sysfs_streq(text, mode_words[m])) {
            modes_[size_t(input)] = m;
            return ssize_t(text.size());
          }
        return -EINVAL;
      });
}

bool VorqDio::set_level(Side side, int channel, int level) {
  Board::Lock hold(board_);
  std::vector<int> &levels = lines(side).levels;
  if (channel < 0 || channel >= int(levels.size())) return false;
  int now = level ? 1 : 0;
  // Without a change there is no edge, so repeating a level succeeds without a signal or a
  // trigger.
  if (levels[size_t(channel)] == now) return true;
  levels[size_t(channel)] = now;
  board_.signal(signal_name(side, channel), now);
  // The old level differs from the new one here, so a new level of 1 means a rising edge and 0 a
  // falling one.
  if (side == Side::input && takes_edge(modes_[size_t(channel)], now == 1)) {
    // The latch is a flag, not a count: several edges before the next read of trigger_status show
    // as a single '1'.
    latched_[size_t(channel)] = true;
    pending_ = true;
    board_.log(input_path, "trigger", std::to_string(channel));
    board_.notify(*in_.device);
  }
  return true;
}

int VorqDio::level(Side side, int channel) const {
  Board::Lock hold(board_);
  const std::vector<int> &levels = lines(side).levels;
  return channel >= 0 && channel < int(levels.size()) ? levels[size_t(channel)] : -1;
}

void VorqDio::set_fault(Side side, LineFault fault) {
  Board::Lock hold(board_);
  lines(side).fault = fault;
}

std::string VorqDio::levels(Side side) const {
  Board::Lock hold(board_);
  std::string text;
  for (int v : lines(side).levels) text += v ? '1' : '0';
  return text;
}

// With levels "0101" and garble_at 2 with 'x', the result is "01x1" and a newline. A position past
// the last channel changes nothing, and the stored levels are never touched. This calls levels
// while holding the lock, so Board::Lock has to allow nested use by one thread.
std::string VorqDio::line(Side side) const {
  Board::Lock hold(board_);
  const Lines &l = lines(side);
  std::string text = levels(side);
  if (l.fault.garble_at >= 0 && l.fault.garble_at < int(text.size()))
    text[size_t(l.fault.garble_at)] = l.fault.garble_with;
  if (l.fault.newline) text += '\n';
  return text;
}

std::string VorqDio::trigger_mode(int input) const {
  Board::Lock hold(board_);
  return input >= 0 && input < int(modes_.size()) ? mode_words[modes_[size_t(input)]] : "";
}

std::string VorqDio::triggered() const {
  Board::Lock hold(board_);
  std::string text;
  for (bool fired : latched_) text += fired ? '1' : '0';
  return text;
}

// The text is taken before the latches are cleared: with input 1 of 3 latched, this returns "010"
// and a newline, and the next call "000".
std::string VorqDio::show_trigger_status() {
  std::string text = triggered() + "\n";
  std::fill(latched_.begin(), latched_.end(), false);
  pending_ = false;
  return text;
}

// A line of levels from channel 0; it may be shorter than the device, never longer, and holds
// nothing but '0' and '1' before its end.
ssize_t VorqDio::store_outputs(std::string_view text) {
  // The length is taken before trimming, because the caller must be told that the whole buffer was
  // consumed, including the terminator and whatever follows a NUL.
  size_t count = text.size();
  text = text.substr(0, text.find('\0'));
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<int> &levels = out_.levels;
  if (text.size() > levels.size()) return -EINVAL;
  // All checks come before the first store, so a refused line leaves every output as it was.
  if (text.find_first_not_of("01") != std::string_view::npos) return -EINVAL;
  // A short line sets only the channels it names: "10" on a device with 8 outputs sets channels 0
  // and 1 and leaves 2 to 7.
  for (size_t i = 0; i < text.size(); ++i) {
    levels[i] = text[i] - '0';
    board_.signal(signal_name(Side::output, int(i)), levels[i]);
  }
  return ssize_t(count);
}

std::string VorqDio::setting(std::string_view key, std::string_view value) {
  auto number = [](std::string_view text, int &out) { return parse_int(text, out) == 0; };
  int n = 0;
  if (key == "inputs" || key == "outputs") {
    if (!number(value, n) || !set_channels(key == "inputs" ? Side::input : Side::output, n))
      return "dio." + std::string(key) + " is a channel count from 0 to 64, not \"" +
             std::string(value) + "\"";
    return {};
  }
  Side side;
  if (key.substr(0, 3) == "in.")
    side = Side::input;
  else if (key.substr(0, 4) == "out.")
    side = Side::output;
  else
    return "no dio setting \"" + std::string(key) + "\"";
  // The part after the first dot: "garble" from "out.garble", "3" from "in.3".
  std::string_view what = key.substr(key.find('.') + 1);
  // Starts from the present fault, so setting the garble keeps the newline flag and the other way
  // round.
  LineFault fault = lines(side).fault;
  if (what == "garble") {
    size_t colon = value.find(':');
    if (value == "none")
      fault.garble_at = -1;
    else if (colon != std::string_view::npos && colon + 2 == value.size() &&
             number(value.substr(0, colon), n) && n >= 0 && n < max_channels)
      fault.garble_at = int(n), fault.garble_with = value.back();
    else
      return "dio." + std::string(key) + " takes POSITION:CHARACTER, not \"" + std::string(value) +
             "\"";
    set_fault(side, fault);
    return {};
  }
  int flag = 0;
  if (what == "newline") {
    if (!number(value, flag) || (flag != 0 && flag != 1))
      return "dio." + std::string(key) + " is 0 or 1, not \"" + std::string(value) + "\"";
    fault.newline = flag != 0;
    set_fault(side, fault);
    return {};
  }
  // The level query doubles as the test that the channel exists, since it gives -1 for one the
  // device lacks.
  if (!number(what, n) || level(side, n) < 0)
    return "no dio channel \"" + std::string(key) + "\" on this board";
  if (!number(value, flag) || (flag != 0 && flag != 1))
    return "a level is 0 or 1, not \"" + std::string(value) + "\"";
  set_level(side, int(n), int(flag));
  return {};
}

}  // namespace boardsim
