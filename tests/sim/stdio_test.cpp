// SPDX-License-Identifier: MIT
// stdio on board objects: fopen streams whose errors stay synchronous, fileno usable for
// ioctl, fdopen over a handed-out descriptor, freopen keeping the caller's FILE.
#include <linux/watchdog.h>
#include <stdio.h>
#include <sys/ioctl.h>

#include "board_fixture.hpp"

namespace boardsim::testing {
namespace {

using Stdio = ExportedLine;

// Each check after fclose depends on stdio buffering: writes to the stream wait in memory, so the
// board sees a store, and can refuse it, when the buffer is flushed.
TEST_F(Stdio, FopenStreamsStoreAtFlushAndReportRefusals) {
  FILE *f = fopen("/sys/class/gpio/gpio203/direction", "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "o");
  // Two prints must reach the board as the single write "out"; sent separately, "o" would be a
  // store of its own.
  fprintf(f, "ut");
  EXPECT_EQ(fclose(f), 0);
  EXPECT_EQ(board.line(203).output, true);
  EXPECT_TRUE(board.saw({wrote("/sys/class/gpio/gpio203/direction", "out")}));

  f = fopen("/sys/class/gpio/export", "w");
  ASSERT_NE(f, nullptr);
  fputs("203", f);
  errno = 0;
  EXPECT_EQ(fclose(f), EOF);
  EXPECT_EQ(errno, EBUSY);

  f = fopen("/sys/class/gpio/gpio203/value", "r");
  ASSERT_NE(f, nullptr);
  int v = -1;
  EXPECT_EQ(fscanf(f, "%d", &v), 1);
  EXPECT_EQ(v, 0);
  fclose(f);
  EXPECT_EQ(fopen("/sys/class/gpio/gpio999/value", "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(Stdio, FilenoOfAFopenedDeviceTakesIoctls) {
  FILE *f = fopen("/dev/watchdog", "r+");
  ASSERT_NE(f, nullptr);
  int timeout = 20;
  ASSERT_EQ(ioctl(fileno(f), WDIOC_SETTIMEOUT, &timeout), 0);
  EXPECT_EQ(board.watchdog().state().timeout, 20u);
  // The 'V' sits in the buffer until fclose flushes it ahead of the close, which is how the
  // watchdog ends up stopped.
  fputc('V', f);
  fclose(f);
  EXPECT_FALSE(board.watchdog().state().running);
}

TEST_F(Stdio, FdopenOverAHandedOutDescriptor) {
  int fd = open("/sys/class/gpio/gpio203/direction", O_WRONLY);
  FILE *f = fdopen(fd, "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fileno(f), fd);
  fputs("high", f);
  // Also closes fd, which belongs to the stream since fdopen, so there is no separate close.
  EXPECT_EQ(fclose(f), 0);
  EXPECT_EQ(board.line(203).level, 1);
}

TEST_F(Stdio, FreopenKeepsTheStream) {
  FILE *f = fopen("/dev/null", "r");
  ASSERT_NE(f, nullptr);
  FILE *g = freopen("/etc/hostname", "r", f);
  EXPECT_EQ(g, f);
  char line[32] = {};
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "qzlib\n");
  fclose(f);

  f = fopen("/dev/null", "w");
  // The stream moves from a host file to a board file, the reverse of what a fresh fopen covers,
  // while the caller's pointer stays valid.
  ASSERT_EQ(freopen("/sys/class/gpio/gpio203/direction", "w", f), f);
  fputs("out", f);
  fclose(f);
  EXPECT_TRUE(board.saw({wrote("/sys/class/gpio/gpio203/direction", "out")}));
  EXPECT_TRUE(board.line(203).output);
}

}  // namespace
}  // namespace boardsim::testing
