// SPDX-License-Identifier: MIT
// A pelk board for the tests of libmorvek, with the helpers they share: bytes written as
// hex-like lists, what a call printed, how long it took, and what crossed a serial line.
#pragma once

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "boardsim.hpp"

namespace morvek_test {

using namespace boardsim;
using Seconds = std::chrono::duration<double>;

inline std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += char(b);
  return out;
}

// What a call printed on standard output and on standard error.
struct Printed {
  std::string out, err;
};

template <class Call>
Printed printed(Call call) {
  std::fflush(nullptr);  // what earlier calls left in stdio's buffers is not this call's
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  call();
  Printed p;
  p.out = ::testing::internal::GetCapturedStdout();
  p.err = ::testing::internal::GetCapturedStderr();
  return p;
}

template <class Call>
Seconds timed(Call call) {
  auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::steady_clock::now() - start;
}

// What a serial line carried each way since the last look.
class LineWatch {
 public:
  explicit LineWatch(SerialLine &line) : line_(line) {}
  std::string written() { return since(line_.written(), written_); }
  std::string answered() { return since(line_.answered(), answered_); }

 private:
  static std::string since(const std::string &all, size_t &seen) {
    std::string fresh = all.substr(seen);
    seen = all.size();
    return fresh;
  }
  SerialLine &line_;
  size_t written_ = 0, answered_ = 0;
};

class PelkBoard : public ::testing::Test {
 protected:
  SerialLine &controller_line() { return board.serial("/dev/ttyS0"); }
  Controller &controller() { return controller_line().far_end_as<Controller>(); }
  TestBoard board{"pelk"};
};

}  // namespace morvek_test
