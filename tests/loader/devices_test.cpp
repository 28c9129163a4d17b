// SPDX-License-Identifier: MIT
// Device blocks and the protocol handler.
#include <cstring>

#include "loader_fixture.h"

namespace loadertest {
namespace {

using DevicesTest = LoaderTest;

// Protocol 1 reads a single protocol line, so this is the shortest block that still goes through
// the protocol handler.
Device Modbus(std::string port, std::string addr, std::string type = "RS485") {
  return {.port = port, .addr = addr, .type = type, .protocol = "1", .protocolLines = {"a=1"}};
}

// The two blocks of the reader's reference example: a protocol-12 meter and a network device.
TEST_F(DevicesTest, ReferenceExampleFillsRecordsPortsAndConnections) {
  // The times taken before and after the load bracket the stamps it puts in parTime and bindTime,
  // whose exact values cannot be known.
  const double before = sGetSysMsTime();
  ASSERT_EQ(Load(Head() + "# feeder meters\n" +
                 Block({.port = "1",
                        .addr = "5",
                        .type = "RS485",
                        .yc = "8",
                        .yx = "16",
                        .dd = "0",
                        .protocol = "12",
                        .protocolLines = {"a=1", "b=1000", "3 0 16 1"}}) +
                 "\n" +
                 Block({.port = "9",
                        .addr = "1",
                        .type = "TCP",
                        .yc = "4",
                        .yx = "4",
                        .dd = "2",
                        .protocol = "4",
                        .protocolLines = {"a=1"}})),
            0);
  const double after = sGetSysMsTime();

  EXPECT_EQ(sysNdNum, 2);
  // Totals over both blocks: 8 + 4 yc, 16 + 4 yx and 0 + 2 dd.
  EXPECT_EQ(ycnum, 12);
  EXPECT_EQ(yxnum, 20);
  EXPECT_EQ(ddnum, 2);

  const IdeNdRec &meter = ideNd[0];
  EXPECT_EQ(meter.addr, 5);
  // Ports count from 1 in the file and from 0 in the tables, so port 1 is siopro[0] and port 9 is
  // siopro[8].
  EXPECT_EQ(meter.portIdx, 0);
  EXPECT_EQ(meter.chanIdx, 0);
  EXPECT_EQ(meter.protocol, 12);
  EXPECT_EQ(meter.ycCnt, 8);
  EXPECT_EQ(meter.yxCnt, 16);
  EXPECT_EQ(meter.ddCnt, 0);
  // ndId is the device's table index plus 2: 2 and 3 here, 61 for index 59 in the test of sixty
  // devices.
  EXPECT_EQ(meter.ndId, 2);
  EXPECT_EQ(meter.appMark, 0x55);
  EXPECT_EQ(meter.appFlag1, 1);
  const ProtoPara &p = meter.protoPara;
  EXPECT_EQ(p.parA1, 1);
  EXPECT_EQ(p.parA2, 0);
  EXPECT_EQ(p.parA8, 0);
  EXPECT_EQ(p.parB1, 1000);
  // "b=1000" gives parB1 alone, and the rest of the group keeps its defaults. parB6 is 1 for this
  // protocol-12 block, whereas protocol 1 leaves it at 0.
  EXPECT_EQ(p.parB6, 1);
  EXPECT_EQ(p.parB7, 0);
  EXPECT_EQ(p.parB8, 1);
  EXPECT_EQ(p.parB9, 0);
  EXPECT_EQ(p.parB10, 0);
  // The third protocol line has no key; its numbers 3, 0, 16 and 1 go to parC1 to parC4 in order.
  EXPECT_EQ(p.parC1, 3);
  EXPECT_EQ(p.parC2, 0);
  EXPECT_EQ(p.parC3, 16);
  EXPECT_EQ(p.parC4, 1);
  EXPECT_GE(p.parTime, before);
  EXPECT_LE(p.parTime, after);
  EXPECT_EQ(siopro[0].devCnt, 1);
  EXPECT_EQ(siopro[0].devList[0], 5);
  EXPECT_EQ(siopro[0].portType, 1);

  const IdeNdRec &net = ideNd[1];
  EXPECT_EQ(net.portIdx, 8);
  EXPECT_EQ(net.ndId, 3);
  // For this network device chanIdx is an index into Conn_net, and devIdx there leads back to
  // ideNd: device 1 and connection 0 refer to each other.
  EXPECT_EQ(net.chanIdx, 0);
  EXPECT_EQ(siopro[8].devList[0], 1);
  EXPECT_EQ(siopro[8].portType, 3);
  EXPECT_EQ(Conn_net[0].used, 1);
  EXPECT_EQ(Conn_net[0].portType, 3);
  EXPECT_EQ(Conn_net[0].devIdx, 1);
  EXPECT_GE(Conn_net[0].bindTime, before);
  EXPECT_LE(Conn_net[0].bindTime, after);
}

TEST_F(DevicesTest, FirstProtocolLineStoresEachValueAtItsWidth) {
  ASSERT_EQ(Load(Head() +
                 Block({.protocol = "1", .protocolLines = {"a=257-1+65537+4+5+6-7+2147483647"}})),
            0);
  const ProtoPara &p = ideNd[0].protoPara;
  // A sign also starts the next number, so the line reads 257, -1, 65537, 4, 5, 6, -7, 2147483647.
  // In 8 bits 257 becomes 1 and -1 becomes 255; in 16 bits -7 becomes 65536 - 7 = 65529. The last
  // value keeps its full 32 bits.
  EXPECT_EQ(p.parA1, 1);
  EXPECT_EQ(p.parA2, 255);
  EXPECT_EQ(p.parA3, 1);
  EXPECT_EQ(p.parA4, 4);
  EXPECT_EQ(p.parA5, 5);
  EXPECT_EQ(p.parA6, 6);
  EXPECT_EQ(p.parA7, 65529);
  EXPECT_EQ(p.parA8, 2147483647);
  EXPECT_EQ(p.parB8, 1);  // defaults of the cleared block
  EXPECT_EQ(p.parB6, 0);
}

TEST_F(DevicesTest, CountsKeepTheirLow16BitsAndSurviveTheFollowingLines) {
  ASSERT_EQ(Load(Head() + Block({.port = "2",
                                 .addr = "300",
                                 .yc = "70000+70001",
                                 .yx = "65536+3",
                                 .dd = "-1+9",
                                 .protocol = "259"})),
            0);
  const IdeNdRec &dev = ideNd[0];
  // The first number of a count line goes to the count, the second to its Aux field, both modulo
  // 65536: 70000 gives 4464, 70001 gives 4465, 65536 gives 0 and -1 gives 65535.
  EXPECT_EQ(dev.ycCnt, 4464);
  EXPECT_EQ(dev.ycAux, 4465);
  EXPECT_EQ(dev.yxCnt, 0);
  EXPECT_EQ(dev.yxAux, 3);
  EXPECT_EQ(dev.ddCnt, 65535);
  EXPECT_EQ(dev.ddAux, 9);
  // The totals add the count as stored, not as written, and leave the Aux fields out: -1 adds
  // 65535 to ddnum.
  EXPECT_EQ(ycnum, 4464);
  EXPECT_EQ(yxnum, 0);
  EXPECT_EQ(ddnum, 65535);
  // The address keeps 8 bits, 300 - 256 = 44, and the port's list holds the same cut value.
  EXPECT_EQ(dev.addr, 44);
  EXPECT_EQ(siopro[1].devList[0], 44);
  EXPECT_EQ(dev.protocol, 3);  // 259 in 8 bits
  EXPECT_EQ(dev.portIdx, 1);   // untouched by the address and protocol lines
}

TEST_F(DevicesTest, DevicesOnOnePortGetSuccessiveSlotsAndTheLastTypeWins) {
  ASSERT_EQ(Load(Head() + Block(Modbus("1", "5")) + "\n\n  \t\n" + Block(Modbus("2", "8")) +
                 Block(Modbus("1", "6", "TCP")) + Block(Modbus("2", "9", "UCP"))),
            0);
  EXPECT_EQ(sysNdNum, 4);
  EXPECT_EQ(ideNd[0].chanIdx, 0);
  // The TCP type alone makes no connection: under protocol 1 chanIdx stays the slot in the port's
  // list, here the second one on port 1.
  EXPECT_EQ(ideNd[2].chanIdx, 1);
  EXPECT_EQ(siopro[0].devCnt, 2);
  EXPECT_EQ(siopro[0].devList[0], 5);
  EXPECT_EQ(siopro[0].devList[1], 6);
  // The type belongs to the port and not to the device, so the TCP of the third block replaces the
  // RS485 of the first.
  EXPECT_EQ(siopro[0].portType, 3);
  EXPECT_EQ(siopro[1].portType, 0);  // "UCP" is no device port type
  EXPECT_EQ(ideNd[3].ndId, 5);
}

TEST_F(DevicesTest, PortTypeWords) {
  const struct {
    const char *word;
    int code;
  } cases[] = {{"TCP", 3}, {"UDP", 4}, {"RS485", 1}, {"RS422", 2}, {"UCP", 0}, {"rs485", 0}};
  for (const auto &c : cases) {
    RestoreStart();
    // With 99 put in first, a word that is not known, such as "rs485", must be seen to store 0
    // rather than leave the field alone.
    siopro[0].portType = 99;
    ASSERT_EQ(Load(Head() + Block(Modbus("1", "5", c.word))), 0);
    EXPECT_EQ(siopro[0].portType, c.code) << c.word;
  }
}

TEST_F(DevicesTest, EveryNetworkDeviceGetsItsOwnConnection) {
  auto net = [](std::string port, std::string addr, std::string type) {
    return Block(
        {.port = port, .addr = addr, .type = type, .protocol = "4", .protocolLines = {"a=1"}});
  };
  ASSERT_EQ(Load(Head() + net("9", "1", "TCP") + Block(Modbus("1", "3")) + net("9", "2", "TCP") +
                 net("8", "7", "UDP")),
            0);
  // Connections are handed out in file order across the ports: devices 0, 2 and 3 take connections
  // 0, 1 and 2, and the serial device between them uses none up. The two devices on port 9 share
  // the port but not a connection.
  EXPECT_EQ(ideNd[0].chanIdx, 0);
  EXPECT_EQ(ideNd[1].chanIdx, 0);  // slot on its serial port
  EXPECT_EQ(ideNd[2].chanIdx, 1);
  EXPECT_EQ(ideNd[3].chanIdx, 2);
  const int devIdx[] = {0, 2, 3};
  const int type[] = {3, 3, 4};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(Conn_net[c].used, 1) << c;
    EXPECT_EQ(Conn_net[c].devIdx, devIdx[c]) << c;
    EXPECT_EQ(Conn_net[c].portType, type[c]) << c;
  }
  EXPECT_EQ(Conn_net[3].used, 0);
}

TEST_F(DevicesTest, ProtocolThirteenThirdLineReplacesB8AndB9) {
  ASSERT_EQ(Load(Head() +
                 Block({.protocol = "13",
                        .protocolLines = {"a=1", "b=1+2+3+4+5+6+7+8+9+10", "7 8", "9"}}) +
                 Block(Modbus("3", "4"))),
            0);
  const ProtoPara &p = ideNd[0].protoPara;
  // The b line first fills parB1 to parB10 with 1 to 10. The keyless numbers 7, 8 and 9 then go to
  // parB8, parB9 and parD3, so parB8 changes from 8 to 7 and parB9 from 9 to 8. The 9 stands on
  // its own line and is still found, as a line break does not end this read.
  EXPECT_EQ(p.parB1, 1);
  EXPECT_EQ(p.parB6, 6);
  EXPECT_EQ(p.parB7, 7);
  EXPECT_EQ(p.parB8, 7);
  EXPECT_EQ(p.parB9, 8);
  EXPECT_EQ(p.parB10, 10);
  EXPECT_EQ(p.parD3, 9);
  // Protocol 13 leaves the time stamp at zero, unlike protocol 12.
  EXPECT_EQ(p.parTime, 0.0);
  EXPECT_EQ(sysNdNum, 2);
}

TEST_F(DevicesTest, ProtocolTwelveWithoutThirdLineKeepsDefaultsAndReadsTheNextBlock) {
  // A stale value, to show that the parameter block is cleared even when the file has no numbers
  // for parC1 to parC4.
  ideNd[0].protoPara.parC2 = 99;
  ASSERT_EQ(Load(Head() + Block({.protocol = "12", .protocolLines = {"a=1", "b=1"}}) +
                 Block(Modbus("2", "4"))),
            0);
  const ProtoPara &p = ideNd[0].protoPara;
  EXPECT_EQ(p.parC1, 0);
  EXPECT_EQ(p.parC2, 0);
  EXPECT_EQ(p.parC4, 0);
  EXPECT_GT(p.parTime, 0.0);
  // Looking for the missing numbers meets the next block's header and must leave it unread, or the
  // second device would be lost.
  EXPECT_EQ(sysNdNum, 2);
  EXPECT_EQ(ideNd[1].addr, 4);
}

TEST_F(DevicesTest, OtherProtocolsLeaveTheParameterBlockAlone) {
  // Protocol 3 does not get the clearing that protocol 12 gets in the test above, so both values
  // set here must outlast the load.
  ideNd[0].protoPara.parA1 = 42;
  ideNd[0].protoRt1 = 7;
  ASSERT_EQ(Load(Head() + Block({.protocol = "3"}) + Block(Modbus("1", "2"))), 0);
  EXPECT_EQ(ideNd[0].protoPara.parA1, 42);
  EXPECT_EQ(ideNd[0].protoRt1, 7u);
  EXPECT_EQ(ideNd[1].addr, 2);  // no protocol line was taken from the next block
}

// One ending of the file: devices counts the good block ahead of the tail too, and message says
// whether "have not found device parameters." has to be printed.
struct EndCase {
  const char *name;
  std::string tail;  // after one complete protocol-1 block
  int devices;
  bool message;
};

// How the device part ends: quietly at the end of the file, or with the message at a word that
// is not a device header. Either way the load succeeds.
TEST_F(DevicesTest, DevicePartEnds) {
  const std::string longComment = "#" + std::string(300, 'x') + "\n";
  // A "#" opens a comment only at the start of a line: "  # c" ends the device part, while a line
  // of spaces followed by "# c" is skipped. Length matters as well: a "#" with 252 more characters
  // is skipped whole, but one with 300 more ends the part, and the block after it is not loaded.
  const EndCase cases[] = {
      {"end of file", "", 1, false},
      {"blank lines and comments", "\n# c\n\r\n   \n\t\n# " + kDeviceHeader + "\n", 1, false},
      {"indented header", " \t" + Block(Modbus("2", "2")), 2, false},
      {"header without [", Block(Modbus("2", "2")).substr(1), 1, true},
      {"line without header", "protocol=3\n", 1, true},
      {"indented comment", "  # c\n", 1, true},
      {"line of spaces before a comment", "  \t\n# c\n" + Block(Modbus("2", "2")), 2, false},
      {"trailing spaces", "\n \t ", 1, false},
      {"comment past 254 characters", longComment + Block(Modbus("2", "2")), 1, true},
      {"comment of 253 characters", "#" + std::string(252, 'x') + "\n" + Block(Modbus("2", "2")), 2,
       false},
  };
  for (const EndCase &c : cases) {
    // Loads add to the counts and port lists, so each case has to start from the restored state.
    RestoreStart();
    std::string trace;
    ASSERT_EQ(Load(Head() + Block(Modbus("1", "1")) + c.tail, &trace), 0) << c.name;
    EXPECT_EQ(sysNdNum, c.devices) << c.name;
    const bool printed = trace.find("have not found device parameters.\n") != std::string::npos;
    EXPECT_EQ(printed, c.message) << c.name;
  }
}

TEST_F(DevicesTest, TextAfterAThirdProtocolLineEndsTheDevicePart) {
  std::string trace;
  ASSERT_EQ(
      Load(Head() + Block({.protocol = "13", .protocolLines = {"a=1", "b=1", "7 8 9 # bay 3"}}) +
               Block(Modbus("1", "2")),
           &trace),
      0);
  // The handler stops after the 9, leaving "# bay 3" in the stream. That text does not begin a
  // line, so it is not skipped as a comment but taken for a word that is no header, and the second
  // block is not loaded.
  EXPECT_EQ(sysNdNum, 1);
  EXPECT_EQ(ideNd[0].protoPara.parD3, 9);
  EXPECT_NE(trace.find("have not found device parameters."), std::string::npos);
}

TEST_F(DevicesTest, CommentInsideABlockShiftsItsLines) {
  std::string block =
      Block({.port = "1", .addr = "5", .yc = "8", .protocol = "1", .protocolLines = {"a=1"}});
  // Inside a block the lines count by position, and the key before the "=" is not compared with
  // the field it fills. The comment has no "=" and so yields no yc number.
  block.insert(block.find("yc="), "# inside\n");
  ASSERT_EQ(Load(Head() + block), 0);
  // The comment took the yc position; every later value lands one line late.
  EXPECT_EQ(ideNd[0].ycCnt, 0);
  EXPECT_EQ(ideNd[0].yxCnt, 8);
  EXPECT_EQ(ideNd[0].protocol, 0);  // "dd=0" read as the protocol line
  EXPECT_EQ(ycnum, 0);
}

TEST_F(DevicesTest, BlockCutShortStillCountsAsADevice) {
  ASSERT_EQ(Load(Head() + kDeviceHeader + "\nport=4\naddr=9\ntype=RS422\nyc=5\n"), 0);
  // The lines the file no longer has read as empty and supply no values, but the block is
  // completed all the same: it is counted, marked, and entered in its port's list.
  EXPECT_EQ(sysNdNum, 1);
  EXPECT_EQ(ycnum, 5);
  EXPECT_EQ(siopro[3].devList[0], 9);
  EXPECT_EQ(siopro[3].portType, 2);
  EXPECT_EQ(ideNd[0].appMark, 0x55);
}

TEST_F(DevicesTest, SixtyDevicesLoadAndASixtyFirstFailsTheLoad) {
  std::string sixty = Head();
  for (int i = 0; i < 60; ++i) {
    sixty += Block({.port = "1", .addr = std::to_string(i), .yc = "1", .protocol = "3"});
  }
  ASSERT_EQ(Load(sixty), 0);
  EXPECT_EQ(sysNdNum, 60);
  EXPECT_EQ(siopro[0].devCnt, 60);
  EXPECT_EQ(ideNd[59].ndId, 61);
  EXPECT_EQ(ycnum, 60);
  FreeNewArrays();

  RestoreStart();
  std::string trace;
  // The limit is checked when the 61st block has been read down to its protocol line, as the end
  // of the trace shows, but before any of it is stored. ycnum keeps the 60 added by the accepted
  // blocks, while sysNdNum stays 0 and no value array is made.
  ASSERT_EQ(Load(sixty + Block({.port = "2", .addr = "99", .yc = "5"}), &trace), 1);
  EXPECT_EQ(sysNdNum, 0);
  EXPECT_EQ(yc_val, nullptr);
  EXPECT_EQ(ycnum, 60);
  EXPECT_EQ(siopro[1].devCnt, 0);  // nothing of the 61st block is stored
  const std::string tail =
      "buf = protocol=3\nPos_str = 3\n"
      "The number of devices exceeds the maximum number of devices.\n";
  EXPECT_EQ(trace.substr(trace.size() - tail.size()), tail);
}

TEST_F(DevicesTest, AFullPortListTakesNoFurtherAddress) {
  siopro[0].devCnt = 60;  // left by earlier loads without InitSys
  siopro[0].devList[59] = 7;
  ASSERT_EQ(Load(Head() + Block(Modbus("1", "5"))), 0);
  EXPECT_EQ(siopro[0].devCnt, 60);
  EXPECT_EQ(siopro[0].devList[59], 7);
  // chanIdx is the count found before the address would be added, so a full list gives 60, one
  // more than the index of its last slot. The load still succeeds.
  EXPECT_EQ(ideNd[0].chanIdx, 60);
}

TEST_F(DevicesTest, PortOutsideOneToNineFailsBeforeAnythingOfTheBlockIsStored) {
  // "x" and an empty value give no number and are refused like a number out of range.
  for (const char *port : {"0", "10", "-1", "x", ""}) {
    RestoreStart();
    std::string trace;
    ASSERT_EQ(Load(Head() + Block(Modbus("1", "5")) + Block(Modbus(port, "6")), &trace), 1) << port;
    EXPECT_NE(trace.find("The port number of device 2 is not between 1 and 9.\n"),
              std::string::npos);
    // The message counts devices from 1, so device 2 is ideNd[1]. What the first block stored
    // stays, as devCnt shows, but sysNdNum is not set by a load that fails.
    EXPECT_EQ(ideNd[1].addr, 0) << port;
    EXPECT_EQ(siopro[0].devCnt, 1) << port;
    EXPECT_EQ(sysNdNum, 0) << port;
  }
}

TEST_F(DevicesTest, SecondLoadWithoutInitSysAddsToCountsAndLists) {
  const std::string file = Head() + Block({.port = "1", .addr = "5", .yc = "3", .yx = "2"});
  ASSERT_EQ(Load(file), 0);
  FreeNewArrays();
  ASSERT_EQ(Load(file), 0);
  // The totals double, 3 + 3 and 2 + 2, and the port's list grows, which moves the device to slot
  // 1. The device table is filled from index 0 again, so sysNdNum is 1 and not 2.
  EXPECT_EQ(ycnum, 6);
  EXPECT_EQ(yxnum, 4);
  EXPECT_EQ(siopro[0].devCnt, 2);
  EXPECT_EQ(ideNd[0].chanIdx, 1);
  EXPECT_EQ(sysNdNum, 1);
}

TEST_F(DevicesTest, HandlerRefusesArgumentsOutsideTheTables) {
  WriteFile("p.ini", "a=1\n");
  FILE *fp = std::fopen("p.ini", "r");
  ASSERT_NE(fp, nullptr);
  ideNd[0].protoPara.parA1 = 9;
  // Device and connection indexes run from 0 to 59 and port indexes from 0 to 8; each row breaks
  // one of these limits or passes a null pointer.
  const struct {
    IdeNdRec *table;
    FILE *fp;
    int d, c, p;
  } cases[] = {{nullptr, fp, 0, 0, 0}, {ideNd, nullptr, 0, 0, 0}, {ideNd, fp, -1, 0, 0},
               {ideNd, fp, 60, 0, 0},  {ideNd, fp, 0, 60, 0},     {ideNd, fp, 0, -1, 0},
               {ideNd, fp, 0, 0, 9},   {ideNd, fp, 0, 0, -1}};
  for (const auto &c : cases) {
    EXPECT_EQ(handle_PROTOCOL_TVRNMODBUS(c.table, c.fp, c.d, c.c, c.p), -1);
  }
  EXPECT_EQ(ideNd[0].protoPara.parA1, 9);
  ideNd[0].protocol = 4;
  siopro[8].portType = 4;
  // The refused calls read nothing from the stream, so "a=1" is still there for this one. It takes
  // the highest connection and port indexes, and finds the protocol in the device record and the
  // type in the port record.
  CaptureStdout([&] { EXPECT_EQ(handle_PROTOCOL_TVRNMODBUS(ideNd, fp, 0, 59, 8), 0); });
  std::fclose(fp);
  EXPECT_EQ(ideNd[0].protoPara.parA1, 1);
  EXPECT_EQ(ideNd[0].chanIdx, 59);
  EXPECT_EQ(Conn_net[59].devIdx, 0);
  EXPECT_EQ(Conn_net[59].portType, 4);
}

}  // namespace
}  // namespace loadertest
