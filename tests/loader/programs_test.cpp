// SPDX-License-Identifier: MIT
// rtuinit and cfgprobe as the integrator runs them: trace byte for byte and exit status.
#include "loader_fixture.h"

namespace loadertest {
namespace {

// The parameter is the path of one program. Each TEST_P therefore runs once for rtuinit and once
// for cfgprobe and holds both to the same output and exit status.
class ProgramTest : public LoaderTest, public ::testing::WithParamInterface<const char *> {
 protected:
  int Run(const std::vector<std::string> &args, std::string *out) {
    std::vector<std::string> argv = {GetParam()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, out);
  }
};

// The serial lines of the trace for port i with these values.
std::string PortTrace(int i, int bault, int st, int dt, int par, int interval) {
  // The trace numbers ports from 0 while the file's keys count from 1, so com1 shows up as
  // siopro[0].
  const std::string p = "siopro[" + std::to_string(i) + "].";
  return p + "bault: " + std::to_string(bault) + "\n" + p + "stBit: " + std::to_string(st) + "\n" +
         p + "dtBit: " + std::to_string(dt) + "\n" + p + "parBit: " + std::to_string(par) + "\n" +
         p + "interval_Time: " + std::to_string(interval) + "\n";
}

TEST_P(ProgramTest, TraceOfAWholeLoad) {
  Station station;
  // Too large for one byte: the trace below shows 44, which is 300 - 256.
  station.addr = "300";
  // Three kinds of serial value: a baud rate alone, which leaves the other fields 0, a full one,
  // and one with an unsupported rate, which falls back to 1200 with a message. Head fills in com4
  // to com8.
  WriteFile("equipment.ini", Head(station, {"9600", "19200+1+8+2+500", "300+1+8+0+10"}) +
                                 "\n# meters\n" +
                                 Block({.port = "1",
                                        .addr = "5",
                                        .type = "RS485",
                                        .yc = "8",
                                        .yx = "16",
                                        .dd = "0",
                                        .protocol = "12",
                                        .protocolLines = {"a=1", "b=1000", "3 0 16 1"}}) +
                                 Block({.port = "9",
                                        .addr = "1",
                                        .type = "TCP",
                                        .yc = "4",
                                        .protocol = "4",
                                        .protocolLines = {"a=1  # bay"}}) +
                                 "protocol=3\n");
  // The expected trace has no line for this file, so reading it must stay silent.
  WriteFile("ycdlt.ini", "[V12]\n0 1.5\n");

  // Each key line read gives a "buf =" line and a "Pos_str =" line. The station summary follows
  // its eight keys, while the port values follow each com line directly.
  std::string expected =
      "buf = localIP=192.168.1.100\nPos_str = 192.168.1.100\n"
      "buf = localmaskIP=255.255.255.0\nPos_str = 255.255.255.0\n"
      "buf = devIP=192.168.2.100\nPos_str = 192.168.2.100\n"
      "buf = devmaskIP=255.255.255.0\nPos_str = 255.255.255.0\n"
      "buf = getwayIP=192.168.1.1\nPos_str = 192.168.1.1\n"
      "buf = addr=300\nPos_str = 300\n"
      "buf = isPRMS=0\nPos_str = 0\n"
      "buf = hasGps=0\nPos_str = 0\n"
      "subNd.localIP: 192.168.1.100\nsubNd.localmaskIP: 255.255.255.0\n"
      "subNd.devIP: 192.168.2.100\nsubNd.devmaskIP: 255.255.255.0\n"
      "subNd.getwayIP: 192.168.1.1\nsubNd.addr: 44\nisPRMS: 0\nhasGps: 0\n"
      "buf = com1=9600\nPos_str = 9600\n" +
      PortTrace(0, 13, 0, 0, 0, 0) + "buf = com2=19200+1+8+2+500\nPos_str = 19200+1+8+2+500\n" +
      PortTrace(1, 14, 1, 8, 2, 500) +
      "buf = com3=300+1+8+0+10\nPos_str = 300+1+8+0+10\n"
      "BaudRate 300 is not been suppored, default use 1200.\n" +
      PortTrace(2, 9, 1, 8, 0, 10);
  // These are the five entries Head padded; 9600 again shows as bault 13, as for com1.
  for (int i = 3; i < 8; ++i) {
    expected += "buf = com" + std::to_string(i + 1) +
                "=9600+1+8+0+1000\n"
                "Pos_str = 9600+1+8+0+1000\n" +
                PortTrace(i, 13, 1, 8, 0, 1000);
  }
  // Comment lines, blank lines and the row "3 0 16 1" leave no trace, and "a=1  # bay" is traced
  // as a=1 without its tail. The stray protocol=3 after the last block brings the closing message,
  // yet the load still succeeds.
  expected +=
      "buf = port=1\nPos_str = 1\nbuf = addr=5\nPos_str = 5\nbuf = type=RS485\nPos_str = RS485\n"
      "buf = yc=8\nPos_str = 8\nbuf = yx=16\nPos_str = 16\nbuf = dd=0\nPos_str = 0\n"
      "buf = protocol=12\nPos_str = 12\nbuf = a=1\nPos_str = 1\nbuf = b=1000\nPos_str = 1000\n"
      "buf = port=9\nPos_str = 9\nbuf = addr=1\nPos_str = 1\nbuf = type=TCP\nPos_str = TCP\n"
      "buf = yc=4\nPos_str = 4\nbuf = yx=0\nPos_str = 0\nbuf = dd=0\nPos_str = 0\n"
      "buf = protocol=4\nPos_str = 4\nbuf = a=1\nPos_str = 1\n"
      "have not found device parameters.\n";

  std::string out;
  // The second argument must change nothing.
  EXPECT_EQ(Run({"equipment.ini", "ignored"}, &out), 0);
  EXPECT_EQ(out, expected);
}

TEST_P(ProgramTest, WithoutArgumentPrintsUsageOnly) {
  std::string out;
  // Only the low eight bits of an exit code reach the parent, so -1 would also arrive as 255.
  EXPECT_EQ(Run({}, &out), 255);
  EXPECT_EQ(out, std::string("Usage: ") + GetParam() + " <equipment.ini file>\n");
}

// Covers a file that is not there, a wrong first header and a wrong serial header. The first two
// print nothing but the failure line; the third fails after the station part has been traced.
TEST_P(ProgramTest, FailedLoadsPrintTheFailureLine) {
  std::string out;
  EXPECT_EQ(Run({"missing.ini"}, &out), 255);
  EXPECT_EQ(out, "Parse equipment.ini file failed!\n");

  // The header is not the GBK one, so the load ends before localIP is read and no "buf =" line
  // appears.
  WriteFile("bad.ini", "[station]\nlocalIP=1.2.3.4\n");
  EXPECT_EQ(Run({"bad.ini"}, &out), 255);
  EXPECT_EQ(out, "Parse equipment.ini file failed!\n");

  std::string head = Head();
  // Keeps the station part up to, but not including, the real serial header and puts an unknown
  // one in its place.
  WriteFile("serial.ini", head.substr(0, head.find(kSerialHeader)) + "[serial]\n");
  EXPECT_EQ(Run({"serial.ini"}, &out), 255);
  // The line "hasGps: 0" ends the station summary, so this tail shows that the failure came right
  // after it.
  const std::string tail = "hasGps: 0\nParse equipment.ini file failed!\n";
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_P(ProgramTest, FileEndingAfterTheSerialLinesLoads) {
  WriteFile("equipment.ini", Head());
  std::string out;
  EXPECT_EQ(Run({"equipment.ini"}, &out), 0);
  // Ending without any device block is not the same as a stray line where a block should start:
  // only the latter prints the message.
  EXPECT_EQ(out.find("have not found"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramTest, ::testing::Values(RTUINIT_PATH, CFGPROBE_PATH),
                         [](const ::testing::TestParamInfo<const char *> &which) {
                           // Test names allow only letters, digits and underscores, so the path
                           // cannot serve as one. The name goes by index and must follow the order
                           // given to Values.
                           return std::string(which.index == 0 ? "rtuinit" : "cfgprobe");
                         });

}  // namespace
}  // namespace loadertest
