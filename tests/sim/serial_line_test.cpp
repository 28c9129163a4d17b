// SPDX-License-Identifier: MIT
// Serial lines as pseudo-terminals: real termios on the caller's side, every byte logged, the
// far end a scripted peer or a controller model.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include "board_fixture.hpp"
#include "drivers/tty/mcu/pelk_io.hpp"

namespace boardsim::testing {
namespace {

using namespace std::chrono_literals;

class Line : public ::testing::Test {
 protected:
  int open_line(const char *path = "/dev/ttyS1") {
    int fd = ::open(path, O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0);
    return fd;
  }
  void make_raw(int fd, speed_t speed = B9600) {
    termios t{};
    cfmakeraw(&t);
    cfsetspeed(&t, speed);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 1;
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
  }
  TestBoard board{"pelk"};
};

TEST_F(Line, AFreshLineIsCookedUntilTheCallerSetsItUp) {
  int fd = open_line();
  ASSERT_EQ(write(fd, "at\n", 3), 3);
  EXPECT_EQ(board.serial("/dev/ttyS1").written(), "at\r\n");  // output processing
  board.serial("/dev/ttyS1").send("ok");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(board.serial("/dev/ttyS1").written(), "at\r\nok");  // echoed back onto the line
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 50), 0);  // canonical: no line yet

  make_raw(fd);
  char buf[8];
  EXPECT_EQ(read(fd, buf, sizeof buf), 2);  // the pending input, readable now
  board.serial("/dev/ttyS1").send("xy\n");
  EXPECT_EQ(read(fd, buf, sizeof buf), 3);
  EXPECT_EQ(write(fd, "a\n", 2), 2);
  EXPECT_EQ(board.serial("/dev/ttyS1").written(), "at\r\noka\n");
  close(fd);
}

TEST_F(Line, TheBoardSeesTheSettingsAndTheyOutliveAnOpen) {
  int fd = open_line();
  make_raw(fd, B57600);
  close(fd);
  termios t = board.serial("/dev/ttyS1").settings();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B57600));
  fd = open_line();
  termios again{};
  ASSERT_EQ(tcgetattr(fd, &again), 0);
  EXPECT_EQ(again.c_cc[VTIME], 1);
  EXPECT_EQ(board.serial("/dev/ttyS1").descriptors(getpid()), 1);
  close(fd);
  EXPECT_EQ(board.serial("/dev/ttyS1").descriptors(getpid()), 0);
}

TEST_F(Line, PacedBytesArriveAsTold) {
  int fd = open_line();
  make_raw(fd);
  Pacing trickle;
  trickle.gap = 150ms;
  board.serial("/dev/ttyS1").send("abc", trickle);
  char buf[8];
  std::string got;
  for (int i = 0; i < 3; ++i) {
    ssize_t n = read(fd, buf, sizeof buf);  // a tenth of a second at most each
    if (n > 0) got.append(buf, size_t(n));
  }
  EXPECT_LT(got.size(), 3u);  // not all within three tenths
  for (int tries = 0; got.size() < 3 && tries < 50; ++tries)
    if (read(fd, buf, 1) == 1) got += buf[0];
  EXPECT_EQ(got, "abc");
  close(fd);
}

TEST_F(Line, AScriptedPeerEchoesAndAnswers) {
  auto &peer = board.serial("/dev/ttyS2").far_end_as<SerialPeer>();
  peer.answer("PING\r", "PONG\r");
  int fd = open_line("/dev/ttyS2");
  make_raw(fd);
  ASSERT_EQ(write(fd, "PI", 2), 2);
  ASSERT_EQ(write(fd, "NG\r", 3), 3);
  char buf[8] = {};
  ASSERT_EQ(read(fd, buf, 5), 5);
  EXPECT_STREQ(buf, "PONG\r");
  ASSERT_EQ(board.set("ttyS2.echo", "1"), "");
  ASSERT_EQ(write(fd, "e", 1), 1);
  ASSERT_EQ(read(fd, buf, 1), 1);
  EXPECT_EQ(buf[0], 'e');
  close(fd);
  EXPECT_TRUE(board.saw({answered("/dev/ttyS2", "PONG\r"), answered("/dev/ttyS2", "e")}));
}

