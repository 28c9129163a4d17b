// SPDX-License-Identifier: MIT
// The morvek operations on every board kind: each operation on each kind either reaches the
// kind's driver or returns 0 without touching the board or its arguments; detection of the
// dovan, brask and sarn kinds; results coming back unchanged; morvekInitSPI making any kind a
// sarn board.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "board_support.hpp"
#include "drivers/tty/mcu/mirt_io.hpp"
#include "morvek.h"

namespace {

using namespace boardsim;
using namespace morvek_test;
using namespace std::string_literals;

// What the operations are given to write into; none of it may change where nothing is served.
struct Arguments {
  uint32_t word = 0xDEADBEEF;
  uint64_t wide = 0xDEADBEEFCAFEF00D;
  uint8_t bytes[32];
  char text[32];
  Arguments() {
    std::memset(bytes, 0xA5, sizeof bytes);
    std::memset(text, 'z', sizeof text);
  }
  bool untouched() const { return Arguments{}.same(*this); }
  bool same(const Arguments &o) const {
    return word == o.word && wide == o.wide && !std::memcmp(bytes, o.bytes, sizeof bytes) &&
           !std::memcmp(text, o.text, sizeof text);
  }
};

enum Kind : unsigned {
  none = 1,
  pelk = 2,
  mirt = 4,
  dovan = 8,
  sarn = 16,
  corvelo = 32,
  brask = 64,
  every = 127,
};

struct KindCase {
  const char *name;
  Kind kind;
  const char *board;
};

const KindCase kinds[] = {
    {"none", none, "pelk"},  // before morvekInit, on a board where everything can be touched
    {"pelk", pelk, "pelk"}, {"mirt", mirt, "mirt"},          {"dovan", dovan, "dovan"},
    {"sarn", sarn, "sarn"}, {"corvelo", corvelo, "corvelo"}, {"brask", brask, "brask"},
};

// One operation's call, on the board of the kind under test.
struct Call {
  TestBoard &board;
  Arguments &a;
  int32_t port;           // an application port that morvekComInit opened, where it serves
  const char *read_line;  // the line morvekComReceive reads, where it serves
  // The far end of that line sends text (before the call, so that the log is clear of it).
  void peer_sends(const char *text) {
    if (read_line != nullptr) board.serial(read_line).send(text);
    board.clear_events();
  }
};

// What a served operation leaves: by default an entry in the board's log, a command run, or a
// printed line.
using Reached = std::function<bool(Call &, const Printed &)>;

bool left_a_trace(Call &c, const Printed &printed) {
  return !c.board.events().empty() || !commands(c.board).empty() || !printed.out.empty();
}

struct Operation {
  const char *name;
  std::function<int32_t(Call &)> call;
  unsigned served;  // the kinds whose driver it reaches
  Reached reached = left_a_trace;
  const char *unserved_prints = "";
};

const char *const receive_line = "Calling can_receive for CAN interface: can0\n";

const Operation operations[] = {
    {"ComInit", [](Call &) { return morvekComInit("/dev/ttyS2", B9600); },
     pelk | mirt | dovan | corvelo | brask},
    {"ComSend", [](Call &c) { return morvekComSend(c.port, "text", 4); },
     pelk | mirt | dovan | brask},
    {"ComReceive",
     [](Call &c) {
       c.peer_sends("pong");
       return morvekComReceive(c.port, c.a.text, 5);
     },
     pelk | mirt | dovan | corvelo | brask,
     [](Call &c, const Printed &) { return std::string(c.a.text, 4) == "pong"; }},
    // corvelo's output write takes every selector value.
    {"GpioOutSet io 1", [](Call &) { return morvekGpioOutSet(1, 1, 1); },
     pelk | dovan | corvelo | brask},
    {"GpioOutSet io 2", [](Call &) { return morvekGpioOutSet(1, 1, 2); }, mirt | corvelo},
    {"GpioOutSet io 7", [](Call &) { return morvekGpioOutSet(3, 1, 7); }, corvelo},
    {"GpioOutGet io 1", [](Call &c) { return morvekGpioOutGet(2, &c.a.word, 1); },
     pelk | dovan | brask},
    {"GpioOutGet io 2", [](Call &c) { return morvekGpioOutGet(2, &c.a.word, 2); }, mirt},
    {"GpioInGet io 1", [](Call &c) { return morvekGpioInGet(0, &c.a.word, 1); },
     pelk | dovan | brask},
    {"GpioInGet io 2", [](Call &c) { return morvekGpioInGet(0, &c.a.word, 2); }, mirt},
    {"GpioInGet io 0", [](Call &c) { return morvekGpioInGet(0, &c.a.word, 0); }, 0},
    {"GpioLedSet", [](Call &) { return morvekGpioLedSet(0, 1); }, pelk | mirt | dovan | corvelo},
    {"Buzzer", [](Call &) { return morvekBuzzer(); }, pelk | mirt | dovan | brask},
    {"AdcGet", [](Call &c) { return morvekAdcGet(0, &c.a.wide); }, mirt},
    {"Wdt", [](Call &) { return morvekWdt(1, 10); }, pelk | mirt | dovan | brask},
    {"CanInit", [](Call &) { return morvekCanInit("can0", 500000); }, pelk | mirt | dovan},
    {"CanSend", [](Call &c) { return morvekCanSend("can0", 0x123, 2, c.a.bytes); },
     pelk | mirt | dovan},
    // Every kind prints the opening line; the served ones open a socket too.
    {"CanReceive", [](Call &) { return morvekCanReceive("can0", 0, 0); }, pelk | mirt | dovan,
     [](Call &c, const Printed &) { return !c.board.events().empty(); }, receive_line},
    {"InitSPI", [](Call &) { return morvekInitSPI("/dev/spidev0.0", 0, 8, 1000000); }, every},
    {"SendSPI", [](Call &c) { return morvekSendSPI(c.a.bytes, 2); }, sarn},
    {"ReceiveSPI", [](Call &c) { return morvekReceiveSPI(c.a.bytes, 1, c.a.bytes + 8, 3); }, sarn},
    {"CloseSPI", [](Call &) { return morvekCloseSPI(); }, sarn},
    {"GetState", [](Call &) { return morvekGetState(); }, corvelo},
    {"SetLedBrightness", [](Call &) { return morvekSetLedBrightness(0, 50); }, corvelo},
    {"ReadLightInfo", [](Call &c) { return morvekReadLightInfo(c.a.bytes); }, corvelo},
    {"SoftwareTrigger", [](Call &) { return morvekSoftwareTrigger(257); }, corvelo},
    {"LedOffTmr", [](Call &) { return morvekLedOffTmr(0, 100); }, corvelo},
    {"LedTriggerTmr", [](Call &) { return morvekLedTriggerTmr(0, 100); }, corvelo},
    {"TriggerDelay", [](Call &) { return morvekTriggerDelay(0, 100); }, corvelo},
    {"TriggerTmr", [](Call &) { return morvekTriggerTmr(0, 100); }, corvelo},
    {"SaveParam", [](Call &) { return morvekSaveParam(); }, corvelo},
    {"ReadParam", [](Call &c) { return morvekReadParam(c.a.bytes); }, corvelo},
    {"GetMcuVersion", [](Call &c) { return morvekGetMcuVersion(&c.a.word); }, corvelo},
    {"TriggerControl", [](Call &) { return morvekTriggerControl(1); }, corvelo},
    // The controller line closed. The dovan, sarn and brask exits do nothing, which looks the
    // same as no exit.
    {"Exit", [](Call &) { return morvekExit(); }, pelk | mirt | corvelo,
     [](Call &c, const Printed &) {
       return c.board.serial("/dev/ttyS0").descriptors(getpid()) == 0;
     }},
};

void PrintTo(const Operation &op, std::ostream *os) { *os << op.name; }
void PrintTo(const KindCase &k, std::ostream *os) { *os << k.name; }

class Dispatch : public ::testing::TestWithParam<std::tuple<KindCase, Operation>> {
 protected:
  // The kind in board_flag as the application gets it, with what its operations need: the
  // corvelo controller line, an application port, the dovan lines exported.
  void SetUp() override {
    Printed printed;
    switch (kind.kind) {
      case none: break;
      case sarn:
        ASSERT_EQ(printing(printed, [] { return morvekInitSPI("/dev/spidev0.0", 0, 8, 1000000); }),
                  0);
        break;
      default:
        if (kind.kind == dovan) {
          ASSERT_EQ(board.set("startup.export_io", "1"), "");
        }
        ASSERT_EQ(printing(printed, [] { return morvekInit(); }), 0);
    }
    if (kind.kind == corvelo) {
      ASSERT_EQ(morvekComInit(read_line = "/dev/ttyS0", B9600), 0);
    }
    if (kind.kind & (pelk | mirt | dovan | brask)) {
      ASSERT_GE(port = morvekComInit(read_line = "/dev/ttyS1", B9600), 0);
    }
    board.clear_events();
  }
  const KindCase kind = std::get<0>(GetParam());
  const Operation op = std::get<1>(GetParam());
  TestBoard board{kind.board};
  int32_t port = 5;
  // Unset where nothing opened a line: a line nobody set up is cooked and would echo.
  const char *read_line = nullptr;
};

TEST_P(Dispatch, ReachesTheDriverOrReturnsZeroAndTouchesNothing) {
  Arguments a;
  Call call{board, a, port, read_line};
  Printed printed;
  const int32_t result = printing(printed, [&] { return op.call(call); });
  if (op.served & kind.kind) {
    EXPECT_TRUE(op.reached(call, printed)) << board.events().describe();
    return;
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(printed.out, op.unserved_prints);
  EXPECT_EQ(printed.err, "");
  EXPECT_TRUE(a.untouched());
  EXPECT_TRUE(board.events().empty()) << board.events().describe();
  EXPECT_TRUE(commands(board).empty());
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Dispatch,
                         ::testing::Combine(::testing::ValuesIn(kinds),
                                            ::testing::ValuesIn(operations)),
                         [](const auto &param) {
                           std::string name = std::string(std::get<0>(param.param).name) + "_" +
                                              std::get<1>(param.param).name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST(Detection, HostNamesOfTheseKinds) {
  const struct {
    const char *board, *hostname;
    int32_t result, flag;
    const char *printed;
  } cases[] = {
      {"dovan", "dovan", 0, BOARD_DOVAN, "Hostname: dovan\nboard_flag:3\n"},
      {"brask", "brask-desktop", 0, BOARD_BRASK, "Hostname: brask-desktop\nboard_flag:6\n"},
      {"brask", "kylinos", 0, BOARD_BRASK, "Hostname: kylinos\nboard_flag:6\n"},
      {"mirt", "pelk-lan2", 0, BOARD_MIRT, "Hostname: pelk-lan2\nboard_flag:2\n"},
      {"corvelo", "nuvastra-desktop", 0, BOARD_CORVELO,
       "Hostname: nuvastra-desktop\nboard_flag:5\n"},
      {"sarn", "sarn", -1, BOARD_NONE, "Hostname: sarn\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.hostname);
    TestBoard board(c.board);
    board.set_hostname(c.hostname);
    Printed printed;
    EXPECT_EQ(printing(printed, [] { return morvekInit(); }), c.result);
    EXPECT_EQ(printed.out, c.printed);
    EXPECT_EQ(board_flag, c.flag);
  }
}

TEST(Served, DovanOperationsReachTheDriver) {
  TestBoard board("dovan");
  ASSERT_EQ(board.set("startup.export_io", "1"), "");
  ASSERT_EQ(morvekInit(), 0);
  board.set_input(98, 1);
  uint32_t r = 0;
  EXPECT_EQ(morvekGpioOutSet(1, 1, 1), 0);
  EXPECT_EQ(morvekGpioOutGet(1, &r, 1), 0);
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(morvekGpioInGet(0, &r, 1), 0);
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(morvekGpioOutSet(4, 1, 1), -1);  // the driver's refusal, unchanged
  EXPECT_EQ(morvekGpioLedSet(3, 0), 0);
  EXPECT_EQ(morvekWdt(0, 10), 0);
  const int32_t port = morvekComInit("/dev/ttyS1", B9600);
  EXPECT_GE(port, 0);
  EXPECT_TRUE(
      board.saw({wrote(value_file(5), "1"), read_from(value_file(5)), read_from(value_file(98)),
                 wrote(value_file(148), "0"), wrote("/dev/watchdog", "V"), opened("/dev/ttyS1")}));
  close(port);
  board.clear_events();
  EXPECT_EQ(morvekBuzzer(), 0);
  EXPECT_EQ(board.events().on(value_file(21)).only("write").size(), 180u);
}

TEST(Served, BraskResultsComeBackUnchanged) {
  TestBoard board("brask");
  ASSERT_EQ(morvekInit(), 0);
  uint32_t r = 0;
  EXPECT_EQ(morvekGpioOutSet(4, 1, 1), 1);
  EXPECT_EQ(morvekGpioOutGet(4, &r, 1), 1);
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(morvekGpioOutGet(9, &r, 1), 0);
  EXPECT_EQ(morvekGpioInGet(3, &r, 1), 1);  // line 4 made an input: level 0
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(commands(board),
            (std::vector<std::string>{"echo out > /dev/GPIO4_Set", "echo 1 > /dev/GPIO4_Value",
                                      "cat /dev/GPIO4_Value", "cat /dev/GPIO4_Value",
                                      "echo in > /dev/GPIO4_Set", "cat /dev/GPIO4_Value"}));
  EXPECT_EQ(morvekWdt(1, 20), 0);
  EXPECT_EQ(morvekComInit("/dev/ttyUSB0", B9600), -1);
  EXPECT_TRUE(board.saw({opened("/dev/watchdog"), opened("/dev/ttyUSB0").fails(ENOENT)}));
  board.clear_events();
  EXPECT_EQ(morvekBuzzer(), 0);
  EXPECT_EQ(board.events().on(value_file(106)).only("write").size(), 180u);
}

TEST(Served, MirtOperationsReachTheDriverWithTheirResultsUnchanged) {
  TestBoard board("mirt");
  ASSERT_EQ(morvekInit(), 0);
  auto &io = board.serial("/dev/ttyS0").far_end_as<MirtIo>();
  io.set_inputs(0x5);
  io.set_adc(0, 300);
  uint32_t r = 0;
  uint64_t wide = 0;
  EXPECT_EQ(morvekGpioOutSet(255, 0x0F, 2), 0);
  EXPECT_EQ(morvekGpioOutGet(255, &r, 2), 0);
  EXPECT_EQ(r, 0x0Fu);
  EXPECT_EQ(morvekGpioInGet(255, &r, 2), 0);
  EXPECT_EQ(r, 0x5u);
  EXPECT_EQ(morvekAdcGet(0, &wide), 0);
  EXPECT_EQ(wide, 300u);
  EXPECT_EQ(morvekGpioLedSet(4, 1), 0);
  EXPECT_EQ(board.line(60).value, 1);
  EXPECT_EQ(morvekExit(), 0);
  EXPECT_EQ(board.serial("/dev/ttyS0").descriptors(getpid()), 0);
  // The driver's refusals of a closed line, as they are.
  EXPECT_EQ(morvekGpioOutSet(0, 1, 2), -1);
  EXPECT_EQ(morvekGpioInGet(0, &r, 2), 1);
  EXPECT_EQ(morvekAdcGet(0, &wide), -1);
}

// The corvelo operations drop the arguments their driver does not take.
TEST(Served, CorveloOperationsReachTheDriverWithTheArgumentsItTakes) {
  TestBoard board("corvelo");
  ASSERT_EQ(morvekInit(), 0);
  EXPECT_EQ(morvekComInit("/dev/ttyS0", B9600), 0);  // the descriptor stays in the driver
  SerialLine &line = board.serial("/dev/ttyS0");
  EXPECT_EQ(morvekSoftwareTrigger(257), 0);  // the low 8 bits
  EXPECT_EQ(morvekSetLedBrightness(7, 9), 0);
  EXPECT_EQ(morvekLedOffTmr(7, 300), 0);
  EXPECT_EQ(morvekGpioLedSet(4, 1), 0);
  EXPECT_EQ(morvekGpioOutSet(3, 0, 7), 0);
  EXPECT_EQ(line.written(),
            "\x57\xAF\x01\xFF\xAE"
            "\x57\xAB\x09\xFF\xA2"
            "\x57\xA4\x01\x2C\x76"
            "\x57\xC1\x01\xFF\xC0"
            "\x57\xD1\xFF\xF7\x26"s);
  uint32_t version = 0;
  EXPECT_EQ(morvekGetMcuVersion(&version), 0);
  EXPECT_EQ(version, 0x01020304u);
  EXPECT_EQ(morvekGetState(), 0);

  // Receiving reads the controller line whatever descriptor is given, and counts.
  char buf[4] = {};
  line.send("ok");
  EXPECT_EQ(morvekComReceive(77, buf, 3), 2);
  EXPECT_STREQ(buf, "ok");
  EXPECT_EQ(morvekComReceive(77, buf, 0), 0);
  EXPECT_EQ(morvekComReceive(77, buf, uint64_t(INT32_MAX) + 1), -1);

  EXPECT_EQ(morvekExit(), 0);
  EXPECT_EQ(line.descriptors(getpid()), 0);
  EXPECT_EQ(morvekGetState(), -1);  // the driver's refusal of a closed line, as it is
}

TEST(Served, SarnOperationsReachTheDriver) {
  TestBoard board("sarn");
  ASSERT_EQ(morvekInitSPI("/dev/spidev0.0", 0, 8, 1000000), 0);
  const uint8_t read_id = 0x9F;
  uint8_t reply[3] = {};
  EXPECT_EQ(morvekReceiveSPI(&read_id, 1, reply, 3), 0);
  EXPECT_EQ(std::string(reply, reply + 3), "\xef\x40\x17"s);
  EXPECT_EQ(morvekSendSPI(&read_id, 1), 0);
  EXPECT_EQ(morvekSendSPI(&read_id, 0), 1);  // the driver's failure, unchanged
  EXPECT_EQ(morvekCloseSPI(), 0);
  EXPECT_EQ(spi_fd, -1);
  EXPECT_TRUE(
      board.saw({Step{"/dev/spidev0.0", "mosi", "\x9f\0\0\0"s, {}, {}},
                 Step{"/dev/spidev0.0", "mosi", "\x9f"s, {}, {}}, closed("/dev/spidev0.0")}));
}

// Opening the SPI link makes the board a sarn board, whatever kind was detected; the earlier
// kind's operations then do nothing.
TEST(InitSpi, MakesAnyKindSarn) {
  const struct {
    const char *board, *hostname, *device;
    int32_t opened;
  } cases[] = {
      {"dovan", "dovan", "/dev/spidev0.0", -1},
      {"brask", "kylinos", "/dev/spidev0.0", -1},
      {"sarn", "dovan", "/dev/spidev0.0", 0},
      {"sarn", "brask-desktop", "/dev/spidev0.0", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.board) + " named " + c.hostname);
    TestBoard board(c.board);
    board.set_hostname(c.hostname);
    ASSERT_EQ(morvekInit(), 0);
    Printed printed;
    EXPECT_EQ(printing(printed, [&] { return morvekInitSPI(c.device, 0, 8, 1000000); }), c.opened);
    EXPECT_EQ(board_flag, BOARD_SARN);
    board.clear_events();
    uint32_t r = 0xDEADBEEF;
    EXPECT_EQ(morvekGpioOutSet(4, 1, 1), 0);
    EXPECT_EQ(morvekGpioInGet(0, &r, 1), 0);
    EXPECT_EQ(morvekGpioLedSet(0, 1), 0);
    EXPECT_EQ(morvekWdt(1, 10), 0);
    EXPECT_EQ(morvekExit(), 0);
    EXPECT_EQ(r, 0xDEADBEEFu);
    EXPECT_TRUE(board.events().empty()) << board.events().describe();
    EXPECT_TRUE(commands(board).empty());
    EXPECT_EQ(morvekCloseSPI(), 0);
  }
}

}  // namespace
