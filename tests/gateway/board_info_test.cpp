// SPDX-License-Identifier: MIT
// The library's version and the carrier board's facts from the device tree.
#include <cstring>

#include "gateway_board.hpp"

namespace gateway_test {
namespace {

// Both paths select entries in the board's event log, which shows when the library went to a file
// and when it answered from the text it kept.
const std::string type_path = "/sys/firmware/devicetree/base/hw_info/carrier_board_type";
const std::string version_path = "/sys/firmware/devicetree/base/hw_info/carrier_board_version";

using GatewayInfo = GatewayBoard;

// The type must still be empty at the start, so no init may have succeeded before in this process.
// The first init then opens, reads and closes each file, type first.
TEST_F(GatewayInfo, ReadsBothTextsOnceAndKeepsThem) {
  EXPECT_STREQ(vorq_hwlib_version(), "1.0.1");
  EXPECT_STREQ(get_board_type(), "");
  ASSERT_EQ(vorq_hwlib_init(), 0);
  EXPECT_STREQ(get_board_type(), "GW-CB2");
  EXPECT_STREQ(get_board_version(), "V1.3");
  EXPECT_TRUE(
      exactly(board.events(),
              {opened(type_path).with_flags("O_RDONLY"), read_from(type_path), closed(type_path),
               opened(version_path), read_from(version_path), closed(version_path)}));
  // With the log emptied and the tree changed, a second init that read again would show both in
  // the events and in the text.
  board.clear_events();
  set("dt.hw_info/carrier_board_type", "other");
  EXPECT_EQ(vorq_hwlib_init(), 0);
  EXPECT_TRUE(board.events().empty());
  EXPECT_STREQ(get_board_type(), "GW-CB2");
}

TEST_F(GatewayInfo, WithoutTheNodeBothTextsStayEmpty) {
  set("dt.remove", "hw_info");
  EXPECT_EQ(vorq_hwlib_init(), -1);
  EXPECT_STREQ(get_board_type(), "");
  EXPECT_STREQ(get_board_version(), "");
  EXPECT_TRUE(board.events().empty());  // the readability check stops it
  EXPECT_STREQ(vorq_hwlib_version(), "1.0.1");
}

TEST_F(GatewayInfo, AMissingVersionIsRetriedAlone) {
  set("dt.remove", "hw_info/carrier_board_version");
  EXPECT_EQ(vorq_hwlib_init(), -1);
  EXPECT_STREQ(get_board_type(), "GW-CB2");
  EXPECT_STREQ(get_board_version(), "");
  set("dt.hw_info/carrier_board_version", "V2.0");
  // Cleared after the failed init, so the log covers the retry alone: no event on type_path means
  // the type already held was not read again.
  board.clear_events();
  EXPECT_EQ(vorq_hwlib_init(), 0);
  EXPECT_STREQ(get_board_version(), "V2.0");
  EXPECT_TRUE(board.events().on(type_path).empty());
}

TEST_F(GatewayInfo, ALongTextIsCutTo31Bytes) {
  // 40 characters: ten digits, then letters. The first 31 end at 'u'.
  std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  set("dt.hw_info/carrier_board_type", forty);
  ASSERT_EQ(vorq_hwlib_init(), 0);
  EXPECT_EQ(std::string(get_board_type()), forty.substr(0, 31));
}

// The open's failure comes back as its negated errno; a failed read as -1. Either way the text
// stays empty for the next call to retry.
TEST_F(GatewayInfo, FailuresOfTheAttributeLeaveTheTextEmpty) {
  // The refusal covers one open: the next init gets as far as the read, which fails instead.
  board.refuse_open(type_path, EACCES);
  EXPECT_EQ(vorq_hwlib_init(), -EACCES);
  board.fail_next_read(type_path, EIO);
  EXPECT_EQ(vorq_hwlib_init(), -1);
  EXPECT_STREQ(get_board_type(), "");
  // The type is now read and kept before the version's open is refused, so the last init has just
  // the version left to fetch.
  board.refuse_open(version_path, EPERM);
  EXPECT_EQ(vorq_hwlib_init(), -EPERM);
  EXPECT_STREQ(get_board_type(), "GW-CB2");
  EXPECT_EQ(vorq_hwlib_init(), 0);
}

}  // namespace
}  // namespace gateway_test
