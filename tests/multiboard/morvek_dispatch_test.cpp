// Board detection from "/etc/hostname", and the dispatch: served operations reach the pelk
// driver, unserved ones return 0 and leave the board untouched.
#include <unistd.h>

#include <functional>

#include "core/regular_file.hpp"
#include "morvek.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

class Dispatch : public PelkBoard {
 protected:
  void hostname_file(const std::string &content) {
    auto file = std::dynamic_pointer_cast<RegularFile>(board.board().find("/etc/hostname"));
    ASSERT_TRUE(file);
    file->set_content(content);
  }
};

TEST_F(Dispatch, DetectsTheBoardFromTheWholeHostName) {
  const struct {
    const char *content;  // of "/etc/hostname"; null: no such file
    int32_t result, board;
    const char *out, *err;
  } cases[] = {
      {"pelk\n", 0, BOARD_PELK, "Hostname: pelk\nboard_flag:1\n", ""},
      {"kylinos\n", 0, BOARD_BRASK, "Hostname: kylinos\nboard_flag:6\n", ""},
      {"pelk\r\n", -1, BOARD_NONE, "Hostname: pelk\r\n", ""},
      {"Pelk\n", -1, BOARD_NONE, "Hostname: Pelk\n", ""},
      {"", -1, BOARD_NONE, "", "Error reading from file\n"},
      {nullptr, -1, BOARD_NONE, "", "Error opening file: No such file or directory\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    if (c.content) hostname_file(c.content);
    else board.vanish("/etc/hostname");
    int32_t r = 0;
    Printed p = printed([&] { r = morvekInit(); });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(board_flag, c.board);
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, c.err);
    morvekExit();
  }
}

TEST_F(Dispatch, PelkKeepsItsKindWhenTheControllerLineIsMissing) {
  board.vanish("/dev/ttyS0");
  EXPECT_EQ(morvekInit(), -1);
  EXPECT_EQ(board_flag, BOARD_PELK);
  EXPECT_EQ(morvekGpioOutSet(2, 1, 1), -1);
}

