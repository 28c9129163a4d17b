// SPDX-License-Identifier: MIT
// The mirt driver's sleep helpers: how long each waits.
#include "morvek_pelk_lan2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

// Times the three sleep helpers on the steady clock, which changes to the system time do not
// disturb. Each call must last at least its lower bound and less than a generous upper one.
double seconds_taken(const std::function<void()> &call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(SleepHelpers, WaitTheSecondsAndTheRest) {
  const struct {
    const char *what;
    std::function<void()> call;
    // The bound of 1.015 s for 1020 ms catches a helper that waits the whole second but loses the
    // other 20 ms.
    double at_least, below;
  } cases[] = {
      {"1020 ms", [] { set_milli_seconds_delay(1020); }, 1.015, 3.0},
      {"1000500 us", [] { set_micro_seconds_delay(1000500); }, 1.0, 3.0},
      {"0 s 100000 us", [] { set_seconds_delay(0, 100000); }, 0.095, 2.0},
      // select refuses a negative time at once.
      {"-1 s", [] { set_seconds_delay(-1, 0); }, 0, 0.5},
      {"0 s -1 us", [] { set_seconds_delay(0, -1); }, 0, 0.5},
  };
  for (const auto &c : cases) {
    const double took = seconds_taken(c.call);
    EXPECT_GE(took, c.at_least) << c.what;
    EXPECT_LT(took, c.below) << c.what;
  }
}

}  // namespace
