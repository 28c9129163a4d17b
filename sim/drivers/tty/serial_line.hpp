// SPDX-License-Identifier: MIT
// A serial line ("/dev/ttyS0") as a pseudo-terminal. Every open of the node gets its own
// descriptor of the slave, so the caller's termios calls are real: a fresh line is cooked
// (echo, canonical input, output processing) until the caller sets it up, and VMIN/VTIME time
// its reads as on a UART. The board keeps the master, the line's far end: what the caller
// writes goes to the line's model (a microcontroller, a scripted peer), and what the model
// sends the caller reads. Every byte each way is logged on the line's path, "write" for the
// caller's bytes and "answer" for the far end's, and kept for the "serial" state section.
//
// The board also holds one slave descriptor of its own, as a UART's driver keeps its port:
// the settings live on between opens and the master never sees a hang-up.
#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <string_view>

#include "kernel/board.hpp"
#include "kernel/chardev.hpp"

namespace boardsim {

class SerialLine;

// The far end of a line. Called on the board's side with its lock held.
class LineModel {
 public:
  virtual ~LineModel() = default;
  // Bytes from the caller, as they came off the line (after its output processing).
  virtual void receive(SerialLine &line, std::string_view bytes) = 0;
  // `--set <tty>.KEY=VALUE`: "" or the error.
  virtual std::string setting(std::string_view key, std::string_view value);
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
  SerialLine();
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
  // The line's termios now, as the caller set it.
  termios settings() const;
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
  void write_state(Json &j) const;

  int master_ = -1;
  int held_ = -1;
  std::string slave_;
  std::shared_ptr<LineModel> far_;
  std::string written_, answered_;
};

}  // namespace boardsim
