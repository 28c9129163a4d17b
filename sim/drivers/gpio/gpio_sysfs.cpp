// SPDX-License-Identifier: MIT
#include "drivers/gpio/gpio_sysfs.hpp"

#include <cerrno>

#include "kernel/json.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {
namespace {

constexpr const char *class_dir = "/sys/class/gpio";
constexpr const char *devices_dir = "/sys/devices/platform/gpio-board/gpio";

std::string bit(int v) { return v ? "1\n" : "0\n"; }

}  // namespace

// The callbacks given to the board keep this, and those made in create keep references into
// lines_. The map is filled only here and its nodes do not move, so both hold for as long as the
// controller stays in place.
GpioController::GpioController(Board &board, std::vector<int> lines,
                               std::map<int, std::string> names)
    : board_(board) {
  for (int n : lines) {
    Line &l = lines_[n];
    l.number = n;
    // A line without a name of its own takes its number: 5 becomes gpio5, with gpio5.direction
    // beside it.
    l.name = names.count(n) ? names[n] : "gpio" + std::to_string(n);
    board.declare_signal(l.name, 1);
    board.declare_signal(l.name + ".direction", 1);
  }
  board.mkdir(class_dir);
  board.mkdir(devices_dir);
  board.add(std::string(class_dir) + "/export",
            attribute(nullptr, [this](std::string_view t) { return export_store(t); }));
  board.add(std::string(class_dir) + "/unexport",
            attribute(nullptr, [this](std::string_view t) { return unexport_store(t); }));
  // The key holds only the line number. An empty answer means the setting was taken; any other
  // text is the reason it was refused.
  board.setting("gpio.", [this](std::string_view key, std::string_view value) -> std::string {
    int n;
    long level;
    if (parse_int(key, n) != 0 || !has(n))
      return "no GPIO line \"" + std::string(key) + "\" on this board";
    if (parse_long(value, level) != 0 || (level != 0 && level != 1))
      return "a GPIO level is 0 or 1, not \"" + std::string(value) + "\"";
    set_input(n, int(level));
    return {};
  });
  board.section("gpio", [this](Json &j) {
    for (const auto &[n, l] : lines_) {
      // The value is the one the file shows, after active_low: a line at level 0 with active_low
      // set gives 1.
      Json &line = j[std::to_string(n)] = {{"exported", l.exported},
                                           {"direction", l.output ? "out" : "in"},
                                           {"value", l.level() ^ int(l.active_low)},
                                           {"active_low", int(l.active_low)}};
      if (l.traced) {
        // [microseconds, level] pairs: a chirp's timing needs that resolution.
        Json &edges = line["edges"] = Json::array();
        for (const Edge &e : l.edges) edges.push_back({int64_t(e.time * 1e6), e.level});
      }
    }
  });
}

bool GpioController::has(int line) const { return lines_.count(line) != 0; }

// Null for a number the board lacks. Takes no lock itself; set_input, prepare and trace take it
// before they call.
GpioController::Line *GpioController::line(int number) {
  auto it = lines_.find(number);
  return it == lines_.end() ? nullptr : &it->second;
}

// The level is kept even while the line is an output, but level() follows the latch then, so it
// shows only once the direction is in again.
bool GpioController::set_input(int number, int level) {
  Board::Lock hold(board_);
  Line *l = line(number);
  if (!l) return false;
  int before = l->level();
  l->input = level ? 1 : 0;
  changed(*l, before);
  return true;
}

std::optional<LineState> GpioController::state(int number) const {
  Board::Lock hold(board_);
  auto it = lines_.find(number);
  if (it == lines_.end()) return std::nullopt;
  const Line &l = it->second;
  return LineState{l.exported, l.output,     l.level() ^ int(l.active_low),
                   l.level(),  l.active_low, l.edge};
}

// The latch is left alone, so a line prepared as an output drives 0 unless something set it high
// before. One already exported keeps its files and changes direction only.
bool GpioController::prepare(int number, bool output) {
  Board::Lock hold(board_);
  Line *l = line(number);
  if (!l) return false;
  if (!l->exported) {
    l->exported = true;
    create(*l);
  }
  int before = l->level();
  l->output = output;
  changed(*l, before);
  return true;
}

void GpioController::trace(int number) {
  Board::Lock hold(board_);
  if (Line *l = line(number)) l->traced = true;
}

std::vector<GpioController::Edge> GpioController::edges(int number) const {
  Board::Lock hold(board_);
  auto it = lines_.find(number);
  return it == lines_.end() ? std::vector<Edge>{} : it->second.edges;
}

