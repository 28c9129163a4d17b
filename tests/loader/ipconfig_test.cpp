// SPDX-License-Identifier: MIT
// SetIpConfig, against recording stand-ins for ifconfig and route: the real tools are never
// on the search path of these tests.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "loader_fixture.h"

namespace loadertest {
namespace {

class IpConfigTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    const char *path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    ASSERT_EQ(mkdir("bin", 0755), 0);
    ASSERT_EQ(setenv("PATH", (dir_ + "/bin").c_str(), 1), 0);
    std::strcpy(nd_.localIP, "192.168.1.100");
    std::strcpy(nd_.localmaskIP, "255.255.255.0");
    std::strcpy(nd_.devIP, "192.168.2.100");
    std::strcpy(nd_.devmaskIP, "255.255.0.0");
    std::strcpy(nd_.getwayIP, "192.168.1.1");
  }

  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    LoaderTest::TearDown();
  }

  // A stand-in that appends its name and each argument on a line of its own to calls.log.
  void StandIn(const std::string &tool, int status = 0) {
    const std::string file = "bin/" + tool;
    WriteFile(file, "#!/bin/sh\n{ echo \"" + tool +
                        "\"; for a in \"$@\"; do echo \"[$a]\"; done; } >> " + dir_ +
                        "/calls.log\nexit " + std::to_string(status) + "\n");
    ASSERT_EQ(chmod(file.c_str(), 0755), 0);
  }

  SubNdRec nd_{};
  std::string savedPath_;
};

TEST_F(IpConfigTest, RunsIfconfigTwiceThenRouteWithOneArgumentPerValue) {
  StandIn("ifconfig", 1);  // a failing tool does not stop the next
  StandIn("route");
  SetIpConfig(&nd_, "eth0", "eth 1");
  EXPECT_EQ(ReadFile("calls.log"),
            "ifconfig\n[eth0]\n[192.168.1.100]\n[netmask]\n[255.255.255.0]\n"
            "ifconfig\n[eth 1]\n[192.168.2.100]\n[netmask]\n[255.255.0.0]\n"
            "route\n[add]\n[default]\n[gw]\n[192.168.1.1]\n");
}

TEST_F(IpConfigTest, MissingToolDoesNotStopTheOthers) {
  StandIn("route");
  SetIpConfig(&nd_, "eth0", "eth1");
  EXPECT_EQ(ReadFile("calls.log"), "route\n[add]\n[default]\n[gw]\n[192.168.1.1]\n");
}

TEST_F(IpConfigTest, AddressesThatAreNotDottedIpv4NeverReachATool) {
  StandIn("ifconfig");
  StandIn("route");
  std::strcpy(nd_.localIP, "down");
  std::strcpy(nd_.devmaskIP, "-a");
  std::memset(nd_.getwayIP, '1', sizeof nd_.getwayIP);  // no terminating NUL
  SetIpConfig(&nd_, "eth0", "eth1");
  EXPECT_EQ(ReadFile("calls.log"), "");

  std::strcpy(nd_.localIP, "10.0.0.2");
  std::strcpy(nd_.getwayIP, "10.0.0.1; reboot");
  SetIpConfig(&nd_, "eth0", "eth1");
  EXPECT_EQ(ReadFile("calls.log"), "ifconfig\n[eth0]\n[10.0.0.2]\n[netmask]\n[255.255.255.0]\n");
}

TEST_F(IpConfigTest, NullArgumentsDoNothing) {
  StandIn("ifconfig");
  StandIn("route");
  SetIpConfig(nullptr, "eth0", "eth1");
  SetIpConfig(&nd_, nullptr, "eth1");
  SetIpConfig(&nd_, "eth0", nullptr);
  EXPECT_EQ(ReadFile("calls.log"), "");
}

}  // namespace
}  // namespace loadertest
