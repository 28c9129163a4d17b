// SPDX-License-Identifier: MIT
// The application serial ports of the mirt, dovan, tollen and brask drivers on their boards:
// raw set-up at the caller's speed in the driver's read mode, one write per text, and the
// receive loop's limits.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "morvek.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

using namespace std::chrono_literals;

struct Ports {
  const char *board;
  int32_t (*open)(const char *path, int32_t speed_code);
  int32_t (*send)(int32_t port, const char *text);
  int32_t (*receive)(int32_t port, char *buffer, int32_t length);
  bool blocking;  // a read waits for its first byte (else it gives up after 0.1 s)
};

void PrintTo(const Ports &p, std::ostream *os) { *os << p.board; }

class SerialPorts : public ::testing::TestWithParam<Ports> {
 protected:
  void SetUp() override { ASSERT_GE(port = GetParam().open("/dev/ttyS2", B57600), 0); }
  void TearDown() override { close(port); }
  SerialLine &line() { return board.serial("/dev/ttyS2"); }
  const Ports &ports = GetParam();
  TestBoard board{GetParam().board};
  int port = -1;
};

TEST_P(SerialPorts, OpenSetsTheLineRawAtTheCallersSpeed) {
  termios t = line().settings();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B57600));
  EXPECT_EQ(cfgetispeed(&t), speed_t(B57600));
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CREAD | CLOCAL), tcflag_t(CS8 | CREAD | CLOCAL));
  EXPECT_EQ(t.c_iflag | t.c_oflag | t.c_lflag, 0u);
  EXPECT_EQ(t.c_cc[VMIN], ports.blocking ? 1 : 0);
  EXPECT_EQ(t.c_cc[VTIME], ports.blocking ? 0 : 1);
  Printed p = printed([&] { EXPECT_EQ(ports.open("/dev/ttyS9", B9600), -1); });
  EXPECT_EQ(p.out + p.err, "");
}

TEST_P(SerialPorts, SendWritesTheTextUpToItsZero) {
  EXPECT_EQ(ports.send(port, "AT\r\n"), 0);
  EXPECT_EQ(ports.send(port, ""), 0);
  EXPECT_EQ(ports.send(port, nullptr), -1);
  EXPECT_EQ(line().written(), "AT\r\n");
  EXPECT_TRUE(
      exactly(board.events().on("/dev/ttyS2").only("write"), {wrote("/dev/ttyS2", "AT\r\n")}));
}

TEST_P(SerialPorts, ReceiveStoresAtMostLengthMinusOneBytes) {
  line().send("0123456789");
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(ports.receive(port, buf, 6), 0);
  EXPECT_STREQ(buf, "01234");
  EXPECT_EQ(buf[6], 'x');
  EXPECT_EQ(ports.receive(port, buf, 1), 0);  // room for the zero alone: nothing read
  EXPECT_STREQ(buf, "");
  for (int32_t length : {0, -1, INT32_MIN}) {
    buf[0] = 'x';
    EXPECT_EQ(ports.receive(port, buf, length), -1) << length;
    EXPECT_EQ(buf[0], 'x');
  }
  EXPECT_EQ(ports.receive(port, nullptr, 4), -1);
  EXPECT_EQ(ports.receive(port, buf, 6), 0);
  EXPECT_STREQ(buf, "56789");
}

TEST_P(SerialPorts, ReceiveWaitsAsTheReadModeSays) {
  char buf[8];
  Pacing later;
  later.delay = 600ms;
  line().send("abc", later);
  Seconds took = timed([&] { EXPECT_EQ(ports.receive(port, buf, 4), 0); });
  if (ports.blocking) {
    // The first read waits for the late bytes.
    EXPECT_STREQ(buf, "abc");
    EXPECT_GE(took.count(), 0.55);
  } else {
    // A tenth of a second of silence ends the call before they come.
    EXPECT_STREQ(buf, "");
    EXPECT_GE(took.count(), 0.09);
    EXPECT_LT(took.count(), 0.55);
    usleep(700 * 1000);
    EXPECT_EQ(ports.receive(port, buf, 4), 0);
    EXPECT_STREQ(buf, "abc");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, SerialPorts,
    ::testing::Values(Ports{"mirt", pelk_lan2_OpenUart, pelk_lan2_send_data, pelk_lan2_receive_data,
                            false},
                      Ports{"dovan", dovan_OpenUart, dovan_send_data, dovan_receive_data, false},
                      Ports{"tollen", tollen_OpenUart, tollen_send_data, tollen_receive_data, true},
                      Ports{"brask", brask_OpenUart, brask_send_data, brask_receive_data, true}),
    [](const auto &param) { return std::string(param.param.board); });

// A null path is refused before anything is opened, by every serial open function and by
// morvekComInit on each kind that opens a line.
TEST(SerialPortOpen, NullPathOpensNothing) {
  const struct {
    const char *board;
    std::function<int32_t()> open;
  } cases[] = {
      {"pelk", [] { return OpenUart(nullptr); }},
      {"pelk", [] { return pelk_OpenUart(nullptr, B9600); }},
      {"mirt", [] { return pelk_lan2_OpenUart(nullptr, B9600); }},
      {"dovan", [] { return dovan_OpenUart(nullptr, B9600); }},
      {"corvelo", [] { return corvelo_OpenUart(nullptr, B9600); }},
      {"tollen", [] { return tollen_OpenUart(nullptr, B9600); }},
      {"brask", [] { return brask_OpenUart(nullptr, B9600); }},
      {"pelk", [] { return morvekComInit(nullptr, B9600); }},
      {"mirt", [] { return morvekComInit(nullptr, B9600); }},
      {"dovan", [] { return morvekComInit(nullptr, B9600); }},
      {"corvelo", [] { return morvekComInit(nullptr, B9600); }},
      {"brask", [] { return morvekComInit(nullptr, B9600); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.board);
    TestBoard board(c.board);
    Printed p = printed([] { return morvekInit(); });
    board.clear_events();
    errno = 0;
    p = printed([&] { EXPECT_EQ(c.open(), -1); });
    // EINVAL, not the EFAULT of a null handed to the kernel.
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_TRUE(board.events().empty()) << board.events().describe();
    EXPECT_EQ(morvekExit(), 0);
  }
}

// The set-up functions on a descriptor already open: the mirt and dovan ones return nothing,
// the tollen and brask ones what applying the settings returned.
TEST(SerialPortSetUp, AppliesToAnOpenDescriptor) {
  TestBoard board("brask");
  const int port = open("/dev/ttyS1", O_RDWR | O_NOCTTY);
  ASSERT_GE(port, 0);
  const struct {
    const char *what;
    std::function<int32_t()> set_up;
    int32_t result;
    speed_t speed;
    int vmin;
  } cases[] = {
      {"pelk_lan2",
       [&] {
         pelk_lan2_SetOpt(port, B19200);
         return 0;
       },
       0, B19200, 0},
      {"dovan",
       [&] {
         dovan_SetOpt(port, B4800);
         return 0;
       },
       0, B4800, 0},
      {"tollen", [&] { return tollen_SetOpt(port, B38400); }, 0, B38400, 1},
      {"brask", [&] { return brask_SetOpt(port, B230400); }, 0, B230400, 1},
      {"brask, not a terminal", [] { return brask_SetOpt(-1, B9600); }, -1, B230400, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.set_up(), c.result);
    termios t = board.serial("/dev/ttyS1").settings();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cc[VMIN], c.vmin);
    EXPECT_EQ(t.c_lflag, 0u);
  }
  close(port);
}

}  // namespace
}  // namespace morvek_test
