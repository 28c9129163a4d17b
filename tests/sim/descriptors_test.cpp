// SPDX-License-Identifier: MIT
// The interposer's own connection is out of the program's way: a program that takes, closes or
// renumbers low descriptors, or closes every descriptor it inherited, as daemons do, sees what
// the kernel alone would do and keeps reaching the board.
#include <sys/syscall.h>

#include "board_fixture.hpp"
#include "target_program.hpp"

namespace boardsim::testing {
namespace {

std::string probe(const std::string &what) {
  return "timeout 30 " + rtu_testing::target_command(DESCRIPTOR_PROBE) + " '" + what + "'";
}

TEST(OwnDescriptor, ProgramsThatTakeOrCloseItsNumberSeeTheKernelsAnswers) {
  TestBoard board("gateway");
  board.set("dio.in.2", "1");
  for (const char *what : {"dup2-then-close", "close-every-number", "close_range", "closefrom",
                           "the link number is not open", "dup2 onto the link",
                           "dup3 onto the link", "F_DUPFD onto the link"}) {
    SCOPED_TRACE(what);
    int status = -1;
    EXPECT_EQ(command_output(probe(what), &status), "00100000\n00100000\n");
    EXPECT_EQ(status, 0);
  }
  EXPECT_TRUE(board.saw({opened("/dev/vorqdo"), wrote("/dev/vorqdo", "1\n").returns(2)}));
}

// A shell's `exec 3>` takes descriptor 3 for the rest of the script.
TEST(OwnDescriptor, ShellRedirectionOntoThree) {
  TestBoard board("gateway");
  EXPECT_EQ(command_output("timeout 30 sh -c 'exec 3>/dev/vorqdo; echo 01 >&3; echo reached'"),
            "reached\n");
  EXPECT_TRUE(board.saw({wrote("/dev/vorqdo", "01\n")}));
  EXPECT_EQ(show("/dev/vorqdo"), "01000000\n");
}

// The table that tells the board's descriptors apart follows copies, closes and numbers reused
// for host files, in this process and across fork and exec.
TEST(OwnDescriptor, TableFollowsCopiesClosesAndReuse) {
  TestBoard board("gateway");
  int fd = open("/dev/vorqdo", O_WRONLY);
  ASSERT_GE(fd, 0);
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 50);
  ASSERT_EQ(copy, 50);
  int copy2 = dup(fd);
  ASSERT_GE(copy2, 0);
  EXPECT_EQ(write(copy, "1", 1), 1);
  EXPECT_EQ(write(copy2, "01", 2), 2);
  close(fd);
  close(copy2);
  // The numbers now belong to host files, one put there behind the wrappers' backs (mkstemp
  // opens inside libc, a raw dup3): their writes stay on the host.
  char path[] = "/tmp/fastpath-XXXXXX";
  int made = mkstemp(path);
  ASSERT_GE(made, 0);
  int host = made == fd ? fd : int(syscall(SYS_dup3, made, fd, 0));
  ASSERT_EQ(host, fd);
  EXPECT_EQ(write(host, "host", 4), 4);
  ASSERT_EQ(dup2(host, 50), 50);
  EXPECT_EQ(write(50, "!", 1), 1);
  close(50);
  close(host);
  if (made != host) close(made);
  EXPECT_EQ(show(path), "host!");
  unlink(path);
  // Inherited across fork, and across exec of a shell (the number it was given without
  // close-on-exec).
  fd = open("/dev/vorqdo", O_WRONLY);
  pid_t pid = fork();
  if (pid == 0) _exit(write(fd, "001", 3) == 3 ? 0 : 1);
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(system(("echo 0001 >&" + std::to_string(fd)).c_str()), 0);
  close(fd);
  EXPECT_TRUE(board.saw({wrote("/dev/vorqdo", "1").returns(1), wrote("/dev/vorqdo", "01"),
                         wrote("/dev/vorqdo", "001"), wrote("/dev/vorqdo", "0001\n")}));
  EXPECT_EQ(board.events().only("write").size(), 4u);
}

}  // namespace
}  // namespace boardsim::testing
