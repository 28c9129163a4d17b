// SPDX-License-Identifier: MIT
#include "level_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct LevelCase {
  std::string_view text;
  int level;
};

TEST(ParseLevel, TakesOnlyAWholeZeroOrOne) {
  using namespace std::string_view_literals;
  const LevelCase cases[] = {
      {"0\n", 0},
      {"1\n", 1},
      {"1", 1},
      {" 0 \n", 0},
      {"01\n", 1},
      // A read that returned nothing, or bytes that are not a level, never count as level 0.
      {"", -1},
      {"\n", -1},
      {"2\n", -1},
      {"10\n", -1},
      {"-1\n", -1},
      {"1x\n", -1},
      {"x\n", -1},
      {"1 1\n", -1},
      {"1\0"sv, -1},
      {"99999999999999999999\n", -1},
  };
  for (const LevelCase &c : cases) {
    EXPECT_EQ(qzlib::parse_level(c.text), c.level) << '"' << c.text << '"';
  }
}

}  // namespace
