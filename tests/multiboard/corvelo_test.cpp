// SPDX-License-Identifier: MIT
// The corvelo light controller driver on the corvelo board: the line it opens, every command
// frame byte for byte, the replies it takes and refuses, the tenth of a second each reply byte
// is given, and the controller descriptor outside corvelo_OpenUart and corvelo_exit.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>

#include "drivers/tty/mcu/corvelo_light.hpp"
#include "morvek.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

// Drives the corvelo calls against a simulated controller and compares both ends: what the caller
// gets back, and what reached the line. A test opens the line, sets up the controller's values or
// a faulty reply plan, makes its requests, and reads the bytes seen through the watch. Most tests
// share this pattern, while the last one also makes its requests with the line closed.
class Corvelo : public ::testing::Test {
 protected:
  SerialLine &controller_line() { return board.serial("/dev/ttyS0"); }
  CorveloLight &controller() { return controller_line().far_end_as<CorveloLight>(); }
  // The speed passed here is not the one the line gets, as the first test shows. ASSERT_EQ returns
  // from this helper only, so a failed open is reported but the calling test goes on.
  void open_line() { ASSERT_EQ(corvelo_OpenUart("/dev/ttyS0", B9600), 0); }
  TestBoard board{"corvelo"};
  // Must stay below board: members are initialised in the order they are declared, and this
  // initialiser already asks board for its serial line.
  LineWatch line{controller_line()};
};

TEST_F(Corvelo, OpensTheLineAt115200WithTimedReadsWhateverTheSpeed) {
  EXPECT_EQ(corvelo_OpenUart("/dev/ttyS9", B115200), -1);
  open_line();
  termios t = controller_line().settings();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
  EXPECT_EQ(cfgetispeed(&t), speed_t(B115200));
  // The mask picks out the flags that matter: eight data bits, no parity, one stop bit, receiver
  // on, modem lines ignored. Other bits, such as those of the speed, would spoil a plain
  // comparison.
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CREAD | CLOCAL), tcflag_t(CS8 | CREAD | CLOCAL));
  EXPECT_EQ(t.c_iflag | t.c_oflag | t.c_lflag, 0u);
  // With VMIN 0 and VTIME 1 a read returns with nothing after a tenth of a second. The waiting
  // times in the tests below rest on this.
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 1);
  EXPECT_EQ(controller_line().descriptors(getpid()), 1);
  EXPECT_EQ(corvelo_exit(), 0);
  EXPECT_EQ(controller_line().descriptors(getpid()), 0);

  // The controller where the application looks for it.
  ASSERT_EQ(board.set("light.path", "/dev/ttyUSB0"), "");
  ASSERT_EQ(corvelo_OpenUart("/dev/ttyUSB0", B9600), 0);
  EXPECT_EQ(corvelo_led(1), 0);
  EXPECT_EQ(line.written(), bytes({0x57, 0xC1, 0x01, 0xFF, 0xC0}));
  EXPECT_EQ(corvelo_exit(), 0);
}

