// SPDX-License-Identifier: MIT
// The next definition of a libc function, resolved on first use (never at load time, so the
// interposer runs no constructor) and cached.
#pragma once

#include <dlfcn.h>

#include <atomic>

namespace boardsim::preload {

template <class F>
F *next_symbol(const char *name, std::atomic<void *> &slot) {
  void *p = slot.load(std::memory_order_acquire);
  if (!p) {
    p = dlsym(RTLD_NEXT, name);
    slot.store(p, std::memory_order_release);
  }
  return reinterpret_cast<F *>(p);
}

}  // namespace boardsim::preload

// REAL(open)(path, flags): calls the definition that the interposer's own one hides.
#define REAL(fn)                                                       \
  ([]() {                                                              \
    static std::atomic<void *> slot_;                                  \
    return ::boardsim::preload::next_symbol<decltype(fn)>(#fn, slot_); \
  }())