TEST_F(Dispatch, PelkOperationsReachTheDriver) {
  board.set_input(98, 1);
  ASSERT_EQ(morvekInit(), 0);
  EXPECT_EQ(morvekGpioOutSet(2, 1, 1), 0);
  uint32_t outputs = 0, inputs = 0;
  EXPECT_EQ(morvekGpioOutGet(255, &outputs, 1), 0);
  EXPECT_EQ(outputs, 0x04u);
  EXPECT_EQ(morvekGpioInGet(255, &inputs, 1), 0);
  EXPECT_EQ(inputs, 0x1u);
  EXPECT_EQ(morvekGpioLedSet(2, 1), 0);
  EXPECT_EQ(board.line(58).value, 1);
  EXPECT_EQ(board.serial("/dev/ttyS0").written(),
            bytes({0xA0, 0x02, 0x01, 0xA3, 0xA1, 0xFF, 0xFF, 0x9F}));

  int fd = morvekComInit("/dev/ttyS2", B9600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(morvekComSend(fd, "ping", 999), 0);  // the length is not used
  EXPECT_EQ(board.serial("/dev/ttyS2").written(), "ping");
  board.serial("/dev/ttyS2").send("pong");
  char buf[8];
  EXPECT_EQ(morvekComReceive(fd, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "pong");
  close(fd);

  EXPECT_EQ(morvekExit(), 0);
  EXPECT_EQ(board.serial("/dev/ttyS0").descriptors(getpid()), 0);
  EXPECT_EQ(board_flag, BOARD_PELK);
}

using Operation = std::function<int32_t()>;

// Every operation with arguments that would show a change: the results start at a marker.
struct Marked {
  uint32_t u32 = 0xA5A5A5A5;
  uint64_t u64 = 0xA5A5A5A5A5A5A5A5;
  uint8_t buffer[32] = {0xA5};
  char text[8] = {'m'};
  bool untouched() const { return u32 == 0xA5A5A5A5 && u64 == 0xA5A5A5A5A5A5A5A5 && buffer[0] == 0xA5 && text[0] == 'm'; }
};

std::vector<std::pair<const char *, Operation>> operations(Marked &m, bool pelk_served) {
  static const uint8_t data[2] = {1, 2};
  std::vector<std::pair<const char *, Operation>> ops = {
      {"AdcGet", [&] { return morvekAdcGet(0, &m.u64); }},
      {"SendSPI", [] { return morvekSendSPI(data, 2); }},
      {"ReceiveSPI", [&] { return morvekReceiveSPI(data, 2, m.buffer, 4); }},
      {"CloseSPI", [] { return morvekCloseSPI(); }},
      {"GetState", [] { return morvekGetState(); }},
      {"SetLedBrightness", [] { return morvekSetLedBrightness(0, 9); }},
      {"ReadLightInfo", [&] { return morvekReadLightInfo(m.buffer); }},
      {"SoftwareTrigger", [] { return morvekSoftwareTrigger(257); }},
      {"LedOffTmr", [] { return morvekLedOffTmr(0, 10); }},
      {"LedTriggerTmr", [] { return morvekLedTriggerTmr(0, 10); }},
      {"TriggerDelay", [] { return morvekTriggerDelay(0, 10); }},
      {"TriggerTmr", [] { return morvekTriggerTmr(0, 10); }},
      {"SaveParam", [] { return morvekSaveParam(); }},
      {"ReadParam", [&] { return morvekReadParam(m.buffer); }},
      {"GetMcuVersion", [&] { return morvekGetMcuVersion(&m.u32); }},
      {"TriggerControl", [] { return morvekTriggerControl(1); }},
      // Selector values pelk does not serve.
      {"GpioOutSet io_type 2", [] { return morvekGpioOutSet(0, 1, 2); }},
      {"GpioOutGet io_type 0", [&] { return morvekGpioOutGet(0, &m.u32, 0); }},
      {"GpioInGet io_type 2", [&] { return morvekGpioInGet(255, &m.u32, 2); }},
  };
  if (!pelk_served) {
    std::vector<std::pair<const char *, Operation>> more = {
        {"Exit", [] { return morvekExit(); }},
        {"ComInit", [] { return morvekComInit("/dev/ttyS1", B9600); }},
        {"ComSend", [] { return morvekComSend(0, "text", 4); }},
        {"ComReceive", [&] { return morvekComReceive(0, m.text, sizeof m.text); }},
        {"GpioOutSet", [] { return morvekGpioOutSet(0, 1, 1); }},
        {"GpioOutGet", [&] { return morvekGpioOutGet(0, &m.u32, 1); }},
        {"GpioInGet", [&] { return morvekGpioInGet(0, &m.u32, 1); }},
        {"GpioLedSet", [] { return morvekGpioLedSet(0, 1); }},
        {"Buzzer", [] { return morvekBuzzer(); }},
        {"Wdt", [] { return morvekWdt(1, 30); }},
        {"CanInit", [] { return morvekCanInit("can0", 500000); }},
        {"CanSend", [] { return morvekCanSend("can0", 0x123, 2, data); }},
    };
    ops.insert(ops.end(), more.begin(), more.end());
  }
  return ops;
}

void expect_unserved(TestBoard &board, bool pelk_served) {
  Marked m;
  for (const auto &[name, op] : operations(m, pelk_served)) {
    SCOPED_TRACE(name);
    int32_t r = -7;
    Printed p = printed([&] { r = op(); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_TRUE(m.untouched());
  }
  EXPECT_TRUE(board.events().empty()) << board.events().describe();
}

TEST_F(Dispatch, BeforeDetectionEveryOperationReturnsZeroAndTouchesNothing) {
  expect_unserved(board, false);
  Printed p = printed([] { EXPECT_EQ(morvekCanReceive("can0", 0, 0), 0); });
  EXPECT_EQ(p.out, "Calling can_receive for CAN interface: can0\n");
  EXPECT_TRUE(board.events().empty());
}

TEST_F(Dispatch, OperationsPelkDoesNotHaveReturnZeroAndTouchNothing) {
  ASSERT_EQ(morvekInit(), 0);
  board.clear_events();
  expect_unserved(board, true);
  EXPECT_EQ(board.serial("/dev/ttyS0").written(), "");
}

TEST_F(Dispatch, CanReceiveOnAKindWithoutCanOnlyPrintsItsLine) {
  board.set_hostname("kylinos");
  ASSERT_EQ(morvekInit(), 0);
  board.clear_events();
  Printed p = printed([] { EXPECT_EQ(morvekCanReceive("can0", 1, 0), 0); });
  EXPECT_EQ(p.out, "Calling can_receive for CAN interface: can0\n");
  EXPECT_TRUE(board.events().empty()) << board.events().describe();
}

}  // namespace
}  // namespace morvek_test
