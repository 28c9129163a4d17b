#include <fcntl.h>
#include <unistd.h>

#include "boardsim.hpp"

using namespace boardsim;

TEST(Gpio, ExportCreatesTheLine) {
  TestBoard board("qzlib");
  int fd = open("/sys/class/gpio/export", O_WRONLY);
  ASSERT_GE(fd, 0) << strerror(errno);
  EXPECT_EQ(write(fd, "203", 3), 3);
  close(fd);
  fd = open("/sys/class/gpio/gpio203/value", O_RDONLY);
  ASSERT_GE(fd, 0) << strerror(errno);
  char buf[8] = {};
  EXPECT_EQ(read(fd, buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "0\n");
  close(fd);
  EXPECT_TRUE(board.saw({wrote("/sys/class/gpio/export", "203"), opened("/sys/class/gpio/gpio203/value")}));
}
