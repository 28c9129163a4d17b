// SPDX-License-Identifier: MIT
// File positions a program gives the board that no file has: pread and pwrite before the
// start, seeks past the largest position. The kernel refuses both with EINVAL before any
// driver sees them; the board once read before its attribute's page and overflowed a position.
// The 64-bit calls, so that a 32-bit build asks the same.
#include <climits>
#include <cstdint>

#include "board_fixture.hpp"

namespace boardsim::testing {
namespace {

using Positions = ExportedLine;

const char *const files[] = {"/sys/class/gpio/gpio203/value", "/etc/hostname"};

TEST_F(Positions, ReadsAndWritesBeforeTheStartAreRefused) {
  for (const char *path : files) {
    SCOPED_TRACE(path);
    int fd = ::open(path, O_RDWR);
    ASSERT_GE(fd, 0);
    char buf[16];
    for (off64_t offset : {off64_t(-1), off64_t(-4096), off64_t(INT64_MIN)}) {
      errno = 0;
      EXPECT_EQ(::pread64(fd, buf, sizeof buf, offset), -1);
      EXPECT_EQ(errno, EINVAL);
      errno = 0;
      EXPECT_EQ(::pwrite64(fd, "1", 1, offset), -1);
      EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(::pread64(fd, buf, sizeof buf, 0), ssize_t(std::string(show(path)).size()));
    ::close(fd);
  }
  EXPECT_EQ(show("/sys/class/gpio/gpio203/value"), "0\n");
}

TEST_F(Positions, SeeksPastTheLargestPositionAreRefused) {
  for (const char *path : files) {
    SCOPED_TRACE(path);
    int fd = ::open(path, O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::lseek64(fd, INT64_MAX, SEEK_SET), INT64_MAX);
    errno = 0;
    EXPECT_EQ(::lseek64(fd, 1, SEEK_CUR), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(::lseek64(fd, 0, SEEK_CUR), INT64_MAX);  // the position stays
    EXPECT_EQ(::lseek64(fd, -INT64_MAX, SEEK_CUR), 0);
    ::close(fd);
  }
  int fd = ::open("/etc/hostname", O_RDONLY);
  errno = 0;
  EXPECT_EQ(::lseek64(fd, INT64_MAX, SEEK_END), -1);
  EXPECT_EQ(errno, EINVAL);
  ::close(fd);
}

}  // namespace
}  // namespace boardsim::testing
