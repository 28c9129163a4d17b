// SPDX-License-Identifier: MIT
#include "drivers/platform/dido_device.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kernel/json.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {
namespace {

// A character device major from the range Linux leaves for local use.
constexpr uint32_t dido_major = 240, dido_minor = 0;

// Four int32 words make a record, so write can copy it into int32_t[4] without a remainder.
constexpr size_t record_size = 16;
// 13 words of 4 bytes give 52, the smallest buffer that read accepts.
constexpr size_t snapshot_size = DidoState::snapshot_words * sizeof(int32_t);
enum Command : int32_t { configure_input = 0, set_output = 1 };

// What a descriptor has read: the number of input changes its last read saw.
struct Seen {
  // Compared with DidoState::changes only for equality, so the counter may wrap past its top value
  // without upsetting poll.
  uint32_t changes;
};

void write_array(Json &j, const char *name, const int32_t *v, size_t n) {
  j[name] = std::vector<int64_t>(v, v + n);
}

}  // namespace

// The layout fills the array exactly: the count in word 0, eight inputs from word 1, four outputs
// from word 9 (1 + 8), which makes 13. A change to inputs or outputs needs snapshot_words changed
// with it, or the last copy runs past the end.
std::array<int32_t, DidoState::snapshot_words> DidoState::snapshot() const {
  std::array<int32_t, snapshot_words> words{};
  words[0] = int32_t(changes);
  std::copy(input.begin(), input.end(), words.begin() + 1);
  std::copy(output.begin(), output.end(), words.begin() + 1 + inputs);
  return words;
}

DidoDevice::DidoDevice() : CharDevice(dido_major, dido_minor) {}

// The setting and section callbacks each hold a shared pointer to the device, so it lives as long
// as the board keeps them, even if the caller drops the result.
std::shared_ptr<DidoDevice> DidoDevice::install(Board &board, std::string path) {
  auto dev = std::make_shared<DidoDevice>();
  board.add(path, dev);
  for (int i = 0; i < DidoState::inputs; ++i) board.declare_signal("di" + std::to_string(i), 1);
  for (int i = 0; i < DidoState::outputs; ++i) board.declare_signal("do" + std::to_string(i), 1);
  board.setting("di.", [dev](std::string_view key, std::string_view value) {
    return dev->setting(key, value);
  });
  board.section("dido", [dev](Json &j) {
    const DidoState &s = dev->state_;
    auto snapshot = s.snapshot();
    write_array(j, "snapshot", snapshot.data(), snapshot.size());
    write_array(j, "outputs", s.output.data(), s.output.size());
    write_array(j, "input_modes", s.input_mode.data(), s.input_mode.size());
  });
  return dev;
}

std::string DidoDevice::setting(std::string_view key, std::string_view value) {
  long channel, level;
  // The range is checked while the number is still a long, so the later narrowing to int cannot
  // turn a huge channel into a valid one.
  if (parse_long(key, channel) != 0 || channel < 0 || channel >= DidoState::inputs)
    return "no input \"" + std::string(key) + "\" on " + path() + " (0 to 7)";
  if (parse_long(value, level) != 0 || (level != 0 && level != 1))
    return "an input level is 0 or 1, not \"" + std::string(value) + "\"";
  set_input(int(channel), int(level));
  return {};
}

bool DidoDevice::set_input(int channel, int level) {
  Board::Lock hold(board());
  if (channel < 0 || channel >= DidoState::inputs) return false;
  int32_t v = level ? 1 : 0;
  // Setting the level an input already has succeeds but counts, logs and signals nothing, so
  // readers see real changes only.
  if (state_.input[size_t(channel)] == v) return true;
  state_.input[size_t(channel)] = v;
  ++state_.changes;
  board().log(path(), "input", std::to_string(channel) + "=" + std::to_string(v));
  board().signal("di" + std::to_string(channel), v);
  // The level and the count are stored before this call, so a reader woken by it finds the new
  // snapshot.
  board().notify(*this, true);
  return true;
}

DidoState DidoDevice::state() const {
  Board::Lock hold(board());
  return state_;
}

int DidoDevice::open(OpenFile &f) {
  // Starting from the present count means that input changes made before the open do not make the
  // new descriptor readable.
  f.private_data = std::make_shared<Seen>(Seen{state_.changes});
  return 0;
}

// The file position is ignored: each read gives the whole present snapshot, and a larger buffer
// still gets 52 bytes.
ssize_t DidoDevice::read(OpenFile &f, char *buf, size_t count, int64_t &) {
  if (count < snapshot_size) return -EINVAL;
  auto words = state_.snapshot();
  std::memcpy(buf, words.data(), snapshot_size);
  static_cast<Seen *>(f.private_data.get())->changes = state_.changes;
  return ssize_t(snapshot_size);
}

ssize_t DidoDevice::write(OpenFile &, const char *buf, size_t count, int64_t &) {
  if (count != record_size) return -EINVAL;
  int32_t word[4];
  // Copied rather than cast, because a char buffer need not be aligned for int32_t.
  std::memcpy(word, buf, sizeof word);
  const int32_t channel = word[1];
  switch (word[0]) {
    case configure_input:
      if (channel < 0 || channel >= DidoState::inputs) return -EINVAL;
      state_.input_mode[size_t(channel)] = word[2];
      return ssize_t(count);
    case set_output:
      if (channel < 0 || channel >= DidoState::outputs || (word[3] != 0 && word[3] != 1))
        return -EINVAL;
      // Outputs leave the change count alone, so setting one never makes a descriptor readable.
      state_.output[size_t(channel)] = word[3];
      board().signal("do" + std::to_string(channel), word[3]);
      return ssize_t(count);
    default: return -EINVAL;
  }
}

unsigned DidoDevice::poll(OpenFile &f) {
  // With a descriptor opened at count 5, two input changes make the count 7 and the descriptor
  // readable; one read stores 7 and ends that, so several changes collapse into one event.
  bool changed = static_cast<Seen *>(f.private_data.get())->changes != state_.changes;
  return CharDevice::poll(f) | (changed ? unsigned(POLLIN | POLLRDNORM) : 0u);
}

}  // namespace boardsim
