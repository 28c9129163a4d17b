// SPDX-License-Identifier: MIT
// What lets board tests run at all: with no board up, platform paths fail with ENOENT in a
// test process and in its children, the native ones (a shell, which finds the host's
// interposer through $LIB) and those of this build's architecture (under the emulator in a
// cross build), although the host has those paths. ctest runs this before every board test.
#include <stdlib.h>
#include <sys/stat.h>

#include <vector>

#include "board_fixture.hpp"
#include "launch/launch.hpp"
#include "target_program.hpp"

namespace boardsim::testing {
namespace {

// Platform paths that a Linux host has; a real board has the GPIO and watchdog ones too.
const char *const candidates[] = {"/etc/hostname",   "/sys/class",    "/sys/kernel",
                                  "/sys/class/gpio", "/dev/watchdog", "/dev/ttyS0"};

struct HostPath {
  std::string path;
  // The probe that a child reaches it with: open for a file, opendir for a folder (both are
  // raw system calls inside qemu, so only the child's own interposer can hold them off), stat
  // for a device node (opening a real watchdog would start it).
  const char *probe;
};

bool host_test(const char *flag, const char *path) {
  return system(("env -u LD_PRELOAD test " + std::string(flag) + " " + path).c_str()) == 0;
}

// Those the host has, as a process without the interposer sees them.
std::vector<HostPath> host_paths() {
  std::vector<HostPath> found;
  for (const char *path : candidates)
    if (host_test("-f", path))
      found.push_back({path, "open"});
    else if (host_test("-d", path))
      found.push_back({path, "opendir"});
    else if (host_test("-e", path))
      found.push_back({path, "stat"});
  return found;
}

class HostSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    paths = host_paths();
    ASSERT_GE(paths.size(), 2u) << "the host shows neither /etc/hostname nor /sys/class";
  }
  std::vector<HostPath> paths;
};

TEST_F(HostSafety, ThisProcessReachesNoPlatformPath) {
  for (const auto &[path, probe] : paths) {
    SCOPED_TRACE(path);
    struct stat st;
    errno = 0;
    EXPECT_EQ(stat(path.c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    EXPECT_EQ(errno, ENOENT);
  }
}

TEST_F(HostSafety, ChildrenOfEitherArchitectureReachNoPlatformPath) {
  ASSERT_EQ(setenv("LD_PRELOAD", preload_library().c_str(), 1), 0);
  const std::string probe = rtu_testing::target_command(std::string(PROBE_DIR) + "/probe-plain");
  for (const auto &[path, how] : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(command_output("test -e " + path + " && echo reached || echo held off"),
              "held off\n");
    EXPECT_EQ(command_output(probe + " " + how + " " + path), "ENOENT");
  }
  unsetenv("LD_PRELOAD");
}

}  // namespace
}  // namespace boardsim::testing
