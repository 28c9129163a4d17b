// SPDX-License-Identifier: MIT
#include "uevent.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A false return becomes nullopt, which keeps a missing key apart from a DEVNAME with nothing
// after the "=", which gives "".
std::optional<std::string_view> devname(const char *text) {
  std::string_view name;
  if (!vorq::uevent_devname(text, &name)) return std::nullopt;
  return name;
}

TEST(UeventDevname, TakesTheValueToTheEndOfItsLine) {
  EXPECT_EQ(devname("MAJOR=10\nMINOR=130\nDEVNAME=watchdog0\n"), "watchdog0");
  EXPECT_EQ(devname("MAJOR=248\nDEVNAME=watchdog1\nMINOR=1\n"), "watchdog1");
  EXPECT_EQ(devname("MAJOR=248\nDEVNAME=watchdog1"), "watchdog1");
  EXPECT_EQ(devname("MAJOR=248\nDEVNAME=\n"), "");
}

// The key has to follow a newline: XDEVNAME does not match, and neither does a DEVNAME that opens
// the text.
TEST(UeventDevname, NeedsTheKeyAtTheStartOfALaterLine) {
  EXPECT_EQ(devname("DEVNAME=watchdog0\nMAJOR=10\n"), std::nullopt);
  EXPECT_EQ(devname("MAJOR=10\nXDEVNAME=watchdog0\n"), std::nullopt);
  EXPECT_EQ(devname("MAJOR=10\nMINOR=130\n"), std::nullopt);
  EXPECT_EQ(devname(""), std::nullopt);
}

}  // namespace
