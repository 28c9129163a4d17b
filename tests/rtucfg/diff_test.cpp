// SPDX-License-Identifier: MIT
// rtucfg diff: the tables of two units compared, not their text.
#include <filesystem>

#include "rtucfg_fixture.h"
#include "target_program.hpp"

namespace rtucfgtest {
namespace {

using DiffTest = RtucfgTest;

// Runs rtucfg diff on pairs of small units and checks what it prints and its exit status: 0 with
// no output for equal tables, 1 with the differences listed, 2 with an error when a unit fails to
// load. Each test writes both units into the working directory, as ini files or as folders, before
// it starts the program; one test feeds the second unit through a pipe. Differences come out in a
// fixed order, ports before devices before totals.
TEST_F(DiffTest, UnitsThatLoadTheSameTablesShowNoDifference) {
  WriteFile("a.ini", Head() + Block(Meter("1", "5")));
  // Other keys, a comment between blocks, blank lines, CR LF line ends: the same tables.
  std::string b = Head() + "\n# meter of bay 3\n" + Block(Meter("1", "5"));
  b.replace(b.find("localIP="), 8, "ip=");
  // Stepping by two passes the inserted CR and its LF; stepping by one would find the same LF
  // again and never end.
  for (std::size_t at = 0; (at = b.find('\n', at)) != std::string::npos; at += 2) {
    b.replace(at, 1, "\r\n");
  }
  WriteFile("b.ini", b);
  const Result r = Rtucfg({"diff", "a.ini", "b.ini"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Devices are paired by port and address: port 1 addr 5 is in both units, so just its changed
// ycCnt shows, while 2/6 and 3/7 have no partner. Both units hold two devices, so the totals name
// ycnum alone, 0 -> 16.
TEST_F(DiffTest, DevicesAddedRemovedAndChanged) {
  WriteFile("a.ini", Head() + Block(Meter("1", "5")) + Block(Meter("2", "6")));
  Device bigger = Meter("1", "5");
  bigger.yc = "16";
  WriteFile("b.ini", Head({}, {"19200+1+8+0+1000"}) + Block(bigger) + Block(Meter("3", "7")));
  const Result r = Rtucfg({"diff", "a.ini", "b.ini"});
  EXPECT_EQ(r.out,
            "port 1: rate 9600 -> 19200\n"
            "port 1: bault 13 -> 14\n"
            "port 2: portType 1 -> 0\n"
            "port 2: devCnt 1 -> 0\n"
            "port 2: devList [6] -> []\n"
            "port 3: portType 0 -> 1\n"
            "port 3: devCnt 0 -> 1\n"
            "port 3: devList [] -> [7]\n"
            "device port 1 addr 5: ycCnt 0 -> 16\n"
            "device port 2 addr 6: removed (line 28, port 2, addr 6, protocol 1, portIdx 1, "
            "chanIdx 0, ndId 3, ycCnt 0, ycAux 0, yxCnt 0, yxAux 0, ddCnt 0, ddAux 0)\n"
            "device port 3 addr 7: added (line 28, port 3, addr 7, protocol 1, portIdx 2, "
            "chanIdx 0, ndId 3, ycCnt 0, ycAux 0, yxCnt 0, yxAux 0, ddCnt 0, ddAux 0)\n"
            "totals: ycnum 0 -> 16\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
}

// Point 0 is 1.5 in both files and stays silent. Without a [V..] line the version is 10, and a row
// without a coefficient gets 1.0, as point 3 shows.
TEST_F(DiffTest, FoldersBringTheirOwnSideTables) {
  Device meter = Meter();
  meter.yc = "4";
  for (const char *unit : {"old", "new"}) {
    std::filesystem::create_directory(unit);
    WriteFile(std::string(unit) + "/equipment.ini", Head() + Block(meter));
  }
  WriteFile("old/ycdlt.ini", "0 1.5\n2 1.0 0.1\n");
  WriteFile("new/ycdlt.ini", "[V11]\n0 1.5\n3 1.0\n");
  const Result r = Rtucfg({"diff", "old", "new"});
  EXPECT_EQ(r.out,
            "ycdlt.ini: ycdltVer 10 -> 11\n"
            "ycdlt.ini point 2: removed (threshold 1.0, coef 0.1, ycPar1 0, ycPar2 32767, "
            "par2Set 0, ycPar3 10)\n"
            "ycdlt.ini point 3: added (threshold 1.0, coef 1.0, ycPar1 0, ycPar2 32767, "
            "par2Set 0, ycPar3 10)\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(DiffTest, ReadsAUnitFromAPipe) {
  WriteFile("a.ini", Head() + Block(Meter("1", "5")));
  WriteFile("b.ini", Head() + Block(Meter("1", "6")));
  const std::string command =
      "cat b.ini | " + rtu_testing::target_command(RTUCFG_PATH) + " diff a.ini /dev/stdin";
  // The shell returns the status of the pipeline's last command, rtucfg, and the shift takes that
  // exit code out of the wait status.
  ASSERT_EQ(std::system((command + " > diff.out").c_str()) >> 8, 1);
  EXPECT_EQ(ReadFile("diff.out"),
            "port 1: devList [5] -> [6]\n"
            "device port 1 addr 5: removed (line 19, port 1, addr 5, protocol 1, portIdx 0, "
            "chanIdx 0, ndId 2, ycCnt 0, ycAux 0, yxCnt 0, yxAux 0, ddCnt 0, ddAux 0)\n"
            "device port 1 addr 6: added (line 19, port 1, addr 6, protocol 1, portIdx 0, "
            "chanIdx 0, ndId 2, ycCnt 0, ycAux 0, yxCnt 0, yxAux 0, ddCnt 0, ddAux 0)\n");
}

TEST_F(DiffTest, UnitThatFailsToLoadIsTrouble) {
  WriteFile("a.ini", Head() + Block(Meter()));
  WriteFile("b.ini", Head() + Block(Meter("10")));
  const Result r = Rtucfg({"diff", "a.ini", "b.ini"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "b.ini:20: error: port 10 is not between 1 and 9: the load fails here\n");
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace rtucfgtest
