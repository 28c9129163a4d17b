// SPDX-License-Identifier: MIT
// The board's signals as a value change dump: every signal the board declares (its lines,
// channels, LEDs, lamps, buzzer, watchdog state, output words, controller values) as one-bit
// wires named as the board names them, a multi-bit signal as its bits "name[N]", which GTKWave
// groups back into a vector and which logic-analyser software (sigrok, PulseView) reads as
// channels. Times are microseconds of the board's clock.
#include <chrono>
#include <ctime>
#include <algorithm>
#include <map>

#include "capture/capture.hpp"

namespace boardsim::capture {
namespace {

// A short identifier per wire, from the printable characters; '#' and '$' start timestamps
// and keywords, so no identifier uses them.
std::string identifier(size_t index) {
  static const std::string chars = [] {
    std::string s;
    for (char c = '!'; c <= '~'; ++c)
      if (c != '#' && c != '$') s += c;
    return s;
  }();
  std::string id;
  do {
    id += chars[index % chars.size()];
    index /= chars.size();
  } while (index--);
  return id;
}

class Vcd : public Capture {
 public:
  Vcd(Board &board, const std::string &path) : Capture(board, path) {
    if (!error().empty()) return;
    Board::Lock hold(board);
    header();
    follow();
  }
  ~Vcd() override { finish(); }

 private:
  struct Wires {
    unsigned width;
    size_t first;  // the identifier of bit 0; bit N is first + N
    int64_t value;
  };

  void header() {
    std::time_t now = std::time(nullptr);
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
    std::string out = "$date\n  " + std::string(date) + "\n$end\n$version\n  boardsim\n$end\n" +
                      "$comment\n  board " + board().kind() +
                      "; microseconds since the board started\n$end\n$timescale 1 us $end\n" +
                      "$scope module " + board().kind() + " $end\n";
    size_t next = 0;
    std::string values;
    for (const Board::SignalValue &s : board().signals()) {
      Wires w{std::clamp(s.width, 1u, 64u), next, s.value};
      for (unsigned bit = 0; bit < w.width; ++bit) {
        out += "$var wire 1 " + identifier(next + bit) + " " + s.name +
               (w.width > 1 ? "[" + std::to_string(bit) + "]" : "") + " $end\n";
        values += bit_change(w, bit, s.value);
      }
      next += w.width;
      wires_.emplace(s.name, w);
    }
    out += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n" + values + "$end\n";
    write(out);
  }

  static std::string bit_change(const Wires &w, unsigned bit, int64_t value) {
    return std::string(1, (uint64_t(value) >> bit) & 1 ? '1' : '0') + identifier(w.first + bit) +
           "\n";
  }

  void take(const Event &e) override {
    if (e.op != "signal") return;
    auto it = wires_.find(e.path);
    if (it == wires_.end()) return;  // declared after the header: not in this capture
    Wires &w = it->second;
    std::string out;
    for (unsigned bit = 0; bit < w.width; ++bit)
      if (((uint64_t(w.value) ^ uint64_t(e.value)) >> bit) & 1) out += bit_change(w, bit, e.value);
    w.value = e.value;
    if (out.empty()) return;
    if (e.time_us > time_us_) {
      time_us_ = e.time_us;
      out = "#" + std::to_string(time_us_) + "\n" + out;
    }
    write(out);
  }

  // The dump's last time, when the capture ends: a reader's samples then reach past the last
  // change.
  void end() override {
    if (int64_t now = board().time_us(); now > time_us_) write("#" + std::to_string(now) + "\n");
  }

  std::map<std::string, Wires, std::less<>> wires_;
  int64_t time_us_ = 0;
};

}  // namespace

std::unique_ptr<Capture> vcd(Board &board, const std::string &path, std::string &error) {
  return start<Vcd>(board, path, error);
}

}  // namespace boardsim::capture
