// SPDX-License-Identifier: MIT
// The "/dev/dido_test" driver: command records, the snapshot, SIGIO when an input changes.
#include <poll.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cstring>

#include "board_fixture.hpp"
#include "drivers/platform/dido_device.hpp"

namespace boardsim::testing {
namespace {

using namespace std::chrono_literals;

// Returns the 16 raw bytes of the four words in native byte order. The explicit length matters:
// small numbers are full of zero bytes, at which a string built from a plain C string would end.
std::string record(int32_t command, int32_t channel, int32_t mode, int32_t value) {
  int32_t w[4] = {command, channel, mode, value};
  return std::string(reinterpret_cast<const char *>(w), sizeof w);
}

class Dido : public ::testing::Test {
 protected:
  DidoDevice &dev() { return board.device<DidoDevice>("/dev/dido_test"); }
  TestBoard board{"dido"};
};

// Command 0 sets the mode of inputs 0 to 7, and command 1 sets outputs 0 to 3 to 0 or 1. A record
// must be exactly 16 bytes, so 15 and 17 are both refused.
TEST_F(Dido, CommandRecordsConfigureInputsAndSetOutputs) {
  int fd = open("/dev/dido_test", O_RDWR);
  ASSERT_GE(fd, 0);
  struct Case {
    std::string bytes;
    int error;  // 0: taken
  } cases[] = {
      {record(0, 7, 3, 0), 0},
      {record(1, 3, 3, 1), 0},
      {record(0, 8, 3, 0), EINVAL},
      {record(0, -1, 3, 0), EINVAL},
      {record(1, 4, 0, 1), EINVAL},
      {record(1, 0, 0, 2), EINVAL},
      {record(2, 0, 0, 0), EINVAL},
      {record(0, 0, 3, 0).substr(0, 15), EINVAL},
      {record(0, 0, 3, 0) + "x", EINVAL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    // A write that succeeds leaves errno as it was, so without the reset a taken record would show
    // the error of an earlier case.
    errno = 0;
    EXPECT_EQ(write(fd, c.bytes.data(), c.bytes.size()), c.error ? -1 : ssize_t(c.bytes.size()));
    EXPECT_EQ(errno, c.error);
  }
  close(fd);
  DidoState s = dev().state();
  EXPECT_EQ(s.input_mode[7], 3);
  // The records of 15 and 17 bytes both name input 0 with mode 3; the mode still being 0 shows
  // that a refused record changes nothing.
  EXPECT_EQ(s.input_mode[0], 0);
  EXPECT_EQ(s.output, (std::array<int32_t, 4>{0, 0, 0, 1}));
}

TEST_F(Dido, EveryReadGivesTheWholeSnapshot) {
  ASSERT_EQ(board.set("di.2", "1"), "");
  // set() answers with an empty string when it takes a value. Input 8 is past the last one, and 2
  // is not a level.
  EXPECT_NE(board.set("di.8", "1"), "");
  EXPECT_NE(board.set("di.1", "2"), "");
  int fd = open("/dev/dido_test", O_RDWR);
  std::string set = record(1, 1, 0, 1);
  ASSERT_EQ(write(fd, set.data(), set.size()), 16);
  // One word more than the snapshot needs: a change count, 8 inputs and 4 outputs make 13 words,
  // so the read returns 52 bytes of the 56 offered.
  int32_t words[14] = {};
  EXPECT_EQ(read(fd, words, sizeof words), 52);
  EXPECT_EQ(words[0], 1);  // one input change so far
  EXPECT_EQ(words[1 + 2], 1);
  EXPECT_EQ(words[9 + 1], 1);  // output 1
  // One byte too few is refused outright instead of giving a shortened snapshot.
  EXPECT_EQ(read(fd, words, 51), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(lseek(fd, 0, SEEK_SET), -1);
  close(fd);
  std::string state = board.state_json();
  EXPECT_NE(state.find("\"snapshot\": [\n      1,\n      0,\n      0,\n      1,"),
            std::string::npos)
      << state;
}

// Static, because a signal handler has no captures to reach the test through, and atomic, because
// it runs asynchronously to the loop that waits on the count.
std::atomic<int> sigio_count{0};

TEST_F(Dido, AnInputChangeSignalsTheOwnerWithTheSnapshotReady) {
  int fd = open("/dev/dido_test", O_RDWR | O_NONBLOCK);
  ASSERT_TRUE(count_sigio(fd, [](int) { ++sigio_count; }));
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
  // Pass 1 sets input 5 to 1 and pass 2 sets it back to 0, so both are real changes. Nothing is
  // read in between, so the descriptor stays readable.
  for (int expected = 1; expected <= 2; ++expected) {
    EXPECT_TRUE(dev().set_input(5, expected % 2));
    EXPECT_TRUE(wait_until([&] { return sigio_count == expected; }, 5s));
    EXPECT_EQ(poll(&p, 1, 0), 1);
  }
  int32_t words[13];
  // One read settles both pending changes: it returns the latest levels, and the poll after it
  // finds nothing more to read.
  ASSERT_EQ(read(fd, words, sizeof words), 52);
  EXPECT_EQ(words[1 + 5], 0);
  EXPECT_EQ(poll(&p, 1, 0), 0);
  EXPECT_TRUE(dev().set_input(5, 0));  // no change: no event, no signal
  EXPECT_FALSE(dev().set_input(8, 1));
  close(fd);
  // Done after the close, since the default action of SIGIO ends the process and a late signal
  // would take the test down with it.
  signal(SIGIO, SIG_DFL);
  EXPECT_EQ(sigio_count, 2);
  EXPECT_TRUE(
      exactly(board.events().only("input"), {Step{"/dev/dido_test", "input", "5=1", {}, {}},
                                             Step{"/dev/dido_test", "input", "5=0", {}, {}}}));
}

}  // namespace
}  // namespace boardsim::testing
