// SPDX-License-Identifier: MIT
// The board's own file calls, made from a process that has the interposer linked in (a test),
// must reach the host: its backing tree and sockets are real files.
#pragma once

#include <signal.h>

namespace boardsim {

// Makes this thread's file calls bypass an interposer linked into the same process, for as
// long as it lives: the board's own calls on its backing tree and sockets must reach the host.
// Signals wait meanwhile: the program's handler (a SIGIO handler reading a device) would run
// bypassed, on the host.
class Bypass {
 public:
  Bypass();
  ~Bypass();
  Bypass(const Bypass &) = delete;
  Bypass &operator=(const Bypass &) = delete;

 private:
  int was_;
  sigset_t mask_;
};

}  // namespace boardsim
