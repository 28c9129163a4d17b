// SPDX-License-Identifier: MIT
#include "boardcheck.h"
#include "morvek.h"

#include <gtest/gtest.h>

namespace {

struct HostCase {
  const char *name;
  int32_t board;
};

TEST(Boardcheck, WholeCaseSensitiveHostNames) {
  const HostCase cases[] = {
      {"pelk", BOARD_PELK},
      {"pelk-lan2", BOARD_MIRT},
      {"nuvastra-desktop", BOARD_CORVELO},
      {"dovan", BOARD_DOVAN},
      {"brask-desktop", BOARD_BRASK},
      {"kylinos", BOARD_BRASK},
      // Only the line feed is cut from the file's line: anything else stays in the name.
      {"pelk\r", BOARD_NONE},
      {"pelk ", BOARD_NONE},
      {"Pelk", BOARD_NONE},
      {"pel", BOARD_NONE},
      {"pelk-lan", BOARD_NONE},
      {"dovan2", BOARD_NONE},
      {"", BOARD_NONE},
  };
  for (const HostCase &c : cases)
    EXPECT_EQ(morvek::board_of_hostname(c.name), c.board) << '"' << c.name << '"';
}

TEST(Boardcheck, X86HostsHaveNoBoard) { EXPECT_EQ(x86_board_check(), BOARD_NONE); }

}  // namespace