// Callers read the level before they alter the line and pass it as before. The signals are sent
// each time, but an edge is stored only for a real change: an input at 0 turned into an output
// with latch 0 gives a new direction and no edge.
void GpioController::changed(Line &l, int before) {
  board_.signal(l.name, l.level());
  board_.signal(l.name + ".direction", l.output);
  if (l.traced && l.level() != before) l.edges.push_back({board_.seconds(board_.now()), l.level()});
}

std::string GpioController::device_dir(int number) const {
  return std::string(devices_dir) + "/gpio" + std::to_string(number);
}

// A number no chip owns is EINVAL, one exported already EBUSY; the directory exists when the
// write returns.
ssize_t GpioController::export_store(std::string_view text) {
  long n;
  if (int r = parse_long(text, n)) return r;
  Line *l = line(int(n));
  if (!l || long(l->number) != n) return -EINVAL;
  if (l->exported) return -EBUSY;
  l->exported = true;
  create(*l);
  return ssize_t(text.size());
}

// An unknown line and one not exported both give EINVAL. The edge goes back to none, while
// direction, latch and input stay for the next export.
ssize_t GpioController::unexport_store(std::string_view text) {
  long n;
  if (int r = parse_long(text, n)) return r;
  Line *l = line(int(n));
  if (!l || long(l->number) != n || !l->exported) return -EINVAL;
  l->exported = false;
  l->edge = "none";
  board_.remove(device_dir(l->number));
  board_.remove(std::string(class_dir) + "/gpio" + std::to_string(l->number));
  return ssize_t(text.size());
}

// Builds the directory first and the class link last, so gpioN does not appear there before its
// attributes exist.
void GpioController::create(Line &l) {
  std::string dir = device_dir(l.number);
  board_.mkdir(dir);
  board_.add(dir + "/direction",
             attribute(
                 [&l](std::string &out) {
                   out = l.output ? "out\n" : "in\n";
                   return 0;
                 },
                 // "high" and "low" set the physical level whatever active_low says; "out" is low.
                 [this, &l](std::string_view t) -> ssize_t {
                   // Both the latch and the direction may move the pin, so the level is read
                   // before either is touched. With the input at 1 and "low" written, before is 1
                   // and the level afterwards 0, and a traced line gets one edge.
                   int before = l.level();
                   if (sysfs_streq(t, "high"))
                     l.latch = 1;
                   else if (sysfs_streq(t, "low") || sysfs_streq(t, "out"))
                     l.latch = 0;
                   else if (!sysfs_streq(t, "in"))
                     return -EINVAL;
                   l.output = !sysfs_streq(t, "in");
                   changed(l, before);
                   return ssize_t(t.size());
                 }));
  board_.add(dir + "/value", attribute(
                                 [&l](std::string &out) {
                                   out = bit(l.level() ^ int(l.active_low));
                                   return 0;
                                 },
                                 // An input refuses before the text is even parsed.
                                 [this, &l](std::string_view t) -> ssize_t {
                                   if (!l.output) return -EPERM;
                                   long v;
                                   if (int r = parse_long(t, v)) return r;
                                   int before = l.level();
                                   // The value is logical and the latch physical: with active_low
                                   // set, writing 1 stores 0, and reading gives 0 ^ 1 = 1 again.
                                   // Any non-zero number counts as 1.
                                   l.latch = (v != 0) ^ l.active_low;
                                   changed(l, before);
                                   return ssize_t(t.size());
                                 }));
  board_.add(dir + "/active_low", attribute(
                                      [&l](std::string &out) {
                                        out = bit(l.active_low);
                                        return 0;
                                      },
                                      [&l](std::string_view t) -> ssize_t {
                                        long v;
                                        if (int r = parse_long(t, v)) return r;
                                        // The pin does not move, only the meaning of value, so
                                        // changed is not called: a level of 1 now reads 0.
                                        l.active_low = v != 0;
                                        return ssize_t(t.size());
                                      }));
  board_.add(dir + "/edge", attribute(
                                [&l](std::string &out) {
                                  out = l.edge + "\n";
                                  return 0;
                                },
                                [&l](std::string_view t) -> ssize_t {
                                  for (const char *e : {"none", "rising", "falling", "both"})
                                    if (sysfs_streq(t, e)) {
                                      // An output accepts "none" but refuses the other three
                                      // words.
                                      if (l.output && !sysfs_streq(t, "none")) return -EIO;
                                      l.edge = e;
                                      return ssize_t(t.size());
                                    }
                                  return -EINVAL;
                                }));
  board_.symlink(std::string(class_dir) + "/gpio" + std::to_string(l.number), dir);
}

}  // namespace boardsim
