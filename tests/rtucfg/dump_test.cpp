// SPDX-License-Identifier: MIT
// rtucfg dump: the example unit's JSON against its schema and against the tables the loader
// itself fills from the same files, and the text form of a small unit.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

#include "rtucfg_fixture.h"
#include "tables_snapshot.h"

namespace rtucfgtest {
namespace {

using nlohmann::json;

// Checks rtucfg dump in its JSON and its text form. The main test runs the program on the example
// unit, then has the loader fill its tables in this process from the same equipment.ini, and
// compares the parsed JSON with a snapshot of them, field by field. The other tests validate the
// JSON with a Python schema checker, compare the text of a small unit character by character, and
// check the errors of a unit that does not load. CopyExample must come before the program and the
// loader run, since the files are read from the working directory.
class DumpTest : public RtucfgTest {
 protected:
  void CopyExample() {
    for (const char *name : {"equipment.ini", "ycdlt.ini", "ykprms.ini"}) {
      std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/" + name, name);
    }
  }
};

// Reads the field up to its NUL, so bytes behind the terminator take no part in the comparison
// with the JSON string.
std::string Text(const char *field) { return field; }

TEST_F(DumpTest, ExampleJsonHoldsTheTablesTheLoaderFills) {
  CopyExample();
  const Result r = Rtucfg({"dump", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = json::parse(r.out);

  // The program ran as a separate process, so the tables of this one still have to be filled;
  // SaveTables then copies them as Load left them.
  Load(ReadFile("equipment.ini"));
  auto t = std::make_unique<TablesSnapshot>();
  SaveTables(*t);
  // An empty device table would let the device loop below pass without comparing anything.
  ASSERT_GT(t->sysNdNum, 0);

  // Each record's numbers beside the table fields they come from.
  using Fields = std::vector<std::pair<const char *, long long>>;
  // Integers of different widths widen to long long and compare with the JSON number by value. A
  // JSON true or a quoted number is not equal to an integer, so this pins the JSON type as well.
  auto expectFields = [](const json &record, const Fields &fields, const std::string &what) {
    for (const auto &[name, value] : fields) {
      EXPECT_EQ(record[name], value) << what << " " << name;
    }
  };
  const json &st = j["station"];
  expectFields(st,
               {{"addr", t->subNd.addr},
                {"isPRMS", t->isPRMS},
                {"hasGps", t->hasGps},
                {"YC_OFFSET_101", t->YC_OFFSET_101},
                {"DD_OFFSET_101", t->DD_OFFSET_101}},
               "station");
  EXPECT_EQ(st["localIP"], Text(t->subNd.localIP));
  EXPECT_EQ(st["localmaskIP"], Text(t->subNd.localmaskIP));
  EXPECT_EQ(st["devIP"], Text(t->subNd.devIP));
  EXPECT_EQ(st["devmaskIP"], Text(t->subNd.devmaskIP));
  EXPECT_EQ(st["getwayIP"], Text(t->subNd.getwayIP));

  ASSERT_EQ(j["ports"].size(), static_cast<std::size_t>(RTU_SIO_NUM));
  // Ports count from 1 and the table from 0: the record for port 3 is siopro[2].
  for (int i = 0; i < RTU_SIO_NUM; ++i) {
    const json &p = j["ports"][i];
    const SioProRec &s = t->siopro[i];
    expectFields(p,
                 {{"port", i + 1},
                  {"bault", s.bault},
                  {"stBit", s.stBit},
                  {"dtBit", s.dtBit},
                  {"parBit", s.parBit},
                  {"interval_Time", s.interval_Time},
                  {"portType", s.portType},
                  {"devCnt", s.devCnt}},
                 "port " + std::to_string(i + 1));
    // Takes the first devCnt entries of devList; with devCnt 0 the expected value is the empty
    // array.
    EXPECT_EQ(p["devList"], json(std::vector<int>(s.devList, s.devList + s.devCnt))) << i;
  }
  // The loop compares bault but not the rate, so the rate of one port is pinned here; index 2 is
  // port 3.
  EXPECT_EQ(j["ports"][2]["rate"], 19200);

  // ASSERT, not EXPECT: a shorter array must stop the test before the loop reads past its end.
  ASSERT_EQ(j["devices"].size(), t->sysNdNum);
  for (int i = 0; i < t->sysNdNum; ++i) {
    const json &d = j["devices"][i];
    const IdeNdRec &n = t->ideNd[i];
    const ProtoPara &q = n.protoPara;
    const std::string what = "device " + std::to_string(i);
    // A device has the same index in the table and in the JSON array; portIdx counts from 0, so
    // the port is portIdx + 1.
    expectFields(d,
                 {{"index", i},
                  {"port", n.portIdx + 1},
                  {"addr", n.addr},
                  {"protocol", n.protocol},
                  {"chanIdx", n.chanIdx},
                  {"ndId", n.ndId},
                  {"ycCnt", n.ycCnt},
                  {"ycAux", n.ycAux},
                  {"yxCnt", n.yxCnt},
                  {"yxAux", n.yxAux},
                  {"ddCnt", n.ddCnt},
                  {"ddAux", n.ddAux}},
                 what);
    expectFields(d["protoPara"],
                 {{"parA1", q.parA1}, {"parA2", q.parA2},   {"parA3", q.parA3}, {"parA4", q.parA4},
                  {"parA5", q.parA5}, {"parA6", q.parA6},   {"parA7", q.parA7}, {"parA8", q.parA8},
                  {"parB1", q.parB1}, {"parB2", q.parB2},   {"parB3", q.parB3}, {"parB4", q.parB4},
                  {"parB5", q.parB5}, {"parB6", q.parB6},   {"parB7", q.parB7}, {"parB8", q.parB8},
                  {"parB9", q.parB9}, {"parB10", q.parB10}, {"parC1", q.parC1}, {"parC2", q.parC2},
                  {"parC3", q.parC3}, {"parC4", q.parC4},   {"parD3", q.parD3}},
                 what);
  }
  // The example's first device sits at line 21, after the head part and a comment.
  EXPECT_EQ(j["devices"][0]["line"], 21);

  // Counts the used slots met so far and so gives the place in the JSON array, while i is the slot
  // in Conn_net. If slots 0 and 3 were used, JSON entry 1 would have to carry index 3.
  std::size_t connections = 0;
  for (int i = 0; i < RTU_DEV_MAX; ++i) {
    if (t->Conn_net[i].used != 1) {
      continue;
    }
    ASSERT_LT(connections, j["connections"].size());
    const json &c = j["connections"][connections++];
    EXPECT_EQ(c["index"], i);
    EXPECT_EQ(c["devIdx"], t->Conn_net[i].devIdx);
    EXPECT_EQ(c["portType"], t->Conn_net[i].portType);
  }
  // The loop has matched an entry to each used slot, so equal counts mean that the JSON holds no
  // extra ones.
  EXPECT_EQ(j["connections"].size(), connections);
  EXPECT_GT(connections, 0u);

  expectFields(j["totals"],
               {{"sysNdNum", t->sysNdNum},
                {"ycnum", t->ycnum},
                {"yxnum", t->yxnum},
                {"ddnum", t->ddnum},
                {"yknum", t->yknum}},
               "totals");

  // Every point a row of ycdlt.ini set, with what the loader stored for it.
  const json &yc = j["ycdlt"];
  EXPECT_EQ(yc["read"], true);
  EXPECT_EQ(yc["ycdltVer"], t->ycdltVer);
  // Collected in the order the dump lists them, so the comparison after the loop checks the order
  // too, and that points without a row are left out.
  std::vector<int> points;
  for (const json &p : yc["points"]) {
    const int i = p["index"];
    points.push_back(i);
    // Stops the test before a point beyond ycnum is used as an index into the tables.
    ASSERT_LT(i, t->ycnum);
    // The JSON number is parsed as a double, while the table holds a float: 0.1 as a double
    // differs from 0.1f, and narrowing it first makes the two equal.
    EXPECT_EQ(static_cast<float>(p["threshold"].get<double>()), t->yc_dlt[i]) << i;
    EXPECT_EQ(static_cast<float>(p["coef"].get<double>()), t->yc_val[i].coef) << i;
    const YcVal &v = t->yc_val[i];
    expectFields(
        p,
        {{"ycPar1", v.ycPar1}, {"ycPar2", v.ycPar2}, {"par2Set", v.par2Set}, {"ycPar3", v.ycPar3}},
        "point " + std::to_string(i));
  }
  EXPECT_EQ(points, (std::vector<int>{0, 1, 2, 24, 25, 48, 49, 50, 80, 81, 96}));

  const json &yk = j["ykprms"];
  EXPECT_EQ(yk["read"], true);
  ASSERT_EQ(yk["entries"].size(), static_cast<std::size_t>(t->yknum));
  // Unlike the points of ycdlt, the entries cover the whole table, so the place in the array, the
  // index and the table slot agree.
  for (int i = 0; i < t->yknum; ++i) {
    const YkInfPrms &e = t->ykinf_PRMS[i];
    expectFields(yk["entries"][i],
                 {{"index", i}, {"ykAddr", e.ykAddr}, {"ykPar1", e.ykPar1}, {"ykPar2", e.ykPar2}},
                 "entry " + std::to_string(i));
  }
}

TEST_F(DumpTest, ExampleJsonFollowsTheSchema) {
  CopyExample();
  const Result r = Rtucfg({"dump", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The checker opens the dump by name, so it has to be a file first.
  WriteFile("dump.json", r.out);
  // Debian's python3-jsonschema, which belongs to /usr/bin/python3; it runs natively.
  const char *check =
      "import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "jsonschema.Draft202012Validator.check_schema(schema)\n"
      "jsonschema.Draft202012Validator(schema).validate(json.load(open(sys.argv[2])))\n";
  // After -c and the script, Python sees the schema as sys.argv[1] and the dump as sys.argv[2].
  // posix_spawn does not search PATH, hence the full path, and it needs the closing nullptr.
  std::vector<const char *> argv = {"/usr/bin/python3", "-c",        check,
                                    RTUCFG_SCHEMA,      "dump.json", nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char **>(argv.data()), environ),
            0);
  int status = 0;
  waitpid(pid, &status, 0);
  // A failed validation raises an exception and Python exits with 1; WIFEXITED also rules out a
  // checker ended by a signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the dump does not validate";
}

// Port 2 is given a rate alone, 300, so its other settings show as 0. 3+1 becomes yxCnt 3 and
// yxAux 1, of which yxnum counts the 3, and m=1+3 becomes parA1 1 and parA2 3. The TCP device on
// port 9 shows no rate and takes the first connection, whose devIdx 1 is its index among the
// devices.
TEST_F(DumpTest, TextOfASmallUnit) {
  Station station;
  station.isPRMS = "1";
  WriteFile("equipment.ini", Head(station, {"9600+1+8+0+1000", "300"}) +
                                 Block({.port = "2",
                                        .addr = "7",
                                        .yc = "2",
                                        .yx = "3+1",
                                        .protocol = "1",
                                        .protocolLines = {"m=1+3"}}) +
                                 Block({.port = "9",
                                        .addr = "1",
                                        .type = "TCP",
                                        .protocol = "4",
                                        .protocolLines = {"net=1"}}));
  // The row holds index, threshold, coef, ycPar1, ycPar2 and ycPar3; a given ycPar2 turns par2Set
  // to 1. Point 0 has no row and is not listed, although ycnum is 2.
  WriteFile("ycdlt.ini", "[V3]\n1 0.5 0.01 0 1000 5\n");
  // The address is hexadecimal without a prefix: 6001 is printed as 0x6001, followed by ykPar1 2
  // and ykPar2 1.
  WriteFile("ykprms.ini", "1\n6001 2 1\n");
  const Result r = Rtucfg({"dump"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "station\n"
            "  addr           1              isPRMS         1              hasGps  0\n"
            "  localIP        192.168.1.100  localmaskIP    255.255.255.0\n"
            "  devIP          192.168.2.100  devmaskIP      255.255.255.0\n"
            "  getwayIP       192.168.1.1\n"
            "  YC_OFFSET_101  0x4002         DD_OFFSET_101  0x6401\n"
            "ports\n"
            "  port  rate  bault  stBit  dtBit  parBit  interval_Time  portType  devList\n"
            "  1     9600  13     1      8      0       1000           other     -\n"
            "  2     300   9      0      0      0       0              RS485     7\n"
            "  3     9600  13     1      8      0       1000           other     -\n"
            "  4     9600  13     1      8      0       1000           other     -\n"
            "  5     9600  13     1      8      0       1000           other     -\n"
            "  6     9600  13     1      8      0       1000           other     -\n"
            "  7     9600  13     1      8      0       1000           other     -\n"
            "  8     9600  13     1      8      0       1000           other     -\n"
            "  9     -     0      0      0      0       0              TCP       1\n"
            "devices (2)\n"
            "  index  line  port  addr  protocol  chanIdx  ndId  ycCnt  ycAux  yxCnt  yxAux  "
            "ddCnt  ddAux\n"
            "  0      19    2     7     1         0        2     2      0      3      1      "
            "0      0\n"
            "  1      28    9     1     4         0        3     0      0      0      0      "
            "0      0\n"
            "protocol parameters\n"
            "  0  parA 1 3 0 0 0 0 0 0  parB 0 0 0 0 0 0 0 1 0 0  parC 0 0 0 0  parD3 0\n"
            "  1  parA 1 0 0 0 0 0 0 0  parB 0 0 0 0 0 0 0 1 0 0  parC 0 0 0 0  parD3 0\n"
            "connections (1)\n"
            "  Conn_net[0]  devIdx  1  portType  TCP\n"
            "totals\n"
            "  sysNdNum  2  ycnum  2  yxnum  3  ddnum  0  yknum  1\n"
            "ycdlt.ini (read): ycdltVer 3, 1 point set\n"
            "  index  threshold  coef  ycPar1  ycPar2  par2Set  ycPar3\n"
            "  1      0.5        0.01  0       1000    1        5\n"
            "ykprms.ini (read): 1 entry\n"
            "  index  ykAddr  ykPar1  ykPar2\n"
            "  0      0x6001  2       1\n");
}

TEST_F(DumpTest, UnitThatFailsToLoadPrintsItsErrors) {
  WriteFile("equipment.ini", Head() + Block(Meter("0")));
  const Result r = Rtucfg({"dump", "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "equipment.ini:20: error: port 0 is not between 1 and 9: the load fails here\n");
}

}  // namespace
}  // namespace rtucfgtest
