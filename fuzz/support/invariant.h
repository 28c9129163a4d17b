// SPDX-License-Identifier: MIT
// The check a fuzz target makes of what its parser did: a broken invariant is a crash that
// libFuzzer records, with the condition that failed.
#ifndef FUZZ_INVARIANT_H
#define FUZZ_INVARIANT_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_EXPECT(condition)                                                               \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)

#endif
