// SPDX-License-Identifier: MIT
// Installing a signal handler: the connection then blocks signals around each round trip (see
// note_signal_handler). glibc's signal, sigset and their kin call sigaction inside libc, so each
// is wrapped.
#include <signal.h>

#include "client.hpp"
#include "real.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

extern "C" {
// <signal.h> declares these only under some feature-test settings; repeating a declaration with
// the same type does no harm.
__sighandler_t bsd_signal(int sig, __sighandler_t handler) __THROW;
__sighandler_t sysv_signal(int sig, __sighandler_t handler) __THROW;
__sighandler_t sigset(int sig, __sighandler_t handler) __THROW;
}

namespace {

// True only for a handler that runs code in this process; the excluded values are dispositions or
// markers, not functions to call.
bool catches(__sighandler_t handler) {
  return handler != SIG_DFL && handler != SIG_IGN && handler != SIG_ERR
#ifdef SIG_HOLD
         && handler != SIG_HOLD
#endif
      ;
}

template <class Host>
__sighandler_t install(int sig, __sighandler_t handler, Host host) {
  bool on = catches(handler);
  // Noted before the host call, because a signal can arrive the moment the handler is in place.
  // Noting it afterwards would leave a gap in which the handler could interrupt a round trip.
  if (on) note_signal_handler(sig, true);
  __sighandler_t old = host();
  // Cleared only once the host has succeeded: after a failure the earlier handler may still be
  // installed.
  if (!on && old != SIG_ERR) note_signal_handler(sig, false);
  return old;
}

}  // namespace

WRAP int sigaction(int sig, const struct sigaction *act, struct sigaction *old) __THROW {
  // A null act only queries, so the note stays as it is. sa_handler shares its storage with
  // sa_sigaction, so an SA_SIGINFO handler is seen here too.
  bool on = act && catches(act->sa_handler);
  if (on) note_signal_handler(sig, true);
  int r = REAL(sigaction)(sig, act, old);
  if (act && !on && r == 0) note_signal_handler(sig, false);
  return r;
}

WRAP __sighandler_t signal(int sig, __sighandler_t handler) __THROW {
  return install(sig, handler, [&] { return REAL(signal)(sig, handler); });
}

WRAP __sighandler_t bsd_signal(int sig, __sighandler_t handler) __THROW {
  return install(sig, handler, [&] { return REAL(bsd_signal)(sig, handler); });
}

WRAP __sighandler_t sysv_signal(int sig, __sighandler_t handler) __THROW {
  return install(sig, handler, [&] { return REAL(sysv_signal)(sig, handler); });
}

// Deprecated, but still in programs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
WRAP __sighandler_t sigset(int sig, __sighandler_t handler) __THROW {
  return install(sig, handler, [&] { return REAL(sigset)(sig, handler); });
}
#pragma GCC diagnostic pop
