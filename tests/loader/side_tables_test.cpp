// SPDX-License-Identifier: MIT
// Point arrays, ycdlt.ini and ykprms.ini.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "loader_fixture.h"

namespace loadertest {
namespace {

using SideTablesTest = LoaderTest;

// A head part and one device with these point counts.
std::string Points(int yc, int yx, int dd, const std::string &isPRMS = "0") {
  Station station;
  station.isPRMS = isPRMS;
  // Port, address, type and protocol come from the Device defaults. isPRMS is text so that a test
  // can also pass values other than 0 and 1.
  return Head(station) +
         Block({.yc = std::to_string(yc), .yx = std::to_string(yx), .dd = std::to_string(dd)});
}

TEST_F(SideTablesTest, ArraysGetTheirDefaultsWithoutSideTables) {
  ASSERT_EQ(Load(Points(3, 2, 2)), 0);
  ASSERT_NE(yc_val, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(yc_val[i].val, 0.0f);
    EXPECT_EQ(yc_val[i].quality, 0x80);
    EXPECT_EQ(yc_val[i].coef, 1.0f);
    EXPECT_EQ(yc_val[i].ycPar1, 0);
    EXPECT_EQ(yc_val[i].ycPar2, 32767);
    EXPECT_EQ(yc_val[i].ycPar3, 10);
    EXPECT_EQ(yc_val[i].par2Set, 0);
    EXPECT_EQ(yc_buf[i], 0.0f);
    // The threshold defaults to 3.0, so in the tests below a 3.0 means that no row reached the
    // point.
    EXPECT_EQ(yc_dlt[i], 3.0f);
  }
  for (int i = 0; i < 2; ++i) {
    // Point numbers start at 1 although the array index starts at 0.
    EXPECT_EQ(yx_val[i].pointNo, i + 1);
    EXPECT_EQ(yx_val[i].yxState, 0x83);
    EXPECT_EQ(yx_val[i].appMark, 0x55);
    EXPECT_EQ(dd_val[i], 0u);
  }
  EXPECT_EQ(ycdltVer, 10);
  EXPECT_EQ(YC_OFFSET_101, 0);
  EXPECT_EQ(ykinf_PRMS, nullptr);
}

TEST_F(SideTablesTest, LoadWithoutDevicesStillAllocatesTheSpareElements) {
  WriteFile("ycdlt.ini", "0 1.5\n");
  ASSERT_EQ(Load(Head()), 0);
  EXPECT_EQ(sysNdNum, 0);
  EXPECT_EQ(ycnum + yxnum + ddnum, 0);
  // With all counts at 0 the arrays still hold a spare element, so the pointers are not null.
  EXPECT_NE(yc_val, nullptr);
  EXPECT_NE(yx_val, nullptr);
  EXPECT_NE(dd_val, nullptr);
  EXPECT_NE(yc_buf, nullptr);
  ASSERT_NE(yc_dlt, nullptr);
  EXPECT_EQ(yc_dlt[0], 0.0f);  // the row for index 0 is outside ycnum
}

// The columns are index, yc_dlt, coef, ycPar1, ycPar2 and ycPar3. Columns a row leaves out keep
// what the point had, and a row needs at least the index and one value to count.
TEST_F(SideTablesTest, YcdltRowsSetAsManyColumnsAsTheyGive) {
  // With five points the valid indexes are 0 to 4, so the rows for 5 and -1 must be dropped. Blank
  // lines must not end the reading.
  WriteFile("ycdlt.ini",
            "# thresholds\n[V12]\n0 1.5\n3 0.5 0.01 0 1000 5\n  4 2.5 2 70000\n"
            "1 9\n1 0.25 4 -1 -2\n5 7.5\n-1 7.5\n2\n\n\r\n [V3]\n2 x 4\n");
  ASSERT_EQ(Load(Points(5, 0, 0)), 0);
  // The later " [V3]" is indented and so does not count as a version line; 12 stays.
  EXPECT_EQ(ycdltVer, 12);
  EXPECT_EQ(yc_dlt[0], 1.5f);
  EXPECT_EQ(yc_val[0].coef, 1.0f);
  EXPECT_EQ(yc_dlt[3], 0.5f);
  EXPECT_EQ(yc_val[3].coef, 0.01f);
  EXPECT_EQ(yc_val[3].ycPar1, 0);
  EXPECT_EQ(yc_val[3].ycPar2, 1000);
  // Set because this row reaches the ycPar2 column. The row for point 4 stops one column earlier
  // and leaves the mark at 0.
  EXPECT_EQ(yc_val[3].par2Set, 1);
  EXPECT_EQ(yc_val[3].ycPar3, 5);
  EXPECT_EQ(yc_dlt[4], 2.5f);  // indented data row
  EXPECT_EQ(yc_val[4].coef, 2.0f);
  EXPECT_EQ(yc_val[4].ycPar1, 4464);  // low 16 bits of 70000
  EXPECT_EQ(yc_val[4].par2Set, 0);
  EXPECT_EQ(yc_dlt[1], 0.25f);  // a later row overrides an earlier one
  EXPECT_EQ(yc_val[1].ycPar2, -2);
  // The row for point 1 ends at ycPar2, so this keeps its default.
  EXPECT_EQ(yc_val[1].ycPar3, 10);
  EXPECT_EQ(yc_dlt[2], 3.0f);  // "2" and "2 x 4" read fewer than two values
  EXPECT_EQ(yc_val[2].coef, 1.0f);
}

TEST_F(SideTablesTest, VersionLines) {
  // The number must follow a V of either case, with blanks allowed between: "[v 7]" gives 7, but
  // the "er" in "[Ver7]" stops it. Text before the V is accepted, the sign is kept, and the
  // bracket must be the first character. Otherwise the version stays 10.
  const struct {
    const char *line;
    int version;
  } cases[] = {{"[V7]", 7},     {"[v 7]", 7}, {"[Ver7]", 10}, {"[7]", 10},
               {"[ycV-2]", -2}, {"[V]", 10},  {" [V7]", 10}};
  for (const auto &c : cases) {
    // Starts every round from fresh tables, so that an expected 10 is the starting value and not
    // left from an earlier round.
    RestoreStart();
    WriteFile("ycdlt.ini", std::string(c.line) + "\n");
    ASSERT_EQ(Load(Points(1, 0, 0)), 0);
    EXPECT_EQ(ycdltVer, c.version) << c.line;
  }
}

// "0 2.5" and 249 blanks make exactly 254 characters. If one read took 255, the "1" would join the
// first row and point 1 would stay at 3.0.
TEST_F(SideTablesTest, YcdltLineLongerThan254CharactersContinuesAsALineOfItsOwn) {
  // 254 characters are one read; "1 4.5" after them is a data row of its own.
  WriteFile("ycdlt.ini", "0 2.5" + std::string(249, ' ') + "1 4.5\n");
  ASSERT_EQ(Load(Points(2, 0, 0)), 0);
  EXPECT_EQ(yc_dlt[0], 2.5f);
  EXPECT_EQ(yc_dlt[1], 4.5f);
}

TEST_F(SideTablesTest, PrmsModeSetsOffsetsAndReadsTheTelecontrolEntries) {
  // The first number is the entry count. Each entry is a hexadecimal address, with or without 0x,
  // and two decimal numbers. The third entry runs over a line end, and nothing is left for the
  // fourth.
  WriteFile("ykprms.ini", "4\n6001 1 2\n0x6002 -3 4\n\n  6a0f 5\n6 ");
  ASSERT_EQ(Load(Points(1, 1, 1, "1")), 0);
  EXPECT_EQ(YC_OFFSET_101, 0x4002);
  EXPECT_EQ(DD_OFFSET_101, 0x6401);
  ASSERT_EQ(yknum, 4);
  ASSERT_NE(ykinf_PRMS, nullptr);
  EXPECT_EQ(ykinf_PRMS[0].ykAddr, 0x6001u);
  EXPECT_EQ(ykinf_PRMS[0].ykPar1, 1);
  EXPECT_EQ(ykinf_PRMS[0].ykPar2, 2);
  EXPECT_EQ(ykinf_PRMS[1].ykAddr, 0x6002u);
  EXPECT_EQ(ykinf_PRMS[1].ykPar1, -3);
  EXPECT_EQ(ykinf_PRMS[2].ykAddr, 0x6A0Fu);
  EXPECT_EQ(ykinf_PRMS[2].ykPar1, 5);
  EXPECT_EQ(ykinf_PRMS[2].ykPar2, 6);  // the layout into lines is free
  EXPECT_EQ(ykinf_PRMS[3].ykAddr, 0u);
}

TEST_F(SideTablesTest, YkprmsShorterThanItsCount) {
  WriteFile("ykprms.ini", "2\n6001 1 2\n");
  ASSERT_EQ(Load(Points(0, 0, 0, "1")), 0);
  // The count stays as announced even though only one entry is there; the other is zeroed.
  ASSERT_EQ(yknum, 2);
  EXPECT_EQ(ykinf_PRMS[0].ykAddr, 0x6001u);
  EXPECT_EQ(ykinf_PRMS[0].ykPar2, 2);
  EXPECT_EQ(ykinf_PRMS[1].ykAddr, 0u);
}

TEST_F(SideTablesTest, YkprmsEntryThatDoesNotParseLeavesTheRestUnset) {
  // A huge count with an unreadable entry must not spin through every announced entry.
  WriteFile("ykprms.ini", "10000000\n6001 1 2\nzz 1 2\n6003 1 2\n");
  ASSERT_EQ(Load(Points(0, 0, 0, "1")), 0);
  ASSERT_EQ(yknum, 10000000);
  EXPECT_EQ(ykinf_PRMS[0].ykAddr, 0x6001u);
  EXPECT_EQ(ykinf_PRMS[1].ykAddr, 0u);
  // Reading stops at the first bad entry, so the valid line after it is not picked up.
  EXPECT_EQ(ykinf_PRMS[2].ykAddr, 0u);
  // The last announced element can be read and is zero, so the array has the full size despite the
  // early stop.
  EXPECT_EQ(ykinf_PRMS[9999999].ykAddr, 0u);
}

TEST_F(SideTablesTest, YkprmsCountThatIsNegativeOrMissing) {
  // A negative count is taken as 0, not as an error.
  WriteFile("ykprms.ini", "-5\n6001 1 2\n");
  ASSERT_EQ(Load(Points(0, 0, 0, "1")), 0);
  EXPECT_EQ(yknum, 0);
  ASSERT_NE(ykinf_PRMS, nullptr);
  EXPECT_EQ(ykinf_PRMS[0].ykAddr, 0u);  // only the spare element, zeroed
  // The next load allocates again, so the arrays of this one are released first.
  FreeNewArrays();

  // An unreadable count keeps yknum, and the entries are read from where the count failed.
  yknum = 2;
  WriteFile("ykprms.ini", "# 6001 1 2\n");
  ASSERT_EQ(Load(Points(0, 0, 0, "1")), 0);
  EXPECT_EQ(yknum, 2);
  ASSERT_NE(ykinf_PRMS, nullptr);
  // The "#" that stopped the count is still next in the input and is no address either, so both
  // entries stay zero.
  EXPECT_EQ(ykinf_PRMS[0].ykAddr, 0u);
  EXPECT_EQ(ykinf_PRMS[1].ykAddr, 0u);
}

TEST_F(SideTablesTest, OffsetsAndEntriesOutsidePrmsMode) {
  WriteFile("ykprms.ini", "1\n6001 1 2\n");
  // A marker: neither load below may change it.
  yknum = 7;
  // Only the value 1 turns the mode on. With 2 the offsets stay 0 and the existing ykprms.ini has
  // no effect.
  ASSERT_EQ(Load(Points(0, 0, 0, "2")), 0);
  EXPECT_EQ(YC_OFFSET_101, 0);
  EXPECT_EQ(DD_OFFSET_101, 0);
  EXPECT_EQ(yknum, 7);
  EXPECT_EQ(ykinf_PRMS, nullptr);
  FreeNewArrays();

  // Now the mode is on but the file is gone: the offsets are set, while yknum and the entry
  // pointer stay as they were.
  std::remove("ykprms.ini");
  ASSERT_EQ(Load(Points(0, 0, 0, "1")), 0);
  EXPECT_EQ(YC_OFFSET_101, 0x4002);
  EXPECT_EQ(DD_OFFSET_101, 0x6401);
  EXPECT_EQ(yknum, 7);
  EXPECT_EQ(ykinf_PRMS, nullptr);
}

// In a child whose address space is capped, so that the allocation fails for certain.
TEST_F(SideTablesTest, FailedAllocationFailsTheLoadAndChangesNoArray) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
#endif
  // The first case starts near the top of the int range, so the single added point still fits the
  // count but the arrays cannot be allocated. In the second, the point arrays are small and the
  // 2000000000 entries are what fails.
  const struct {
    const char *name;
    int ycnumBefore;
    const char *ykprms;
  } cases[] = {{"point arrays", 0x7FFFFF00, nullptr},
               {"telecontrol entries", 0, "2000000000\n6001 1 2\n"}};
  for (const auto &c : cases) {
    if (c.ykprms != nullptr) {
      // The file stays for later rounds, so the case without one has to come first.
      WriteFile("ykprms.ini", c.ykprms);
    }
    WriteFile("equipment.ini", Points(1, 1, 1, "1"));
    // The limit would otherwise bind the whole test process; in a child it ends with the child.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      // 512L << 20 is 512 MiB, for both the soft and the hard limit.
      const rlimit limit{512L << 20, 512L << 20};
      setrlimit(RLIMIT_AS, &limit);
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      // These values stand for an earlier state, which a failed load must leave in place.
      ycnum = c.ycnumBefore;
      sysNdNum = 9;
      yknum = 3;
      // In the second case this also shows that the point arrays are not published when the later
      // entry allocation fails.
      const bool ok = ParseConfigFile("equipment.ini") == 1 && sysNdNum == 9 && yc_val == nullptr &&
                      yx_val == nullptr && dd_val == nullptr && yc_buf == nullptr &&
                      yc_dlt == nullptr && ykinf_PRMS == nullptr && yknum == 3 &&
                      YC_OFFSET_101 == 0 && ycdltVer == 10;
      // _exit skips the exit handlers and does not flush buffers copied from the parent, so
      // nothing is printed twice.
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Checking WIFEXITED first keeps a crashed child from passing as a success.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
  }
}

}  // namespace
}  // namespace loadertest
