// SPDX-License-Identifier: MIT
#include "kernel/bypass.hpp"

#include <dlfcn.h>
#include <pthread.h>

namespace boardsim {
namespace {

// The interposer's per-thread bypass, when one is linked into this process.
int set_bypass(int on) {
  using Fn = int (*)(int);
  static Fn fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "boardsim_interposer_bypass"));
  return fn ? fn(on) : 0;
}

}  // namespace

// Bypasses on this thread: an inner one (the board's lock taken on the serving thread) finds
// signals blocked and the bypass on already, and changes neither.
thread_local int t_depth = 0;

Bypass::Bypass() {
  if (t_depth++ > 0) return;
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &mask_);
  was_ = set_bypass(1);
}

Bypass::~Bypass() {
  if (--t_depth > 0) return;
  set_bypass(was_);
  pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
}

}  // namespace boardsim
