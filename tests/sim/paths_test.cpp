// SPDX-License-Identifier: MIT
// Which paths reach the board: the platform paths only, never falling through to the host,
// relative ones and those behind directory descriptors included, with the backing directory
// kept out of every name handed back.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>

#include "board_fixture.hpp"

namespace boardsim::testing {
namespace {

using Paths = ExportedLine;

TEST_F(Paths, PlatformPathsTheBoardLacksFailWithoutReachingTheHost) {
  // The host has these; the board does not.
  for (const char *path : {"/sys/kernel", "/sys/class/net", "/dev/ttyS0", "/dev/watchdog1",
                           "/sys/class/gpio/gpio132/value", "/dev/vda"}) {
    SCOPED_TRACE(path);
    struct stat st;
    EXPECT_EQ(stat(path, &st), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(show(path), "ENOENT");
  }
  EXPECT_EQ(opendir("/sys/bus"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// Device numbers 1:3 are Linux's /dev/null, which shows that the host's own device answered.
TEST_F(Paths, HostTerminalsAndPseudoDevicesPassThrough) {
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_EQ(major(st.st_rdev), 1u);
  EXPECT_EQ(minor(st.st_rdev), 3u);
  EXPECT_EQ(store("/dev/null", "gone"), 0);
  // /dev/zero has no end, so show has to stop after a bounded read, here 4096 bytes.
  EXPECT_EQ(show("/dev/zero"), std::string(4096, '\0'));
  // The slave can be opened only after grantpt and unlockpt. Both ends lie under /dev, so this
  // covers names that a program gets from the C library.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0) << strerror(errno);
  close(slave);
  close(master);
  // Calls that pass through leave no event on the board.
  EXPECT_TRUE(board.events().on("/dev/null").empty());
}

TEST_F(Paths, RelativePathsAndDirectoryDescriptorsLeadIntoTheBoard) {
  // The working directory belongs to the whole process, so it is saved here and restored before
  // later steps and tests run.
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir("/sys/class/gpio"), 0);
  char here[PATH_MAX];
  EXPECT_STREQ(getcwd(here, sizeof here), "/sys/class/gpio");
  EXPECT_EQ(show("gpio203/value"), "0\n");
  EXPECT_EQ(show("../gpio/./gpio203/direction"), "in\n");
  ASSERT_EQ(chdir(cwd), 0);

  int dir = open("/sys/class/gpio", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  int fd = openat(dir, "gpio203/value", O_RDONLY);
  EXPECT_GE(fd, 0);
  close(fd);
  char link[PATH_MAX];
  ssize_t n = readlink(("/proc/self/fd/" + std::to_string(dir)).c_str(), link, sizeof link);
  ASSERT_GT(n, 0);
  // readlink writes no terminating zero, so the string is built from the returned length.
  EXPECT_EQ(std::string(link, size_t(n)), "/sys/class/gpio");
  close(dir);
  // The board logs absolute, normalised paths, although the program gave relative ones. The third
  // entry is the openat through dir.
  EXPECT_TRUE(board.saw({opened("/sys/class/gpio/gpio203/value"),
                         opened("/sys/class/gpio/gpio203/direction"),
                         opened("/sys/class/gpio/gpio203/value")}));
  EXPECT_EQ(show("//sys/./class/../class/gpio/gpio203/value"), "0\n");
}

TEST_F(Paths, ChangesToTheTreeAreRefused) {
  EXPECT_EQ(unlink("/sys/class/gpio/export"), -1);
  EXPECT_EQ(errno, EROFS);
  EXPECT_EQ(mkdir("/dev/extra", 0755), -1);
  EXPECT_EQ(errno, EROFS);
  EXPECT_EQ(rename("/dev/watchdog", "/dev/watchdog9"), -1);
  EXPECT_EQ(errno, EROFS);
  EXPECT_EQ(show("/sys/class/gpio/gpio203/value"), "0\n");
}

// The size follows the new name: "pelk" and its newline make 5 bytes.
TEST_F(Paths, HostNameIsAPlainFile) {
  EXPECT_EQ(show("/etc/hostname"), "qzlib\n");
  board.set_hostname("pelk");
  struct stat st;
  ASSERT_EQ(stat("/etc/hostname", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 5);
  EXPECT_EQ(show("/etc/hostname"), "pelk\n");
}

TEST(NoBoard, PlatformPathsFailAndDescriptorsOfAGoneBoardFail) {
  int fd;
  {
    // The inner block destroys the board while fd stays open. The write then fails with EIO, not
    // EBADF, because the program still holds the descriptor; a new open finds no path at all.
    TestBoard board("qzlib");
    fd = open("/sys/class/gpio/export", O_WRONLY);
    ASSERT_GE(fd, 0);
  }
  EXPECT_EQ(write(fd, "203", 3), -1);
  EXPECT_EQ(errno, EIO);
  close(fd);
  EXPECT_EQ(show("/sys/class/gpio/export"), "ENOENT");
  struct stat st;
  EXPECT_EQ(stat("/dev/watchdog", &st), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace boardsim::testing
