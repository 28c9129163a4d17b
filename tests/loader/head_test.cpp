// SPDX-License-Identifier: MIT
// Station and serial sections, GetParameter, GetBaudRate, StringToPortType, reader failures.
#include <climits>
#include <cstring>

#include "loader_fixture.h"

namespace loadertest {
namespace {

using HeadTest = LoaderTest;

TEST_F(HeadTest, StationAndSerialLinesFillTheirFields) {
  Station station;
  station.addr = "300";
  station.isPRMS = "1";
  station.hasGps = "7";
  // The numbers of a serial line go to bault, stBit, dtBit, parBit and interval_Time in that
  // order, and bault holds what GetBaudRate returns, not the rate: "9600+1+8+0+1000" stores 13, 1,
  // 8, 0 and 1000.
  ASSERT_EQ(Load(Head(station, {"9600", "9600+1+8+0+1000", "19200+2+7+1+250", "4800x"})), 0);

  EXPECT_STREQ(subNd.localIP, "192.168.1.100");
  EXPECT_STREQ(subNd.localmaskIP, "255.255.255.0");
  EXPECT_STREQ(subNd.devIP, "192.168.2.100");
  EXPECT_STREQ(subNd.devmaskIP, "255.255.255.0");
  EXPECT_STREQ(subNd.getwayIP, "192.168.1.1");
  EXPECT_EQ(subNd.addr, 44);  // low 8 bits of 300
  EXPECT_EQ(isPRMS, 1);
  EXPECT_EQ(hasGps, 7);

  // com1=9600 gives the rate alone; the other four keep their process-start zeros.
  EXPECT_EQ(siopro[0].bault, 13u);
  EXPECT_EQ(siopro[0].stBit, 0);
  EXPECT_EQ(siopro[0].interval_Time, 0u);
  EXPECT_EQ(siopro[1].bault, 13u);
  EXPECT_EQ(siopro[1].stBit, 1);
  EXPECT_EQ(siopro[1].dtBit, 8);
  EXPECT_EQ(siopro[1].parBit, 0);
  EXPECT_EQ(siopro[1].interval_Time, 1000u);
  EXPECT_EQ(siopro[2].bault, 14u);
  EXPECT_EQ(siopro[2].stBit, 2);
  EXPECT_EQ(siopro[2].dtBit, 7);
  EXPECT_EQ(siopro[2].parBit, 1);
  EXPECT_EQ(siopro[2].interval_Time, 250u);
  EXPECT_EQ(siopro[3].bault, 12u);  // trailing text after the number is ignored
  EXPECT_EQ(siopro[8].bault, 0u);   // the ninth entry is never read from the file
}

TEST_F(HeadTest, LastTimeLiesOneIntervalBeforeTheLoad) {
  const double before = sGetSysMsTime();
  ASSERT_EQ(Load(Head({}, {"9600+1+8+0+4000000000"})), 0);
  const double after = sGetSysMsTime();
  // The interval counts as unsigned 32-bit, so 4000000000 stays positive.
  EXPECT_EQ(siopro[0].interval_Time, 4000000000u);
  // lastTime is the time of the load minus the interval. Read as a signed 32-bit number,
  // 4000000000 would be -294967296 and would put lastTime after the load instead of before it.
  EXPECT_GE(siopro[0].lastTime, before - 4000000000.0);
  EXPECT_LE(siopro[0].lastTime, after - 4000000000.0);
  EXPECT_GE(siopro[1].lastTime, before - 1000.0);
  EXPECT_LE(siopro[1].lastTime, after - 1000.0);
}

// Values a line does not give keep what the field held before.
TEST_F(HeadTest, LinesThatDoNotParseLeaveTheirFieldsAlone) {
  // Values put in beforehand, so that a field the file fails to set can be told from one set to
  // zero.
  std::strcpy(subNd.localIP, "10.0.0.1");
  subNd.addr = 9;
  hasGps = 5;
  siopro[1].stBit = 2;
  siopro[1].interval_Time = 77;
  Station station;
  station.localIP = "X";  // becomes "localIP 192.168.1.100": no "=" in the token
  station.addr = "b=5";   // value text "b=5"
  station.hasGps = "";
  std::string head = Head(station, {"9600", "9600 1 8 0 100"});
  const std::string written = "localIP=X";
  head.replace(head.find(written), written.size(), "localIP 192.168.1.100");
  ASSERT_EQ(Load(head), 0);

  EXPECT_STREQ(subNd.localIP, "10.0.0.1");
  // The address behind "localIP" is dropped with the rest of its line; were it left in the stream,
  // it would be taken for this field's line and shift all that follow.
  EXPECT_STREQ(subNd.localmaskIP, "255.255.255.0");
  EXPECT_EQ(subNd.addr, 9);
  EXPECT_EQ(hasGps, 5);
  // The token ends at the first blank, so "9600 1 8 0 100" gives the rate alone, and stBit and the
  // interval keep 2 and 77.
  EXPECT_EQ(siopro[1].bault, 13u);
  EXPECT_EQ(siopro[1].stBit, 2);
  EXPECT_EQ(siopro[1].interval_Time, 77u);
}

TEST_F(HeadTest, LongTokensAndAddressesAreCut) {
  Station station;
  station.localIP = "123456789012345678901234";  // 24 characters: 17 are kept
  station.devIP = std::string(300, '7');         // token cut at 255, the rest discarded
  ASSERT_EQ(Load(Head(station)), 0);
  // An address field keeps 17 characters and the closing zero. devIP is cut twice, first to a
  // token of 255 characters and then to 17, and the correct mask after it shows that the surplus
  // was not read as another line.
  EXPECT_STREQ(subNd.localIP, "12345678901234567");
  EXPECT_STREQ(subNd.devIP, "77777777777777777");
  EXPECT_STREQ(subNd.devmaskIP, "255.255.255.0");
  EXPECT_EQ(subNd.getwayIP[17], '\0');
}

TEST_F(HeadTest, CrLfLineEndsAndBlankLinesAreAccepted) {
  std::string head;
  // Every line now ends in CR LF and has an empty line after it. The comparison of getwayIP would
  // fail if the CR stayed in the value.
  for (char c : Head()) {
    head += c == '\n' ? std::string("\r\n\r\n") : std::string(1, c);
  }
  ASSERT_EQ(Load("  \n" + head), 0);
  EXPECT_STREQ(subNd.getwayIP, "192.168.1.1");
  EXPECT_EQ(siopro[7].interval_Time, 1000u);
}

TEST_F(HeadTest, SerialSectionOfSevenLinesTakesTheDeviceHeaderAsItsEighth) {
  std::string head = Head();
  head.erase(head.find("com8="));
  std::string trace;
  // Serial lines are taken by position, so the device header fills the place of com8. It has no
  // "=", so the rate is 0 and falls back to 9. The next word, "port=1", is no header: no device is
  // loaded, but the result is still 0.
  ASSERT_EQ(Load(head + kDeviceHeader + "\nport=1\n", &trace), 0);
  EXPECT_NE(trace.find("buf = " + kDeviceHeader +
                       "\nPos_str = \nBaudRate 0 is not been "
                       "suppored, default use 1200.\nsiopro[7].bault: 9\n"),
            std::string::npos);
  EXPECT_EQ(sysNdNum, 0);
}

struct RateCase {
  int rate;
  uint32_t constant;
};

TEST(GetBaudRate, MapsEachSupportedRateToItsTermiosConstant) {
  // The Linux termios values in decimal: B9600 is octal 15, which is 13, and B57600 is octal
  // 10001, which is 4097. The constants do not grow in step with the rates, so they cannot be
  // computed from them.
  const RateCase cases[] = {{1200, 9},   {2400, 11},  {4800, 12},    {9600, 13},
                            {19200, 14}, {38400, 15}, {57600, 4097}, {115200, 4098}};
  for (const RateCase &c : cases) {
    std::string printed = CaptureStdout([&] { EXPECT_EQ(GetBaudRate(c.rate), c.constant); });
    EXPECT_EQ(printed, "") << c.rate;
  }
}

TEST(GetBaudRate, UnsupportedRatesFallBackToB1200WithANote) {
  // 230400 is a real line speed but not one in the table, so it falls back in the same way as 0 or
  // a negative number.
  for (int rate : {300, 0, -9600, 230400, INT_MIN}) {
    uint32_t constant = 0;
    const std::string printed = CaptureStdout([&] { constant = GetBaudRate(rate); });
    EXPECT_EQ(constant, 9u);
    EXPECT_EQ(printed,
              "BaudRate " + std::to_string(rate) + " is not been suppored, default use 1200.\n");
  }
}

// Here "UCP" gives 4 and "UDP" gives 0, while the type line of a device block takes "UDP" for 4
// and "UCP" for 0. The two mappings cannot stand in for each other.
TEST(StringToPortType, MatchesExactWords) {
  const struct {
    const char *word;
    int code;
  } cases[] = {{"TCP", 3}, {"UCP", 4},  {"RS485", 1}, {"RS422", 2}, {"UDP", 0},
               {"tcp", 0}, {"TCP ", 0}, {"", 0},      {nullptr, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(StringToPortType(c.word), c.code) << (c.word ? c.word : "(null)");
  }
}

// GetParameter is sscanf over the value text: what an application can rely on.
TEST_F(HeadTest, GetParameterParsesTheValueTextLikeSscanf) {
  WriteFile("p.ini", "  \n\tk=12-3+4 trailing words\nnokey\n=7\nname=abcdefghij\n");
  FILE *fp = std::fopen("p.ini", "r");
  ASSERT_NE(fp, nullptr);
  int a = 1, b = 2, c = 3;
  short h = 0;
  char word[256] = "old";
  char cut[5] = "";
  const std::string printed = CaptureStdout([&] {
    EXPECT_EQ(GetParameter(fp, "%d %d %d", &a, &b, &c), fp);
    GetParameter(fp, "%s", word);
    GetParameter(fp, "%hd", &h);
    GetParameter(fp, "%4s", cut);
    GetParameter(fp, "%d", &c);  // end of the stream: empty token
  });
  std::fclose(fp);
  // Leading blank lines are skipped and "trailing words" is dropped with its line. In "12-3+4"
  // each sign starts a new number, giving 12, -3 and 4.
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -3);
  EXPECT_EQ(c, 4);
  // "nokey" has no "=", so its value text is empty and the target is left as it was. A line with
  // nothing before the "=", like "=7", does give its value.
  EXPECT_STREQ(word, "old");
  EXPECT_EQ(h, 7);
  EXPECT_STREQ(cut, "abcd");
  EXPECT_EQ(printed,
            "buf = k=12-3+4\nPos_str = 12-3+4\nbuf = nokey\nPos_str = \nbuf = =7\nPos_str = 7\n"
            "buf = name=abcdefghij\nPos_str = abcdefghij\nbuf = \nPos_str = \n");
  EXPECT_EQ(GetParameter(nullptr, "%d", &a), nullptr);
}

struct FailureCase {
  const char *name;
  std::string content;
};

// Each of these fails the load with result 1; nothing of the arrays or sysNdNum changes.
TEST_F(HeadTest, ReaderFailures) {
  const std::string head = Head();
  const std::string station = head.substr(0, head.find(kSerialHeader));
  std::string shortStation = station;
  shortStation.erase(shortStation.find("hasGps="));
  // The station section has exactly eight lines. With seven, the serial header is used up as the
  // eighth and is then missing; with nine, the extra line stands where that header must be. A
  // comment, skipped between device blocks, is not accepted ahead of the station header.
  const FailureCase cases[] = {
      {"empty file", ""},
      {"only white space", " \n\t\n"},
      {"byte-order mark", "\xEF\xBB\xBF" + head},
      {"leading comment", "# station\n" + head},
      {"header without [", head.substr(1)},
      {"serial header missing", station + "[serial]\n"},
      {"seven station lines", shortStation + head.substr(head.find(kSerialHeader))},
      {"nine station lines", station + "extra=1\n" + head.substr(head.find(kSerialHeader))},
      {"ends inside the station section", station.substr(0, station.find("addr="))},
  };
  for (const FailureCase &c : cases) {
    // 42 is a value no load here would produce, so finding it afterwards shows that sysNdNum was
    // not written, not even with 0.
    sysNdNum = 42;
    EXPECT_EQ(Load(c.content), 1) << c.name;
    EXPECT_EQ(sysNdNum, 42) << c.name;
    EXPECT_EQ(yc_val, nullptr) << c.name;
    EXPECT_EQ(dd_val, nullptr) << c.name;
  }
  EXPECT_EQ(ParseConfigFile("no-such-file.ini"), 1);
  EXPECT_EQ(ParseConfigFile(nullptr), 1);
}

}  // namespace
}  // namespace loadertest
