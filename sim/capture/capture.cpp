// SPDX-License-Identifier: MIT
// What every capture shares: its file and its observer.
#include "capture/capture.hpp"

#include <cerrno>
#include <cstring>

namespace boardsim::capture {

Capture::Capture(Board &board, std::string path) : board_(board), path_(std::move(path)) {
  Bypass bypass;  // the host's file, even in a process with the interposer linked in
  file_ = std::fopen(path_.c_str(), "wbe");
  if (!file_) error_ = "cannot write " + path_ + ": " + std::strerror(errno);
}

Capture::~Capture() { finish(); }

void Capture::follow() {
  if (file_) observer_ = board_.observe([this](const Event &e) { take(e); });
}

void Capture::write(const void *data, size_t size) {
  if (!file_ || !error_.empty()) return;
  Bypass bypass;
  if (std::fwrite(data, 1, size, file_) != size)
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
}

std::string Capture::finish() {
  if (observer_) board_.unobserve(observer_), observer_ = 0;
  if (!file_) return error_;
  end();
  Bypass bypass;
  if (std::fclose(file_) != 0 && error_.empty())
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
  file_ = nullptr;
  return error_;
}

}  // namespace boardsim::capture