TEST_F(Corvelo, CommandsAreOneFrameEachAndGoUnanswered) {
  open_line();
  // The order of the cases matters. The driver keeps the output image between calls, so it goes
  // from 0xFF to 0xFE, then 0x0F, stays 0x0F for the missing output 9, and becomes 0x8F when
  // output 7 is set. Saving comes in the middle, so that the saved parameters differ from the live
  // ones at the end.
  const struct {
    const char *what;
    std::function<int32_t()> call;
    std::string frame;
  } cases[] = {
      {"trigger control", [] { return corvelo_control_tri(0x5A); },
       bytes({0x57, 0x21, 0x5A, 0xFF, 0x7B})},
      {"trigger LED time", [] { return corvelo_trigger_led_tmr(0x1234); },
       bytes({0x57, 0xA3, 0x12, 0x34, 0x7A})},
      {"LED off time", [] { return corvelo_led_tmr(300); }, bytes({0x57, 0xA4, 0x01, 0x2C, 0x76})},
      {"brightness", [] { return corvelo_set_brightness(80); },
       bytes({0x57, 0xAB, 0x50, 0xFF, 0xFB})},
      {"trigger 0 times", [] { return corvelo_software_trigger(0); },
       bytes({0x57, 0xAF, 0x01, 0xFF, 0xAE})},
      {"trigger 3 times", [] { return corvelo_software_trigger(3); },
       bytes({0x57, 0xAF, 0x03, 0xFF, 0xAC})},
      {"save", [] { return corvelo_save_param(); }, bytes({0x57, 0xB3, 0xFF, 0xFF, 0x4C})},
      {"LED", [] { return corvelo_led(1); }, bytes({0x57, 0xC1, 0x01, 0xFF, 0xC0})},
      {"first output write", [] { return corvelo_set_do(0, 0); },
       bytes({0x57, 0xD1, 0xFF, 0xFE, 0x2F})},
      {"all outputs", [] { return corvelo_set_do(255, 0x0F); },
       bytes({0x57, 0xD1, 0xFF, 0x0F, 0xDE})},
      {"no such output", [] { return corvelo_set_do(9, 1); },
       bytes({0x57, 0xD1, 0xFF, 0x0F, 0xDE})},
      {"output 7", [] { return corvelo_set_do(7, 2); }, bytes({0x57, 0xD1, 0xFF, 0x8F, 0x5E})},
      {"trigger delay", [] { return corvelo_trigger_delay(0x00FF); },
       bytes({0x57, 0xEA, 0x00, 0xFF, 0xEA})},
      {"trigger time", [] { return corvelo_trigger_tmr(1000); },
       bytes({0x57, 0xEB, 0x03, 0xE8, 0xFF})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(line.written(), c.frame);
  }
  EXPECT_EQ(line.answered(), "");

  CorveloLight::Parameters live;
  live.brightness = 80;
  live.led = 1;
  live.outputs = 0x8F;
  live.trigger_control = 0x5A;
  live.led_off_time = 300;
  live.led_trigger_time = 0x1234;
  live.trigger_delay = 0xFF;
  live.trigger_time = 1000;
  EXPECT_TRUE(controller().live() == live);
  CorveloLight::Parameters saved = live;  // as they were when saved
  // The LED, the outputs, the trigger delay and the trigger time are set after the save case, so
  // the saved copy still has their starting values.
  saved.led = 0;
  saved.outputs = 0xFF;
  saved.trigger_delay = saved.trigger_time = 0;
  EXPECT_TRUE(controller().saved() == saved);
  // The count of 0 triggers once and the count of 3 three times: 1 + 3 = 4.
  EXPECT_EQ(controller().triggers(), 4u);
}

// Each request with a reply, and what the driver makes of a reply that is right, or wrong in
// one respect. Only the count and the block's echo are looked at.
TEST_F(Corvelo, RepliesAreTakenByTheirCountAndEcho) {
  open_line();
  controller().set_version(0x0A0B0C0D);
  controller().set_state(0x7F);
  ASSERT_EQ(corvelo_set_brightness(42), 0);
  // Discards the brightness frame, so that the next comparison sees the version request alone.
  line.written();

  uint32_t version = 0;
  EXPECT_EQ(corvelo_get_version(&version), 0);
  EXPECT_EQ(version, 0x0A0B0C0Du);
  EXPECT_EQ(line.written(), bytes({0x57, 0x01, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(corvelo_get_state(), 0x7F);
  EXPECT_EQ(line.written(), bytes({0x57, 0xA2, 0xFF, 0xFF, 0x5D}));
  uint8_t block[26];
  EXPECT_EQ(corvelo_read_light_info(block), 0);
  EXPECT_EQ(line.written(), bytes({0x57, 0xB1, 0xFF, 0xFF, 0x4E}));
  // The answers have not been read until now, so they begin with the version and state replies of
  // six bytes each. The block starts after these 12.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(block), 26), line.answered().substr(12));
  EXPECT_EQ(block[1], 0xB1);
  EXPECT_EQ(block[2], 42);  // the controller's live brightness
  EXPECT_EQ(corvelo_read_param(block), 0);
  EXPECT_EQ(line.written(), bytes({0x57, 0xB2, 0xFF, 0xFF, 0x4D}));
  EXPECT_EQ(block[1], 0xB2);
  EXPECT_EQ(block[2], 100);  // the saved one

  // The expected result of each request under one fault. A state reply that is a byte short still
  // has its byte 4 and gives 0x7F, while the version and the blocks need their full length.
  const struct {
    const char *what;
    Fault fault;
    int32_t version, state, light_info, param;
  } cases[] = {
      // The version's byte 1 is data, not an echo: a changed one is taken as another version.
      {"wrong echo", Fault::command, 0, 0x7F, -1, -1},
      {"a byte short", Fault::length, -1, 0x7F, -1, -1},
      {"wrong check byte", Fault::checksum, 0, 0x7F, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The plan stays in force for all four requests of the case, unlike next, which the later
    // tests use to spoil a single reply.
    controller().plan(ReplyPlan(c.fault));
    version = 0;
    EXPECT_EQ(corvelo_get_version(&version), c.version);
    // The version is written only when the reply is accepted. Its value is not compared, because a
    // changed byte 1 makes it a different number.
    EXPECT_EQ(version != 0, c.version == 0);
    EXPECT_EQ(corvelo_get_state(), c.state);
    // Clearing the block first makes sure that the 0x57 found below was stored by this call and is
    // not left from an earlier one.
    std::memset(block, 0, sizeof block);
    EXPECT_EQ(corvelo_read_light_info(block), c.light_info);
    EXPECT_EQ(block[0], 0x57);  // what arrived is in the buffer either way
    EXPECT_EQ(corvelo_read_param(block), c.param);
  }
  // Two bytes of garbage: too short for anything, byte 4 of the state included.
  ReplyPlan garbage(Fault::garbage);
  controller().plan(garbage);
  version = 0;
  EXPECT_EQ(corvelo_get_version(&version), -1);
  EXPECT_EQ(version, 0u);
  EXPECT_EQ(corvelo_get_state(), -1);
}

TEST_F(Corvelo, ASilentControllerCostsATenthOfASecondPerReplyByte) {
  open_line();
  controller().plan(ReplyPlan(Fault::silent));
  uint32_t version = 0xDEADBEEF;
  int32_t r = 0;
  Seconds took = timed([&] { r = corvelo_get_version(&version); });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(version, 0xDEADBEEFu);
  // Six reply bytes at a tenth of a second each make about 0.6 seconds. The lower bound sits just
  // under that, and the upper one leaves room for a slow machine.
  EXPECT_GE(took.count(), 0.55);
  EXPECT_LT(took.count(), 2.0);
  EXPECT_EQ(corvelo_get_state(), -1);
}

TEST_F(Corvelo, AReplyThatCameTooLateIsNotTakenForTheNextOne) {
  open_line();
  controller().set_state(0x7F);
  ReplyPlan late;
  late.pacing.delay = std::chrono::milliseconds(1200);  // after the six attempts
  controller().next(late);
  uint32_t version = 0xDEADBEEF;
  EXPECT_EQ(corvelo_get_version(&version), -1);
  while (controller_line().answered().size() < 6) usleep(20 * 1000);
  // By now all six bytes of the late version reply have arrived and lie unread. Getting 0x7F shows
  // that they are dropped before the new request is answered, since otherwise they would be read
  // as the state.
  EXPECT_EQ(corvelo_get_state(), 0x7F);
  EXPECT_EQ(version, 0xDEADBEEFu);
}

TEST_F(Corvelo, ReceiveMakesEveryAttemptAndCountsWhatCame) {
  open_line();
  controller_line().send("hello");
  uint8_t buf[16] = {};
  int32_t r = 0;
  // Each attempt takes one byte at most. Five of the eight find a letter, and the remaining three
  // wait about 0.3 seconds in total instead of ending the call early.
  Seconds took = timed([&] { r = corvelo_receive_data(buf, 8); });
  EXPECT_EQ(r, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 5), "hello");
  EXPECT_GE(took.count(), 0.25);  // three attempts that found nothing
  EXPECT_EQ(corvelo_receive_data(buf, 0), 0);
  // One more than INT32_MAX could not be returned as a count in an int32_t. The call is refused
  // before reading, so the buffer of 16 bytes is not overrun.
  EXPECT_EQ(corvelo_receive_data(buf, uint64_t(INT32_MAX) + 1), -1);
  EXPECT_EQ(corvelo_receive_data(nullptr, 1), -1);
}

// mcu_fd is -1 outside corvelo_OpenUart and corvelo_exit: every request is refused at once,
// and nothing reaches the line; null buffers are refused without a request.
TEST_F(Corvelo, RequestsWithoutAnOpenLineAreRefusedAtOnceWithNothingWritten) {
  uint8_t block[26];
  std::memset(block, 0xA5, sizeof block);
  uint32_t version = 0xDEADBEEF;
  const std::function<int32_t()> requests[] = {
      [] { return corvelo_command_send(0x01, 0xFF, 0xFF); },
      [] { return corvelo_control_tri(1); },
      [] { return corvelo_trigger_led_tmr(1); },
      [] { return corvelo_led_tmr(1); },
      [] { return corvelo_set_brightness(1); },
      [] { return corvelo_software_trigger(1); },
      [] { return corvelo_save_param(); },
      [] { return corvelo_led(1); },
      [] { return corvelo_set_do(1, 1); },
      [] { return corvelo_trigger_delay(1); },
      [] { return corvelo_trigger_tmr(1); },
      [] { return corvelo_get_state(); },
      [&] { return corvelo_get_version(&version); },
      [&] { return corvelo_read_light_info(block); },
      [&] { return corvelo_read_param(block); },
      [&] { return corvelo_receive_data(block, 4); },
  };
  // Run twice, before the first open and after the exit, so that a closed line has to behave like
  // one that was never opened.
  auto expect_refused = [&] {
    Seconds took = timed([&] {
      for (const auto &request : requests) EXPECT_EQ(request(), -1);
    });
    // Waiting for a single six-byte reply would already take 0.6 seconds, so staying below 0.5 for
    // all the requests shows that none of them waited for one.
    EXPECT_LT(took.count(), 0.5);
    EXPECT_EQ(version, 0xDEADBEEFu);
    EXPECT_EQ(block[0], 0xA5);
    EXPECT_TRUE(board.events().on("/dev/ttyS0").only("write").empty());
  };
  expect_refused();
  open_line();
  EXPECT_EQ(corvelo_exit(), 0);
  // A second exit finds nothing to close and still returns 0.
  EXPECT_EQ(corvelo_exit(), 0);
  expect_refused();

  // The line is open again, so the refusals below come from the null pointers and not from a
  // missing descriptor.
  open_line();
  EXPECT_EQ(corvelo_get_version(nullptr), -1);
  EXPECT_EQ(corvelo_read_light_info(nullptr), -1);
  EXPECT_EQ(corvelo_read_param(nullptr), -1);
  EXPECT_EQ(controller_line().written(), "");
}

}  // namespace
}  // namespace morvek_test
