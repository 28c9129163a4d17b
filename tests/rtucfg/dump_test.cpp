// SPDX-License-Identifier: MIT
// rtucfg dump: the example unit's JSON against its schema and against the tables the loader
// itself fills from the same files, and the text form of a small unit.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "rtucfg_fixture.h"
#include "tables_snapshot.h"

namespace rtucfgtest {
namespace {

using nlohmann::json;

class DumpTest : public RtucfgTest {
 protected:
  void CopyExample() {
    for (const char *name : {"equipment.ini", "ycdlt.ini", "ykprms.ini"}) {
      std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/" + name, name);
    }
  }
};

std::string Text(const char *field) { return field; }

TEST_F(DumpTest, ExampleJsonHoldsTheTablesTheLoaderFills) {
  CopyExample();
  const Result r = Rtucfg({"dump", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = json::parse(r.out);

  Load(ReadFile("equipment.ini"));
  auto t = std::make_unique<TablesSnapshot>();
  SaveTables(*t);
  ASSERT_GT(t->sysNdNum, 0);

  const json &st = j["station"];
  EXPECT_EQ(st["addr"], t->subNd.addr);
  EXPECT_EQ(st["localIP"], Text(t->subNd.localIP));
  EXPECT_EQ(st["localmaskIP"], Text(t->subNd.localmaskIP));
  EXPECT_EQ(st["devIP"], Text(t->subNd.devIP));
  EXPECT_EQ(st["devmaskIP"], Text(t->subNd.devmaskIP));
  EXPECT_EQ(st["getwayIP"], Text(t->subNd.getwayIP));
  EXPECT_EQ(st["isPRMS"], t->isPRMS);
  EXPECT_EQ(st["hasGps"], t->hasGps);
  EXPECT_EQ(st["YC_OFFSET_101"], t->YC_OFFSET_101);
  EXPECT_EQ(st["DD_OFFSET_101"], t->DD_OFFSET_101);

  ASSERT_EQ(j["ports"].size(), static_cast<std::size_t>(RTU_SIO_NUM));
  for (int i = 0; i < RTU_SIO_NUM; ++i) {
    const json &p = j["ports"][i];
    const SioProRec &s = t->siopro[i];
    EXPECT_EQ(p["port"], i + 1);
    EXPECT_EQ(p["bault"], s.bault) << i;
    EXPECT_EQ(p["stBit"], s.stBit) << i;
    EXPECT_EQ(p["dtBit"], s.dtBit) << i;
    EXPECT_EQ(p["parBit"], s.parBit) << i;
    EXPECT_EQ(p["interval_Time"], s.interval_Time) << i;
    EXPECT_EQ(p["portType"], s.portType) << i;
    EXPECT_EQ(p["devCnt"], s.devCnt) << i;
    EXPECT_EQ(p["devList"], json(std::vector<int>(s.devList, s.devList + s.devCnt))) << i;
  }
  EXPECT_EQ(j["ports"][2]["rate"], 19200);

  ASSERT_EQ(j["devices"].size(), t->sysNdNum);
  for (int i = 0; i < t->sysNdNum; ++i) {
    const json &d = j["devices"][i];
    const IdeNdRec &n = t->ideNd[i];
    EXPECT_EQ(d["index"], i);
    EXPECT_EQ(d["port"], n.portIdx + 1) << i;
    EXPECT_EQ(d["addr"], n.addr) << i;
    EXPECT_EQ(d["protocol"], n.protocol) << i;
    EXPECT_EQ(d["chanIdx"], n.chanIdx) << i;
    EXPECT_EQ(d["ndId"], n.ndId) << i;
    EXPECT_EQ(d["ycCnt"], n.ycCnt) << i;
    EXPECT_EQ(d["ycAux"], n.ycAux) << i;
    EXPECT_EQ(d["yxCnt"], n.yxCnt) << i;
    EXPECT_EQ(d["yxAux"], n.yxAux) << i;
    EXPECT_EQ(d["ddCnt"], n.ddCnt) << i;
    EXPECT_EQ(d["ddAux"], n.ddAux) << i;
    const json &pp = d["protoPara"];
    const ProtoPara &q = n.protoPara;
    const std::vector<long long> fromJson = {
        pp["parA1"], pp["parA2"], pp["parA3"], pp["parA4"], pp["parA5"], pp["parA6"],
        pp["parA7"], pp["parA8"], pp["parB1"], pp["parB2"], pp["parB3"], pp["parB4"],
        pp["parB5"], pp["parB6"], pp["parB7"], pp["parB8"], pp["parB9"], pp["parB10"],
        pp["parC1"], pp["parC2"], pp["parC3"], pp["parC4"], pp["parD3"]};
    const std::vector<long long> fromTables = {
        q.parA1, q.parA2,  q.parA3, q.parA4, q.parA5, q.parA6, q.parA7, q.parA8,
        q.parB1, q.parB2,  q.parB3, q.parB4, q.parB5, q.parB6, q.parB7, q.parB8,
        q.parB9, q.parB10, q.parC1, q.parC2, q.parC3, q.parC4, q.parD3};
    EXPECT_EQ(fromJson, fromTables) << i;
  }
  // The example's first device sits at line 21, after the head part and a comment.
  EXPECT_EQ(j["devices"][0]["line"], 21);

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
  EXPECT_EQ(j["connections"].size(), connections);
  EXPECT_GT(connections, 0u);

  const json &tot = j["totals"];
  EXPECT_EQ(tot["sysNdNum"], t->sysNdNum);
  EXPECT_EQ(tot["ycnum"], t->ycnum);
  EXPECT_EQ(tot["yxnum"], t->yxnum);
  EXPECT_EQ(tot["ddnum"], t->ddnum);
  EXPECT_EQ(tot["yknum"], t->yknum);

  // Every point a row of ycdlt.ini set, with what the loader stored for it.
  const json &yc = j["ycdlt"];
  EXPECT_EQ(yc["read"], true);
  EXPECT_EQ(yc["ycdltVer"], t->ycdltVer);
  std::vector<int> points;
  for (const json &p : yc["points"]) {
    const int i = p["index"];
    points.push_back(i);
    ASSERT_LT(i, t->ycnum);
    EXPECT_EQ(static_cast<float>(p["threshold"].get<double>()), t->yc_dlt[i]) << i;
    EXPECT_EQ(static_cast<float>(p["coef"].get<double>()), t->yc_val[i].coef) << i;
    EXPECT_EQ(p["ycPar1"], t->yc_val[i].ycPar1) << i;
    EXPECT_EQ(p["ycPar2"], t->yc_val[i].ycPar2) << i;
    EXPECT_EQ(p["par2Set"], t->yc_val[i].par2Set) << i;
    EXPECT_EQ(p["ycPar3"], t->yc_val[i].ycPar3) << i;
  }
  EXPECT_EQ(points, (std::vector<int>{0, 1, 2, 24, 25, 48, 49, 50, 80, 81, 96}));

  const json &yk = j["ykprms"];
  EXPECT_EQ(yk["read"], true);
  ASSERT_EQ(yk["entries"].size(), static_cast<std::size_t>(t->yknum));
  for (int i = 0; i < t->yknum; ++i) {
    const json &e = yk["entries"][i];
    EXPECT_EQ(e["index"], i);
    EXPECT_EQ(e["ykAddr"], t->ykinf_PRMS[i].ykAddr) << i;
    EXPECT_EQ(e["ykPar1"], t->ykinf_PRMS[i].ykPar1) << i;
    EXPECT_EQ(e["ykPar2"], t->ykinf_PRMS[i].ykPar2) << i;
  }
}

TEST_F(DumpTest, ExampleJsonFollowsTheSchema) {
  CopyExample();
  const Result r = Rtucfg({"dump", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  WriteFile("dump.json", r.out);
  // Debian's python3-jsonschema, which belongs to /usr/bin/python3; it runs natively.
  const char *check =
      "import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "jsonschema.Draft202012Validator.check_schema(schema)\n"
      "jsonschema.Draft202012Validator(schema).validate(json.load(open(sys.argv[2])))\n";
  std::vector<const char *> argv = {"/usr/bin/python3", "-c",        check,
                                    RTUCFG_SCHEMA,      "dump.json", nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char **>(argv.data()), environ),
            0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the dump does not validate";
}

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
  WriteFile("ycdlt.ini", "[V3]\n1 0.5 0.01 0 1000 5\n");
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
