// SPDX-License-Identifier: MIT
// rtucfg's command line: usage errors, help and version, the example unit, and the files' GBK
// text as the terminal gets it.
#include <filesystem>

#include "rtucfg_fixture.h"

namespace rtucfgtest {
namespace {

using CommandLineTest = RtucfgTest;

// Runs rtucfg with whole command lines and checks its exit status, standard output and standard
// error. The expected statuses are 2 for wrong usage, 1 for an error found in a file and 0
// otherwise. Tests that need input write or copy it to the working directory before the run. The
// last two cover text encoding: GBK bytes with --raw, UTF-8 without it.
TEST_F(CommandLineTest, UsageErrorsExitWithTwo) {
  // With the file in place, diff fails for want of a second operand, not of its file.
  WriteFile("equipment.ini", Head());
  const std::vector<std::vector<std::string>> usages = {
      {},
      {"frobnicate"},
      {"check", "--bogus"},
      {"check", "a.ini", "b.ini"},
      {"dump", "--json", "--raw"},
      {"diff", "equipment.ini"},
  };
  for (const std::vector<std::string> &args : usages) {
    const Result r = Rtucfg(args);
    std::string line;
    for (const std::string &arg : args) line += " " + arg;
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_EQ(r.out, "") << line;
    // The wording is left free; some message is enough.
    EXPECT_NE(r.err, "") << line;
  }
}

TEST_F(CommandLineTest, HelpAndVersionOnStandardOutput) {
  Result r = Rtucfg({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("check"), std::string::npos);
  EXPECT_NE(r.out.find("dump"), std::string::npos);
  EXPECT_NE(r.out.find("diff"), std::string::npos);
  EXPECT_EQ(r.err, "");

  r = Rtucfg({"check", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--werror"), std::string::npos);

  r = Rtucfg({"--version"});
  EXPECT_EQ(r.status, 0);
  // The macro has to be a string literal, as it is joined to its neighbours at compile time.
  EXPECT_EQ(r.out, "rtucfg " RTUCFG_VERSION "\n");
}

TEST_F(CommandLineTest, ExampleUnitIsClean) {
  for (const char *name : {"equipment.ini", "ycdlt.ini", "ykprms.ini"}) {
    // The examples are copied under their plain names because side tables are looked for in the
    // working directory.
    std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/" + name, name);
  }
  // The second run adds --werror, so even one warning would change the status.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"check"}, {"check", "--werror", "equipment.ini"}}) {
    const Result r = Rtucfg(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// A type word in GBK, which the port-type warning quotes.
const std::string kMeterGbk = "\xB5\xE7\xB1\xED";  // 电表
// The same two characters as kMeterGbk. The comparison needs this source compiled as UTF-8.
const std::string kMeterUtf8 = "电表";

// The control byte 1B comes out as the four characters \x1B even with --raw, while the GBK bytes
// pass unchanged.
TEST_F(CommandLineTest, RawPrintsTheGbkBytes) {
  WriteFile(
      "equipment.ini",
      Head() + Block({.type = kMeterGbk + "\x1B", .protocol = "1", .protocolLines = {"m=1"}}));
  const Result r = Rtucfg({"check", "--raw"});
  EXPECT_EQ(r.out, "equipment.ini:22: warning: '" + kMeterGbk +
                       "\\x1B' is not a port type the loader knows (TCP, UDP, RS485, RS422): "
                       "port 1 gets type 0 (other)\n");
  EXPECT_EQ(r.status, 0);
}

// Needs the C library's GBK converter, which the cross sysroots under qemu-user do not carry.
TEST_F(CommandLineTest, TerminalGetsUtf8) {
  WriteFile("equipment.ini",
            Head() + Block({.type = kMeterGbk, .protocol = "1", .protocolLines = {"m=1"}}) +
                "protocol=3\n" + Block(Meter("2")));
  const std::string expected =
      "equipment.ini:22: warning: '" + kMeterUtf8 +
      "' is not a port type the loader knows (TCP, UDP, RS485, RS422): port 1 gets type 0 "
      "(other)\n"
      "equipment.ini:28: error: the device part ends here: the loader reads 'protocol=3' where "
      "a device header [设备参数] should be and ignores the rest of the file, 1 device block "
      "with it\n";
  // The output is UTF-8 even under the plain C locale.
  for (const char *locale : {"LC_ALL=C", "LC_ALL=C.UTF-8", "LANG=C.UTF-8"}) {
    const Result r = Rtucfg({"check"}, {locale});
    EXPECT_EQ(r.out, expected) << locale;
    EXPECT_EQ(r.status, 1) << locale;
  }
}

}  // namespace
}  // namespace rtucfgtest