// The pelk I/O controller model: frames resynchronised, bad ones logged, plans obeyed.
TEST_F(Line, TheControllerLogsWhatItCannotUse) {
  int fd = open_line("/dev/ttyS0");
  make_raw(fd);
  auto frame = [&](std::string bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  };
  frame("\x55\xA0\x01\x01\xA2");              // a stray byte, then a frame
  frame(std::string("\xA0\x02\x01\x00", 4));  // wrong sum
  frame("\xA0\x09\x01\xAA");                  // no such output
  frame("\xA0");                              // cut off ...
  std::this_thread::sleep_for(250ms);
  frame("\xA1\xFF\xFF\x9F");  // ... and dropped when the next request comes late
  char reply = 0;
  ASSERT_EQ(read(fd, &reply, 1), 1);
  EXPECT_EQ(reply, 0x02);
  EXPECT_EQ(board.serial("/dev/ttyS0").far_end_as<PelkIo>().outputs(), 0x02);
  EventLog log = board.events();
  EXPECT_TRUE(in_order(
      log, {Step{"/dev/ttyS0", "dropped", "\x55", {}, {}},
            Step{"/dev/ttyS0", "bad-checksum", std::string("\xA0\x02\x01\x00", 4), {}, {}},
            Step{"/dev/ttyS0", "unknown-channel", "\xA0\x09\x01\xAA", {}, {}},
            Step{"/dev/ttyS0", "incomplete", "\xA0", {}, {}}, answered("/dev/ttyS0", "\x02")}));

  ASSERT_EQ(board.set("ttyS0.reply", "silent"), "");
  frame("\xA1\xFF\xFF\x9F");
  EXPECT_EQ(read(fd, &reply, 1), 0);
  EXPECT_NE(board.set("ttyS0.reply", "loud"), "");
  close(fd);
  std::string state = board.state_json();
  EXPECT_NE(state.find("\"written\": \"55a00101a2"), std::string::npos) << state;
  EXPECT_NE(state.find("\"outputs\": 2"), std::string::npos);
}

// The character size and parity a caller sets are the line's, though a pty forces CS8 and
// clears PARENB: tcgetattr and the board show them, and the far end hears the caller at them.
TEST_F(Line, CharacterSizeAndParityAreKeptAsOnAUart) {
  int fd = open_line();
  termios t = board.serial("/dev/ttyS1").settings();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));  // a fresh port, as the serial core starts one
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  cfmakeraw(&t);
  t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB | PARODD;
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
  termios back{};
  ASSERT_EQ(tcgetattr(fd, &back), 0);
  EXPECT_EQ(back.c_cflag & (CSIZE | PARENB | PARODD), tcflag_t(CS7 | PARENB | PARODD));
  termios seen = board.serial("/dev/ttyS1").settings();
  EXPECT_EQ(seen.c_cflag & (CSIZE | PARENB), tcflag_t(CS7 | PARENB));
  ASSERT_EQ(board.set("ttyS1.line", "9600-7O1"), "");
  ASSERT_EQ(write(fd, "\xC1", 1), 1);  // seven bits cross: 0x41
  EXPECT_EQ(board.serial("/dev/ttyS1").written(), "\xC1");
  EXPECT_TRUE(board.events().on("/dev/ttyS1").only("garbled").empty());
  ASSERT_EQ(board.set("ttyS1.line", "9600-8N1"), "");
  ASSERT_EQ(write(fd, "A", 1), 1);
  EXPECT_FALSE(board.events().on("/dev/ttyS1").only("garbled").empty());
  EXPECT_NE(board.set("ttyS1.line", "9600-9N1"), "");
  close(fd);
}

// An open's flags are logged as the caller gave them, those a driver may forget included.
TEST(OpenFlags, TheLogKeepsTheFlagsThatMatter) {
  TestBoard board("pelk");
  const struct {
    const char *path;
    int flags;
    const char *logged;
  } cases[] = {
      {"/dev/ttyS1", O_RDWR | O_NOCTTY, "O_RDWR|O_NOCTTY"},
      {"/dev/ttyS1", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
       "O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC"},
      {"/sys/class/gpio/export", O_WRONLY | O_APPEND, "O_WRONLY|O_APPEND"},
      {"/sys/class/gpio/export", O_WRONLY | O_CREAT | O_TRUNC, "O_WRONLY|O_CREAT|O_TRUNC"},
      {"/dev/watchdog", O_WRONLY | O_CLOEXEC | O_NOCTTY, "O_WRONLY|O_NOCTTY|O_CLOEXEC"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.logged);
    board.clear_events();
    int fd = open(c.path, c.flags, 0600);
    ASSERT_GE(fd, 0);
    if (std::string(c.path) == "/dev/watchdog") {
      ASSERT_EQ(write(fd, "V", 1), 1);  // the magic close stops it again
    }
    close(fd);
    EXPECT_TRUE(board.saw({opened(c.path).with_flags(c.logged)}));
  }
}

}  // namespace
}  // namespace boardsim::testing
