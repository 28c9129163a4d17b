// SPDX-License-Identifier: MIT
// Watchdog calls from several threads at once share one discovery and one descriptor.
#include <thread>
#include <vector>

#include "gateway_board.hpp"

namespace gateway_test {
namespace {

using GatewayWatchdogThreads = GatewayBoard;

TEST_F(GatewayWatchdogThreads, OneDiscoveryAndOneDescriptorForAllThreads) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([i] {
      for (int k = 0; k < 20; ++k) {
        int seconds = 0;
        if (i == 0)
          vorq_watchdog_gettimeout(&seconds);
        else
          vorq_watchdog_kick();
      }
    });
  for (auto &t : threads) t.join();
  WatchdogState s = board.watchdog("/dev/watchdog0").state();
  EXPECT_EQ(s.opens, 1);
  EXPECT_EQ(s.keepalives, 60);
  EXPECT_EQ(board.events().on("/sys/class/watchdog/watchdog0/uevent").only("open").size(), 1u);
}

}  // namespace
}  // namespace gateway_test
