// SPDX-License-Identifier: MIT
// A seek to a position from the start of a sysfs attribute or a plain file goes ahead of the
// next request without waiting for the board. The position stays the open file's: every copy
// that dup, fork or exec made of the descriptor, in any process, reads from where the last
// seek put it, and the board logs the seek in its place. A seek on a node that is gone still
// fails as the kernel's does.
#include <sys/wait.h>

#include "board_fixture.hpp"

namespace boardsim::testing {
namespace {

const std::string hostname = "/etc/hostname";

std::string read_some(int fd, size_t count = 64) {
  char buf[64];
  ssize_t n = read(fd, buf, std::min(count, sizeof buf));
  return n < 0 ? strerrorname_np(errno) : std::string(buf, size_t(n));
}

// Waits for one byte on a pipe, or sends it.
void wait_for(int fd) {
  char c;
  ASSERT_EQ(read(fd, &c, 1), 1);
}
void signal_to(int fd) { ASSERT_EQ(write(fd, "!", 1), 1); }

class SeekAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    board.set_hostname("abcdefghij");
    fd = open(hostname.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override { close(fd); }
  TestBoard board{"qzlib"};
  int fd = -1;
};

TEST_F(SeekAhead, CopiesInThisProcessShareThePosition) {
  EXPECT_EQ(lseek(fd, 3, SEEK_SET), 3);
  EXPECT_EQ(read_some(fd, 2), "de");
  int copy = dup(fd);
  ASSERT_GE(copy, 0);
  EXPECT_EQ(lseek(copy, 6, SEEK_SET), 6);
  EXPECT_EQ(read_some(fd, 2), "gh");
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 8);  // asks the board, after the seek sent ahead
  EXPECT_EQ(lseek(copy, 1, SEEK_SET), 1);
  close(copy);
  EXPECT_EQ(read_some(fd), "bcdefghij\n");
  EXPECT_TRUE(board.saw({lseek_on(hostname).returns(3), read_from(hostname).returns(2),
                         lseek_on(hostname).returns(6), read_from(hostname).returns(2),
                         lseek_on(hostname).returns(8), lseek_on(hostname).returns(1),
                         read_from(hostname).returns(10)}));
}

// A forked child and its parent share the open file: whichever seeks, the other reads from
// there, whether the open was made before the fork and the seek after it or the reverse.
TEST_F(SeekAhead, ProcessesThatShareTheOpenSeeEachOthersSeeks) {
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  pid_t pid = fork();
  if (pid == 0) {
    char c;
    bool ok = lseek(fd, 2, SEEK_SET) == 2;  // the child seeks, the parent reads
    ok = ok && write(to_parent[1], "!", 1) == 1 && read(to_child[0], &c, 1) == 1;
    ok = ok && read_some(fd, 3) == "fgh";  // the parent seeked, the child reads
    _exit(ok ? 0 : 1);
  }
  wait_for(to_parent[0]);
  EXPECT_EQ(read_some(fd, 2), "cd");
  EXPECT_EQ(lseek(fd, 5, SEEK_SET), 5);
  signal_to(to_child[1]);
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_some(fd), "ij\n");
  for (int p : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(p);
}

// A program started on the inherited descriptor reads from where this process seeked, and a
// seek made just before the descriptor's last close is still logged before the close.
TEST_F(SeekAhead, ProgramsStartedOnTheDescriptorReadFromItsPosition) {
  // bash, not sh: dash redirects descriptors 0 to 9 only.
  auto on_fd = [&](const std::string &program) {
    return command_output("bash -c '" + program + " <&" + std::to_string(fd) + "'");
  };
  EXPECT_EQ(lseek(fd, 7, SEEK_SET), 7);
  EXPECT_EQ(on_fd("cat"), "hij\n");
  EXPECT_EQ(lseek(fd, 4, SEEK_SET), 4);
  EXPECT_EQ(on_fd("head -c 2"), "ef");
  EXPECT_EQ(lseek(fd, 9, SEEK_SET), 9);
  close(fd);
  fd = -1;
  EXPECT_TRUE(board.saw({lseek_on(hostname).returns(9), closed(hostname)}));
}

// More seeks than the descriptor can hold on their way: the rest wait for the board's answer.
TEST_F(SeekAhead, ManySeeksInARowEndWhereTheLastPutIt) {
  constexpr int count = 20000;
  for (int i = 0; i < count; ++i) ASSERT_EQ(lseek(fd, i % 10, SEEK_SET), i % 10);
  EXPECT_EQ(read_some(fd), "j\n");
  EXPECT_EQ(board.events().only("lseek").size(), size_t(count));
}

// What a seek ahead cannot answer still goes to the board: other origins, negative positions,
// and a node that was removed (every seek after the removal asks first).
TEST(SeekAheadErrors, SeeksTheBoardMustAnswer) {
  TestBoard board("qzlib");
  const std::string gpio = "/sys/class/gpio/";
  ASSERT_EQ(store(gpio + "export", "203"), 0);
  int fd = open((gpio + "gpio203/value").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct Case {
    off_t offset;
    int whence;
    off_t result;
    int error;
  } cases[] = {{0, SEEK_SET, 0, 0},        {-1, SEEK_SET, -1, EINVAL}, {1, SEEK_CUR, 1, 0},
               {-5, SEEK_CUR, -1, EINVAL}, {2, SEEK_SET, 2, 0},        {3, SEEK_CUR, 5, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " from " + std::to_string(c.whence));
    errno = 0;
    EXPECT_EQ(lseek(fd, c.offset, c.whence), c.result);
    EXPECT_EQ(errno, c.error);
  }
  // Another line's removal: the next seek asks the board, which finds this one still there.
  ASSERT_EQ(store(gpio + "export", "200"), 0);
  ASSERT_EQ(store(gpio + "unexport", "200"), 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
  // This line's removal, by the test and by the program.
  for (bool by_program : {false, true}) {
    SCOPED_TRACE(by_program ? "unexported" : "vanished");
    int line = open((gpio + "gpio203/value").c_str(), O_RDWR);
    ASSERT_GE(line, 0);
    EXPECT_EQ(lseek(line, 0, SEEK_SET), 0);
    if (by_program)
      ASSERT_EQ(store(gpio + "unexport", "203"), 0);
    else
      board.vanish(gpio + "gpio203/value");
    errno = 0;
    EXPECT_EQ(lseek(line, 0, SEEK_SET), -1);
    EXPECT_EQ(errno, ENODEV);
    close(line);
    ASSERT_EQ(store(gpio + "unexport", "203"), by_program ? EINVAL : 0);
    ASSERT_EQ(store(gpio + "export", "203"), 0);
  }
  close(fd);
}

}  // namespace
}  // namespace boardsim::testing
