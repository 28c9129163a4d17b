// SPDX-License-Identifier: MIT
// Captures: observers of the board's event stream that write a file other tools read, one
// format each in a file of its own (vcd.cpp, pcap.cpp, can_log.cpp). A capture opens its file
// when it is made, follows the board from then on and is finished once the run is over.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "kernel/board.hpp"

namespace boardsim::capture {

class Capture {
 public:
  virtual ~Capture();
  Capture(const Capture &) = delete;
  Capture &operator=(const Capture &) = delete;
  // Stops following the board and closes the file: "" or what went wrong with it.
  std::string finish();
  const std::string &path() const { return path_; }

 protected:
  // Opens `path` for writing and follows `board` with take(); error() says when it could not.
  Capture(Board &board, std::string path);
  void follow();
  virtual void take(const Event &e) = 0;
  virtual void end() {}
  void write(const void *data, size_t size);
  void write(const std::string &text) { write(text.data(), text.size()); }
  Board &board() const { return board_; }
  // The wall-clock time of the board's moment time_us, in microseconds since the epoch: the
  // times of a bus capture, whose formats carry absolute times.
  // The board's one anchor, so that two captures of one run tell the same time alike.
  int64_t epoch_us(int64_t time_us) const { return board_.epoch_start_us() + time_us; }

 public:
  const std::string &error() const { return error_; }

 private:
  Board &board_;
  std::string path_;
  FILE *file_ = nullptr;
  int observer_ = 0;
  std::string error_;
};

// A capture of type T following the board, or null with what went wrong in `error`.
template <class T>
std::unique_ptr<Capture> start(Board &board, const std::string &path, std::string &error) {
  auto c = std::make_unique<T>(board, path);
  error = c->error();
  if (!error.empty()) return nullptr;
  return c;
}

// Every signal as VCD wires (a multi-bit signal bit by bit, name[N]), in microseconds of the
// board's time.
std::unique_ptr<Capture> vcd(Board &board, const std::string &path, std::string &error);
// CAN frames as a pcap file, link type LINKTYPE_CAN_SOCKETCAN.
std::unique_ptr<Capture> pcap(Board &board, const std::string &path, std::string &error);
// CAN frames in candump's log format ("(1700000000.123456) can0 123#1122").
std::unique_ptr<Capture> can_log(Board &board, const std::string &path, std::string &error);

}  // namespace boardsim::capture
