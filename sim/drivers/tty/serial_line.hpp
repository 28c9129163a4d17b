// SPDX-License-Identifier: MIT
// A serial line ("/dev/ttyS0") as a pseudo-terminal. Every open of the node gets its own
// descriptor of the slave, so the caller's termios calls are real: a fresh line is cooked
// (echo, canonical input, output processing) until the caller sets it up, and VMIN/VTIME time
// its reads as on a UART. The board keeps the master, the line's far end: what the caller
// writes goes to the line's model (a microcontroller, a scripted peer), and what the model
// sends the caller reads. Every byte each way is logged on the line's path, "write" for the
// caller's bytes and "answer" for the far end's, and kept for the "serial" state section (all
// of each way, and both ways in order with their times).
//
// The board also holds one slave descriptor of its own, as a UART's driver keeps its port:
// the settings live on between opens and the master never sees a hang-up. A fresh line is at
// 9600 bit/s, 8N1, as the serial core starts a port.
//
// The far end has line settings of its own (a controller's firmware sets its UART once); bytes
// cross between the two sides as a real UART would pass them (drivers/tty/uart_wire): intact
// when the caller's speed, character size, parity and stop bits match, garbled otherwise,
// logged as "garbled" with what was sent and what arrived. A pty keeps no character size or
// parity (it forces CS8 and clears PARENB), so the interposer tells the board what the
// caller's tcsetattr asked for, and tcgetattr shows it again, as on a UART.
#pragma once

#include <termios.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/tty/uart_wire.hpp"
#include "kernel/board.hpp"
#include "kernel/chardev.hpp"

namespace boardsim {

class SerialLine;

// The far end of a line. Called on the board's side with its lock held.
class LineModel {
 public:
  // `own`: the far end's line settings; none takes whatever the caller sets (a peer set up to
  // match it).
  explicit LineModel(std::optional<UartFormat> own = std::nullopt) : uart_(own) {}
  virtual ~LineModel() = default;
  // Bytes from the caller, as they came off the line (after its output processing).
  virtual void receive(SerialLine &line, std::string_view bytes) = 0;
  // `--set <tty>.KEY=VALUE`: "" or the error. Every model takes line=RATE-8N1 (its own
  // settings) and line=caller.
  virtual std::string setting(std::string_view key, std::string_view value);
  const std::optional<UartFormat> &uart() const { return uart_; }
  void set_uart(std::optional<UartFormat> own);
  // Members of the line's object in the state.
  virtual void state(Json &) const {}
  // The model is on its line (line() works from now on), and a setting of it was applied.
  virtual void attached() {}
  virtual void settings_changed() {}
  // The line the model is the far end of (set when the line is installed).
  SerialLine &line() const { return *line_; }

 private:
  friend class SerialLine;
  SerialLine *line_ = nullptr;
  std::optional<UartFormat> uart_;
};

// How bytes from the far end travel: at once, after a delay, or trickled (gap between bytes,
// `chunk` bytes at a time).
struct Pacing {
  Clock::duration delay{};
  Clock::duration gap{};
  size_t chunk = 1;
};

class SerialLine : public CharDevice {
 public:
  explicit SerialLine(uint32_t minor);
  ~SerialLine() override;

  // Puts a line at `path` with its far end (a SerialPeer when none is given), its member of
  // the "serial" state section and the model's settings under "<name>." (ttyS0. for
  // /dev/ttyS0).
  static std::shared_ptr<SerialLine> install(Board &board, const std::string &path,
                                             std::shared_ptr<LineModel> far_end = nullptr);

  int descriptor(uint32_t flags) override;
  bool own_descriptors() const override { return true; }

  // --- the far end's side; any thread
  // Puts bytes on the line toward the caller, now or as paced.
  void send(std::string_view bytes, Pacing pacing = {});
  // Every byte the caller wrote so far (bytes still on their way are taken in first), and
  // every byte the far end sent.
  std::string written();
  std::string answered() const;
  // The line's termios now, as the caller set it (character size and parity included), and
  // as the "serial" state section shows it (speed in bits per second, data bits, parity, ...).
  termios settings() const;
  Json settings_json() const;
  // The pty's slave, which the caller's descriptors are opened on.
  const std::string &slave() const { return slave_; }
  // What the caller's tcsetattr asked for that the pty does not keep.
  void note_caller_format(int data_bits, bool parity);
  // How many descriptors of the line process pid holds (the board's own not counted).
  int descriptors(int pid) const;
  LineModel &far_end() const { return *far_; }
  template <class T>
  T &far_end_as() const {
    return dynamic_cast<T &>(*far_);
  }

 private:
  void take_in();
  void put(std::string_view bytes);
  // The caller's side as its UART would run: sending (output speed) or receiving (input).
  UartFormat caller_format(bool receiving) const;
  // What crosses from a sender in `from` to a receiver in `to`; logged when garbled.
  std::string cross(std::string_view bytes, const UartFormat &from, const UartFormat &to,
                    bool to_caller);
  void write_state(Json &j) const;

  int master_ = -1;
  int held_ = -1;
  std::string slave_;
  std::shared_ptr<LineModel> far_;
  std::string written_, answered_;
  int caller_bits_ = 8;
  bool caller_parity_ = false;
  // Both ways in order, with the board's time of each piece, for the state.
  struct Piece {
    int64_t time_us;
    bool from_peer;
    std::string bytes;
  };
  std::vector<Piece> traffic_;
};

}  // namespace boardsim
