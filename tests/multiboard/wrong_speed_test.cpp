// SPDX-License-Identifier: MIT
// A driver that leaves its line at another speed than the far end's fails as on the board: the
// controller receives no frame it can use and stays silent, the library reports the failure,
// and the board logs what crossed garbled. Each case puts the line at the wrong speed the way a
// faulty driver would: through the library's own speed setting, or a tcsetattr after its open.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "morvek.h"
#include "morvek_corvelo.h"
#include "morvek_pelk.h"
#include "morvek_pelk_lan2.h"
#include "morvek_tollen.h"
#include "morvek_uart.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

// Sets the line's speed through a descriptor of its own: the settings are the line's, shared by
// every open, as a driver's stray tcsetattr would leave them.
void retune(const char *path, speed_t rate) {
  int fd = open(path, O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  cfsetspeed(&t, rate);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
  close(fd);
}

struct WrongSpeed {
  const char *board;
  std::function<void()> open_wrong;  // opens the controller line at the wrong speed
  std::function<bool()> query;       // true when the library reported the failure
  std::function<void()> close;
};

void PrintTo(const WrongSpeed &w, std::ostream *os) { *os << w.board; }

class ControllerAtTheWrongSpeed : public ::testing::TestWithParam<WrongSpeed> {
 protected:
  void TearDown() override {
    GetParam().close();
    speed = 2;  // the library-wide index back at 115200 bit/s
  }
  TestBoard board{GetParam().board};
};

TEST_P(ControllerAtTheWrongSpeed, StaysSilentAndTheLibraryReportsIt) {
  SerialLine &line = board.serial("/dev/ttyS0");
  GetParam().open_wrong();
  EXPECT_TRUE(GetParam().query());
  auto &controller = line.far_end_as<Controller>();
  EXPECT_NE(line.written(), "");        // the request went out ...
  EXPECT_EQ(controller.requests(), 0);  // ... and arrived as no frame
  EXPECT_EQ(controller.answers(), 0);
  EXPECT_EQ(line.answered(), "");
  EventLog log = board.events().on("/dev/ttyS0");
  EXPECT_FALSE(log.only("garbled").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, ControllerAtTheWrongSpeed,
    ::testing::Values(
        // The pelk controller listens at 9600 bit/s; its line retuned to 115200.
        WrongSpeed{"pelk",
                   [] {
                     ASSERT_EQ(pelk_init(), 0);
                     retune("/dev/ttyS0", B115200);
                   },
                   [] {
                     uint32_t mask = 0xDEAD;
                     return pelk_do_get(255, &mask) == -1 && mask == 0xDEAD;
                   },
                   [] { pelk_exit(); }},
        // The mirt controller listens at 115200; the speed index set to 9600 before the open.
        WrongSpeed{"mirt",
                   [] {
                     speed = 4;
                     ASSERT_EQ(mirt_init(), 0);
                   },
                   [] {
                     uint32_t level = 0xDEAD;
                     return mirt_gpio_in(3, &level) == 1 && level == 0xDEAD;
                   },
                   [] { mirt_exit(); }},
        // The corvelo driver sets 115200 whatever it is given; the line retuned after its open.
        WrongSpeed{"corvelo",
                   [] {
                     ASSERT_EQ(corvelo_OpenUart("/dev/ttyS0", B115200), 0);
                     retune("/dev/ttyS0", B9600);
                   },
                   [] {
                     uint32_t version = 0xDEAD;
                     return corvelo_get_version(&version) == -1 && version == 0xDEAD;
                   },
                   [] { corvelo_exit(); }},
        // The corvela controller on the tollen board: the speed index at 9600.
        WrongSpeed{"tollen",
                   [] {
                     speed = 4;
                     ASSERT_EQ(corvela_uart_open(), 1);
                   },
                   [] {
                     uint32_t word = 0xDEAD;
                     return corvela_gpio_in(&word) == -1 && word == 0xDEAD;
                   },
                   [] { tollen_exit(); }}),
    [](const auto &param) { return std::string(param.param.board); });

// An echoing peer set up at 115200 bit/s, 8N1, on an application port opened at 9600: what
// comes back is not what was sent, and both crossings are logged garbled. At the peer's own
// speed the echo is intact.
TEST(PeerAtTheWrongSpeed, EchoesGarbage) {
  TestBoard board("mirt");
  ASSERT_EQ(board.set("ttyS1.line", "115200-8N1"), "");
  ASSERT_EQ(board.set("ttyS1.echo", "1"), "");
  char reply[16] = {};
  for (auto [rate, intact] : {std::pair{B9600, false}, std::pair{B115200, true}}) {
    SCOPED_TRACE(intact ? "right speed" : "wrong speed");
    board.clear_events();
    int32_t port = pelk_lan2_OpenUart("/dev/ttyS1", int32_t(rate));
    ASSERT_GE(port, 0);
    ASSERT_EQ(pelk_lan2_send_data(port, "hello"), 0);
    board.events();  // served, the echo included
    std::memset(reply, 0, sizeof reply);
    EXPECT_EQ(pelk_lan2_receive_data(port, reply, sizeof reply), 0);
    EXPECT_EQ(std::string(reply) == "hello", intact) << reply;
    EXPECT_EQ(board.events().on("/dev/ttyS1").only("garbled").empty(), intact);
    close(port);
  }
  EXPECT_NE(board.state_json().find("\"line\": \"115200 8N1\""), std::string::npos);
}

}  // namespace
}  // namespace morvek_test
