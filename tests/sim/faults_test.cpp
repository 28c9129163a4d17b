// SPDX-License-Identifier: MIT
// Faults a test injects: a file that vanishes, an I/O error on the next read or write, a
// refused open, a short write, a read that gives other bytes.
#include "board_fixture.hpp"

namespace boardsim::testing {
namespace {

using Faults = ExportedLine;

const std::string value = "/sys/class/gpio/gpio203/value";

TEST_F(Faults, InjectedFaultsHitTheNextCallsOnly) {
  board.fail_next_read(value);
  EXPECT_EQ(show(value), "EIO");
  EXPECT_EQ(show(value), "0\n");

  ASSERT_EQ(store("/sys/class/gpio/gpio203/direction", "out"), 0);
  board.fail_next_write(value, EIO, 2);
  EXPECT_EQ(store(value, "1"), EIO);
  EXPECT_EQ(store(value, "1"), EIO);
  EXPECT_EQ(store(value, "1"), 0);

  board.refuse_open("/sys/class/gpio/export", EACCES);
  EXPECT_EQ(store("/sys/class/gpio/export", "200"), EACCES);
  EXPECT_EQ(store("/sys/class/gpio/export", "200"), 0);
  EXPECT_TRUE(board.saw({read_from(value).fails(EIO), wrote(value, "1").fails(EIO),
                         opened("/sys/class/gpio/export").fails(EACCES)}));
}

TEST_F(Faults, ShortWriteStoresThePrefix) {
  board.short_write("/sys/class/gpio/gpio203/direction", 2);
  int fd = open("/sys/class/gpio/gpio203/direction", O_WRONLY);
  EXPECT_EQ(write(fd, "in\n", 3), 2);
  close(fd);
  EXPECT_TRUE(board.saw({opened("/sys/class/gpio/gpio203/direction").with_flags("O_WRONLY"),
                         wrote("/sys/class/gpio/gpio203/direction", "in\n").returns(2)}));
}

TEST_F(Faults, ReadGivesWhatTheTestAsks) {
  board.next_read_gives(value, "garbled", 2);
  EXPECT_EQ(show(value), "garbled");
  int fd = open(value.c_str(), O_RDONLY);
  char c;
  EXPECT_EQ(read(fd, &c, 1), 1);  // no more than asked for
  EXPECT_EQ(c, 'g');
  close(fd);
  EXPECT_EQ(show(value), "0\n");
}

TEST_F(Faults, VanishedFileIsGoneForOpenFilesToo) {
  int fd = open(value.c_str(), O_RDONLY);
  board.vanish(value);
  char buf[4];
  EXPECT_EQ(read(fd, buf, sizeof buf), -1);
  EXPECT_EQ(errno, ENODEV);
  close(fd);
  EXPECT_EQ(show(value), "ENOENT");
  board.vanish("/etc/hostname");
  EXPECT_EQ(show("/etc/hostname"), "ENOENT");
}

}  // namespace
}  // namespace boardsim::testing
