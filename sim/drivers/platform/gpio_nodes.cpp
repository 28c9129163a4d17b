// SPDX-License-Identifier: MIT
#include "drivers/platform/gpio_nodes.hpp"

#include <cerrno>
#include <cstring>
#include <functional>

#include "kernel/chardev.hpp"
#include "kernel/json.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {
namespace {

// A number from the range for local drivers.
constexpr uint32_t nodes_major = 245;

}  // namespace

// One node: the text it shows, and what it does with a store.
class GpioNodes::File : public CharDevice {
 public:
  using Show = std::function<std::string()>;
  using Store = std::function<ssize_t(std::string_view)>;
  File(uint32_t minor, Show show, Store store)
      : CharDevice(nodes_major, minor, 0666), show_(std::move(show)), store_(std::move(store)) {}

  ssize_t read(OpenFile &, char *buf, size_t count, int64_t &pos) override {
    // The text is built anew on each read. For "1\n" a first read of 100 bytes returns 2 and moves
    // the position to 2; the next finds the position at the end and returns 0, which cat takes as
    // end of file.
    std::string text = show_();
    if (pos >= int64_t(text.size())) return 0;
    size_t n = std::min(count, text.size() - size_t(pos));
    std::memcpy(buf, text.data() + pos, n);
    pos += int64_t(n);
    return ssize_t(n);
  }

  // One write is one complete store, whatever the position; a value split over two writes is taken
  // as two values.
  ssize_t write(OpenFile &, const char *buf, size_t count, int64_t &) override {
    return store_(std::string_view(buf, count));
  }

 private:
  Show show_;
  Store store_;
};

std::string GpioNodes::signal_name(int line) { return "GPIO" + std::to_string(line); }

// Publishes both signals from the line's stored state, so it must be called after the state is
// changed. The line number is not checked here; callers pass 1 to the line count.
void GpioNodes::show(int line) {
  const Line &l = lines_[size_t(line - 1)];
  board_.signal(signal_name(line), l.level());
  board_.signal(signal_name(line) + ".direction", l.output);
}

// The node callbacks keep references into lines_, so the vector gets its full size before the loop
// and must not grow, shrink or be replaced later. They also keep this, which ties them to the
// object's address.
GpioNodes::GpioNodes(Board &board, int count) : board_(board), lines_(size_t(count)) {
  for (int n = 1; n <= count; ++n) {
    Line &l = lines_[size_t(n - 1)];
    std::string base = "/dev/GPIO" + std::to_string(n);
    board.declare_signal(signal_name(n), 1);
    board.declare_signal(signal_name(n) + ".direction", 1);
    board.add(base + "_Set",
              std::make_shared<File>(
                  uint32_t(2 * n - 2), [&l] { return std::string(l.output ? "out\n" : "in\n"); },
                  [this, &l, n](std::string_view t) -> ssize_t {
                    if (!sysfs_streq(t, "in") && !sysfs_streq(t, "out")) return -EINVAL;
                    // Only the two accepted words get this far, so one comparison settles the
                    // direction. The latch and the outside input are kept apart, so a switch can
                    // change the visible level at once, which is why show follows.
                    l.output = sysfs_streq(t, "out");
                    show(n);
                    return ssize_t(t.size());
                  }));
    board.add(base + "_Value",
              std::make_shared<File>(
                  uint32_t(2 * n - 1), [&l] { return std::string(l.level() ? "1\n" : "0\n"); },
                  [this, &l, n](std::string_view t) -> ssize_t {
                    // The direction is tested before the text, so an input answers EPERM even to
                    // text that is no number.
                    if (!l.output) return -EPERM;
                    long v;
                    if (int r = parse_long(t, v)) return r;
                    // Any non-zero number is stored as 1: writing "5" reads back as "1\n".
                    l.latch = v != 0;
                    show(n);
                    return ssize_t(t.size());
                  }));
  }
  board.setting("gpio_node.", [this](std::string_view key, std::string_view value) -> std::string {
    long n, level;
    // Checked as a long, so the conversion to int below cannot bring an oversized number back into
    // range.
    if (parse_long(key, n) != 0 || n < 1 || n > long(lines_.size()))
      return "no device node line \"" + std::string(key) + "\" on this board";
    if (parse_long(value, level) != 0 || (level != 0 && level != 1))
      return "a line level is 0 or 1, not \"" + std::string(value) + "\"";
    set_input(int(n), int(level));
    return {};
  });
  board.section("gpio_nodes", [this](Json &j) {
    for (size_t i = 0; i < lines_.size(); ++i) {
      j[std::to_string(i + 1)] = {{"direction", lines_[i].output ? "out" : "in"},
                                  {"level", lines_[i].level()}};
    }
  });
}

bool GpioNodes::set_input(int line, int level) {
  Board::Lock hold(board_);
  if (line < 1 || line > int(lines_.size())) return false;
  // The outside level is stored even while the line is an output. The visible level then stays
  // that of the latch, and the stored one appears once the line is switched to "in".
  lines_[size_t(line - 1)].input = level ? 1 : 0;
  show(line);
  return true;
}

std::optional<NodeLineState> GpioNodes::state(int line) const {
  Board::Lock hold(board_);
  if (line < 1 || line > int(lines_.size())) return std::nullopt;
  const Line &l = lines_[size_t(line - 1)];
  return NodeLineState{l.output, l.level()};
}

}  // namespace boardsim
