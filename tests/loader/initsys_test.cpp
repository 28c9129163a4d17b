// SPDX-License-Identifier: MIT
// InitSys: connection and port defaults, then equipment.ini from the working directory.
#include "loader_fixture.h"

namespace loadertest {
namespace {

using InitSysTest = LoaderTest;

// Values that InitSys must reset or must leave alone.
void Dirty() {
  for (SioProRec &port : siopro) {
    // Each marker differs from the value InitSys should leave, so a reset field can be told from
    // an untouched one.
    port.appFlag0 = port.devCnt = port.appFlag1 = port.appFlag2 = 7;
    port.devList[0] = 42;
    port.bault = 13;
  }
  ycnum = yxnum = ddnum = 5;
  yknum = 4;
  sysNdNum = 3;
  // The two fields must part ways: used has to go back to 0, while devIdx has to come through as
  // 8.
  for (ConnNetRec &net : Conn_net) {
    net.used = 1;
    net.devIdx = 8;
  }
  for (ListenNetRec &listen : listen_net) {
    listen.appWord = 9;
    listen.appCode = 1;
  }
  // Entry 8 must keep its times and counters, while entry 2 lies among the first eight, whose
  // counters are cleared.
  Conns[8].appTime1 = 11.0;
  Conns[8].appCnt1 = 12;
  Conns[2].appCnt3 = 13;
}

// Holds only what is true with and without an equipment file, so both tests share it. Dirty must
// have run first: the expected devIdx 8, appTime1 11.0, appCnt1 12 and yknum 4 are its markers.
void ExpectDefaults() {
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Conns[i].fd, -1);
    EXPECT_EQ(Conns[i].port, 2404);
    EXPECT_EQ(Conns[i].appCode, 5);
    EXPECT_EQ(Conns[i].appCnt1 + Conns[i].appCnt2 + Conns[i].appCnt3 + Conns[i].appCnt4 +
                  Conns[i].appCnt5,
              0);
    EXPECT_GT(Conns[i].appTime1, 0.0);
    EXPECT_GE(Conns[i].appTime2, Conns[i].appTime1);
  }
  EXPECT_EQ(Conns[8].fd, -1);
  EXPECT_EQ(Conns[8].port, 2414);
  EXPECT_EQ(Conns[8].appCode, 5);
  EXPECT_EQ(Conns[8].appTime1, 11.0);  // the ninth entry's times and counters stay
  EXPECT_EQ(Conns[8].appCnt1, 12);
  for (int i = 0; i < RTU_SIO_NUM; ++i) {
    EXPECT_EQ(siopara[i], i);
    EXPECT_EQ(siopro[i].appFlag0 + siopro[i].appFlag1 + siopro[i].appFlag2, 0);
  }
  for (int i = 0; i < RTU_DEV_MAX; ++i) {
    EXPECT_EQ(Conn_net[i].used, 0);
    EXPECT_EQ(Conn_net[i].devIdx, 8);
    EXPECT_EQ(listen_net[i].appWord, 0u);
    EXPECT_EQ(listen_net[i].appCode, 5);
  }
  // The loading test uses the default isPRMS=0, so no telecontrol count replaces Dirty's 4.
  EXPECT_EQ(yknum, 4);
}

TEST_F(InitSysTest, WithoutEquipmentFileSetsTheDefaultsAndReturnsOne) {
  Dirty();
  int result = 0;
  // A load traces each key it reads, so empty output goes with no file being read.
  EXPECT_EQ(CaptureStdout([&] { result = InitSys(); }), "");
  EXPECT_EQ(result, 1);
  ExpectDefaults();
  EXPECT_EQ(siopro[3].devCnt, 0);
  EXPECT_EQ(siopro[3].devList[0], 42);  // the lists themselves stay
  EXPECT_EQ(siopro[3].bault, 13u);
  EXPECT_EQ(ycnum + yxnum + ddnum, 0);
  EXPECT_EQ(sysNdNum, 3);
  EXPECT_EQ(yc_val, nullptr);
}

TEST_F(InitSysTest, LoadsEquipmentIniAfterTheResets) {
  Dirty();
  // Ports count from 1 in the file and from 0 in the table, so port=2 fills siopro[1].
  WriteFile("equipment.ini",
            Head() + Block({.port = "2", .addr = "5", .yc = "3", .yx = "2", .dd = "1"}));
  int result = 1;
  const std::string trace = CaptureStdout([&] { result = InitSys(); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(trace.rfind("buf = ", 0), 0u);
  ExpectDefaults();
  // Dirty left 5 in each count. Seeing 3, 2 and 1 shows that the reset comes before the file is
  // read.
  EXPECT_EQ(ycnum, 3);
  EXPECT_EQ(yxnum, 2);
  EXPECT_EQ(ddnum, 1);
  EXPECT_EQ(sysNdNum, 1);
  EXPECT_EQ(siopro[1].devCnt, 1);
  EXPECT_EQ(siopro[1].devList[0], 5);
  EXPECT_EQ(ideNd[0].chanIdx, 0);
  EXPECT_EQ(siopro[0].bault, 13u);
}

}  // namespace
}  // namespace loadertest
