// The morvek operations on the dovan, brask and sarn kinds: detection, the operations each
// kind serves reaching its driver with their results unchanged, the others returning 0
// without touching the board or their arguments, and morvekInitSPI making any kind a sarn
// board.
#include <termios.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "board_support.hpp"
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
    Arguments()
    {
        std::memset(bytes, 0xA5, sizeof bytes);
        std::memset(text, 'z', sizeof text);
    }
    bool untouched() const { return Arguments{}.same(*this); }
    bool same(const Arguments &o) const
    {
        return word == o.word && wide == o.wide && !std::memcmp(bytes, o.bytes, sizeof bytes) &&
               !std::memcmp(text, o.text, sizeof text);
    }
};

enum Kind : unsigned { dovan = 1, brask = 2, sarn = 4 };

struct Operation {
    const char *name;
    std::function<int32_t(Arguments &)> call;
    unsigned served;  // the kinds whose driver it reaches
};

// Every operation, with selector values each kind does and does not serve. CAN, serial and
// light-controller operations are called only where no driver serves them: they are tested on
// the boards that have those lines.
const Operation operations[] = {
    {"morvekComInit", [](Arguments &) { return morvekComInit("/dev/ttyS1", B9600); },
     dovan | brask},
    {"morvekComSend", [](Arguments &) { return morvekComSend(5, "text", 4); }, dovan | brask},
    {"morvekComReceive", [](Arguments &a) { return morvekComReceive(5, a.text, sizeof a.text); },
     dovan | brask},
    {"morvekGpioOutSet io 2", [](Arguments &) { return morvekGpioOutSet(0, 1, 2); }, 0},
    {"morvekGpioOutSet io 0", [](Arguments &) { return morvekGpioOutSet(0, 1, 0); }, 0},
    {"morvekGpioOutGet io 2", [](Arguments &a) { return morvekGpioOutGet(0, &a.word, 2); }, 0},
    {"morvekGpioInGet io 7", [](Arguments &a) { return morvekGpioInGet(0, &a.word, 7); }, 0},
    {"morvekGpioOutSet", [](Arguments &) { return morvekGpioOutSet(1, 1, 1); }, dovan | brask},
    {"morvekGpioOutGet", [](Arguments &a) { return morvekGpioOutGet(2, &a.word, 1); },
     dovan | brask},
    {"morvekGpioInGet", [](Arguments &a) { return morvekGpioInGet(0, &a.word, 1); },
     dovan | brask},
    {"morvekGpioLedSet", [](Arguments &) { return morvekGpioLedSet(0, 0); }, dovan},
    {"morvekBuzzer", [](Arguments &) { return morvekBuzzer(); }, dovan | brask},
    {"morvekAdcGet", [](Arguments &a) { return morvekAdcGet(0, &a.wide); }, 0},
    {"morvekWdt", [](Arguments &) { return morvekWdt(1, 10); }, dovan | brask},
    {"morvekCanInit", [](Arguments &) { return morvekCanInit("can0", 500000); }, dovan},
    {"morvekCanSend", [](Arguments &a) { return morvekCanSend("can0", 0x123, 2, a.bytes); },
     dovan},
    {"morvekSendSPI", [](Arguments &a) { return morvekSendSPI(a.bytes, 2); }, sarn},
    {"morvekReceiveSPI",
     [](Arguments &a) { return morvekReceiveSPI(a.bytes, 1, a.bytes + 8, 3); }, sarn},
    {"morvekCloseSPI", [](Arguments &) { return morvekCloseSPI(); }, sarn},
    {"morvekGetState", [](Arguments &) { return morvekGetState(); }, 0},
    {"morvekSetLedBrightness", [](Arguments &) { return morvekSetLedBrightness(0, 50); }, 0},
    {"morvekReadLightInfo", [](Arguments &a) { return morvekReadLightInfo(a.bytes); }, 0},
    {"morvekSoftwareTrigger", [](Arguments &) { return morvekSoftwareTrigger(257); }, 0},
    {"morvekLedOffTmr", [](Arguments &) { return morvekLedOffTmr(0, 100); }, 0},
    {"morvekLedTriggerTmr", [](Arguments &) { return morvekLedTriggerTmr(0, 100); }, 0},
    {"morvekTriggerDelay", [](Arguments &) { return morvekTriggerDelay(0, 100); }, 0},
    {"morvekTriggerTmr", [](Arguments &) { return morvekTriggerTmr(0, 100); }, 0},
    {"morvekSaveParam", [](Arguments &) { return morvekSaveParam(); }, 0},
    {"morvekReadParam", [](Arguments &a) { return morvekReadParam(a.bytes); }, 0},
    {"morvekGetMcuVersion", [](Arguments &a) { return morvekGetMcuVersion(&a.word); }, 0},
    {"morvekTriggerControl", [](Arguments &) { return morvekTriggerControl(1); }, 0},
    // The drivers' exits do nothing.
    {"morvekExit", [](Arguments &) { return morvekExit(); }, 0},
};

