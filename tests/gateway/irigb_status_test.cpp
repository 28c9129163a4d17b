// SPDX-License-Identifier: MIT
#include "irigb-status.h"

#include <gtest/gtest.h>

namespace {

struct status_case {
  const char *line;
  int word;
};

void PrintTo(const status_case &c, std::ostream *os) { *os << '"' << c.line << '"'; }

class IrigbStatus : public testing::TestWithParam<status_case> {};

TEST_P(IrigbStatus, DecodesTheStatusWord) {
  vorq::irigb_times times{};
  EXPECT_EQ(vorq::irigb_decode_status(GetParam().line, &times), GetParam().word) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, IrigbStatus,
    testing::Values(
        // No time code: state byte 2 whatever the state field says.
        status_case{"0:0:7:0:0:0:0:0:0:0:0:0\n", 2},
        status_case{"0:1:f:0:0:0:0:1:1:1:a:0\n", 0xfa02},
        // Each flag to its own bit, the code to bits 8 to 11.
        status_case{"1:1:4:1700000000:500000000:1700000001:00000:0:1:1:f:00000\n", 0xdf04},
        status_case{"1:0:0:0:0:0:0:1:0:0:0:0\n", 0x2000},
        status_case{"1:0:3:0:0:0:0:0:0:0:3:0\n", 0x0303},
        // An unknown state code makes the whole word -1.
        status_case{"1:1:5:0:0:0:0:1:1:1:f:0\n", -1},
        // Fields that do not scan count as 0.
        status_case{"1:0:4", 4}, status_case{"1:1:4:x:0:0:0:1:1:1:f:0\n", 0x1004},
        status_case{"", 2}, status_case{"garbage", 2}));

TEST(IrigbStatusTimes, FieldsFourToSixAreTheTimes) {
  vorq::irigb_times times{};
  vorq::irigb_decode_status("1:0:4:4294967297:999999999:1234567890:00042:0:0:0:0:00007\n", &times);
  EXPECT_EQ(times.time, 4294967297u);  // kept in full; the API cuts it to 32 bits
  EXPECT_EQ(times.subsec, 999999999u);
  EXPECT_EQ(times.source, 1234567890u);
}

TEST(IrigbStatusTimes, ALineEndingAfterTheStateHasNoTimes) {
  vorq::irigb_times times{1, 1, 1};
  EXPECT_EQ(vorq::irigb_decode_status("1:0:4\n", &times), 4);
  EXPECT_EQ(times.time, 0u);
  EXPECT_EQ(times.subsec, 0u);
  EXPECT_EQ(times.source, 0u);
}

}  // namespace
