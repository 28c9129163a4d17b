// SPDX-License-Identifier: MIT
// Several threads of one process using the board at once: each call's request and reply stay
// its own.
#include <thread>
#include <vector>

#include "board_fixture.hpp"

namespace boardsim::testing {
namespace {

TEST_F(ExportedLine, ThreadsCallingAtOnceGetTheirOwnAnswers) {
  ASSERT_EQ(store("/sys/class/gpio/gpio203/direction", "high"), 0);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (t % 2 ? show("/sys/class/gpio/gpio203/value") != "1\n"
                  : show("/sys/class/gpio/gpio203/direction") != "out\n")
          ++wrong;
      }
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace boardsim::testing