struct KindCase {
    const char *board;
    const char *hostname;
    Kind kind;
};

void PrintTo(const KindCase &c, std::ostream *os) { *os << c.hostname; }

class Dispatch : public ::testing::TestWithParam<KindCase> {
protected:
    // The kind in board_flag, as the application gets it.
    void SetUp() override
    {
        board.set_hostname(GetParam().hostname);
        Printed printed;
        if (GetParam().kind == sarn)
            ASSERT_EQ(printing(printed, [] { return morvekInitSPI("/dev/spidev0.0", 0, 8, 1000000); }), 0);
        else
            ASSERT_EQ(printing(printed, [] { return morvekInit(); }), 0);
        board.clear_events();
    }
    TestBoard board{GetParam().board};
};

TEST_P(Dispatch, OperationsTheKindLacksReturnZeroAndTouchNothing)
{
    for (const Operation &op : operations) {
        if (op.served & GetParam().kind)
            continue;
        SCOPED_TRACE(op.name);
        Arguments a;
        Printed printed;
        EXPECT_EQ(printing(printed, [&] { return op.call(a); }), 0);
        EXPECT_EQ(printed.out, "");
        EXPECT_TRUE(a.untouched());
        EXPECT_TRUE(board.events().empty()) << board.events().describe();
    }
    // The CAN receive prints its line on every kind, and returns 0 on those without CAN.
    if (GetParam().kind != dovan) {
        Printed printed;
        EXPECT_EQ(printing(printed, [] { return morvekCanReceive("can0", 1, 0); }), 0);
        EXPECT_EQ(printed.out, "Calling can_receive for CAN interface: can0\n");
    }
    EXPECT_TRUE(commands(board).empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, Dispatch,
                         ::testing::Values(KindCase{"dovan", "dovan", dovan},
                                           KindCase{"brask", "brask-desktop", brask},
                                           KindCase{"brask", "kylinos", brask},
                                           KindCase{"sarn", "sarn", sarn}),
                         [](const auto &param) {
                             std::string name = param.param.hostname;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(Detection, HostNamesOfTheseKinds)
{
    const struct {
        const char *board, *hostname;
        int32_t result, flag;
        const char *printed;
    } cases[] = {
        {"dovan", "dovan", 0, BOARD_DOVAN, "Hostname: dovan\nboard_flag:3\n"},
        {"brask", "brask-desktop", 0, BOARD_BRASK, "Hostname: brask-desktop\nboard_flag:6\n"},
        {"brask", "kylinos", 0, BOARD_BRASK, "Hostname: kylinos\nboard_flag:6\n"},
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

TEST(Served, DovanOperationsReachTheDriver)
{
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
    EXPECT_TRUE(board.saw({wrote(value_file(5), "1"), read_from(value_file(5)),
                           read_from(value_file(98)), wrote(value_file(148), "0"),
                           wrote("/dev/watchdog", "V"), opened("/dev/ttyS1")}));
    close(port);
    board.clear_events();
    EXPECT_EQ(morvekBuzzer(), 0);
    EXPECT_EQ(board.events().on(value_file(21)).only("write").size(), 180u);
}

TEST(Served, BraskResultsComeBackUnchanged)
{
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

TEST(Served, SarnOperationsReachTheDriver)
{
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
    EXPECT_TRUE(board.saw({Step{"/dev/spidev0.0", "mosi", "\x9f\0\0\0"s, {}, {}},
                           Step{"/dev/spidev0.0", "mosi", "\x9f"s, {}, {}},
                           closed("/dev/spidev0.0")}));
}

// Opening the SPI link makes the board a sarn board, whatever kind was detected; the earlier
// kind's operations then do nothing.
TEST(InitSpi, MakesAnyKindSarn)
{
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
        EXPECT_EQ(printing(printed, [&] { return morvekInitSPI(c.device, 0, 8, 1000000); }),
                  c.opened);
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
