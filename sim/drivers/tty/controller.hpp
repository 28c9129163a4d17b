// SPDX-License-Identifier: MIT
// A microcontroller on the far end of a serial line: it cuts what arrives into requests and
// answers them. A model of a real controller is a small subclass that gives the framing of its
// requests (frame_length) and what it does with each (request, answering with reply); this
// base scripts how each answer travels, or fails to: silence, garbage, a wrong checksum,
// command or length byte, a late or trickled answer, bytes left over in the line. Each whole
// request is logged ("request", its bytes) and each answer as it is sent off ("reply", after
// the plan's fault; none when silent).
//
//   class Mirt : public Controller {
//     size_t frame_length(std::string_view pending) const override;  // 55 AA, length, ...
//     void request(std::string_view frame) override { ...; reply(answer); }
//   };
//   SerialLine::install(board, "/dev/ttyS0", std::make_shared<Mirt>());
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "drivers/tty/serial_line.hpp"

namespace boardsim {

enum class Fault {
  none,
  silent,    // no answer at all
  garbage,   // the plan's garbage bytes in place of the answer
  checksum,  // the answer with a wrong check byte
  command,   // the answer with a wrong command byte
  length,    // the answer with a wrong length
};

struct ReplyPlan {
  ReplyPlan() = default;
  explicit ReplyPlan(Fault f) : fault(f) {}

  Fault fault = Fault::none;
  std::string garbage = "\xEE\x11";
  Pacing pacing;         // a late answer (delay), a trickle (gap)
  std::string trailing;  // sent after the answer: bytes left over in the line
};

class Controller : public LineModel {
 public:
  // `own`: the settings the controller's firmware gives its UART.
  explicit Controller(UartFormat own) : LineModel(own) {}

  void receive(SerialLine &from, std::string_view bytes) final;

  // The plan for every answer from now on; next() plans the next answer only (several queue).
  // Once the controller is on its line.
  void plan(const ReplyPlan &p);
  void next(const ReplyPlan &p);

  // reply=normal|silent|garbage|checksum|command|length, garbage=HEX, trailing=HEX,
  // delay_ms=N, gap_ms=N: the standing plan.
  std::string setting(std::string_view key, std::string_view value) override;
  // The controller's own members, then the counts kept here.
  void state(Json &j) const override;

  int requests() const { return requests_; }
  int answers() const { return answers_; }

  // The numbers the controller shows as signals, "<line>.<what>" ("ttyS0.outputs"), with
  // their widths in bits. They are declared once it is on its line, and shown after every
  // request and setting.
  struct Shown {
    const char *what;
    unsigned width;
    int64_t value;
  };
  virtual std::vector<Shown> shown() const { return {}; }
  void attached() override;
  void settings_changed() override { show_signals(); }

 protected:
  // The first byte of what is pending cannot start a request: drop it.
  static constexpr size_t skip = ~size_t(0);
  // The length of the request at the start of `pending`, 0 while it is incomplete, or skip.
  virtual size_t frame_length(std::string_view pending) const = 0;
  // One whole request, in order; answer it with reply() or not at all.
  virtual void request(std::string_view frame) = 0;
  // The answer with a protocol fault. The default makes the last byte wrong for checksum and
  // the first for command, and drops the last byte for length.
  virtual std::string corrupt(Fault fault, std::string answer) const;
  virtual void model_state(Json &) const {}
  // Shows their values now (a model calls it where they change outside a request).
  void show_signals();

  // Sends the answer to the request being handled, as the plan says.
  void reply(std::string answer);
  // An entry in the board's log on the line's path (a bad checksum, dropped bytes).
  void note(std::string_view op, std::string_view data = {});
  // A model's numeric setting, 0 to `max`, into `out` (kstrtou32's forms): "" or the error.
  static std::string number_setting(std::string_view key, std::string_view value, uint32_t max,
                                    uint32_t &out);
  Board &board() const { return line().board(); }

  // A partial request older than this is dropped when the next byte comes, as a
  // controller's inter-byte time-out resynchronises it.
  Clock::duration frame_timeout = std::chrono::milliseconds(100);

 private:
  std::string signal_prefix() const;

  std::string pending_;
  Clock::time_point last_byte_{};
  ReplyPlan standing_;
  std::deque<ReplyPlan> queued_;
  int requests_ = 0, answers_ = 0;
};

// Hex text ("a0 02" or "a002") to bytes; false on anything else.
bool parse_hex(std::string_view text, std::string &out);

}  // namespace boardsim
