// SPDX-License-Identifier: MIT
// The board's event stream as its consumers see it: one clock and one order for every event,
// observers, signals that change only when their value does, the front panel every kind
// declares, and faults in their written form.
#include <linux/can.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <set>

#include "../../sim/boards/registry.hpp"
#include "board_fixture.hpp"
#include "drivers/net/can/can_bus.hpp"
#include "kernel/json.hpp"

namespace boardsim::testing {
namespace {

using namespace std::string_literals;

std::vector<Event> signal_events(const Board &b, std::string_view name) {
  std::vector<Event> out;
  for (const Event &e : b.events())
    if (e.op == "signal" && e.path == name) out.push_back(e);
  return out;
}

TEST(Stream, ObserversSeeEveryEventInOrderOnTheBoardsClock) {
  TestBoard board("qzlib");
  std::vector<Event> seen;
  int id = board.board().observe([&seen](const Event &e) { seen.push_back(e); });
  ASSERT_EQ(store("/sys/class/gpio/export", "203"), 0);
  ASSERT_EQ(store("/sys/class/gpio/gpio203/direction", "out"), 0);
  ASSERT_EQ(store("/sys/class/gpio/gpio203/value", "1"), 0);
  board.events();  // everything served
  board.board().unobserve(id);
  ASSERT_EQ(store("/sys/class/gpio/gpio203/value", "0"), 0);
  board.events();

  std::vector<Event> all = board.board().events();
  ASSERT_FALSE(seen.empty());
  ASSERT_LT(seen.size(), all.size());  // nothing after unobserve
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].seq, all[i].seq);
    EXPECT_EQ(seen[i].op, all[i].op);
    if (i == 0) continue;
    EXPECT_GE(seen[i].time_us, seen[i - 1].time_us);
    EXPECT_GT(seen[i].seq, seen[i - 1].seq);
  }
  // This process made the calls; the board's clock runs from the board's making.
  EXPECT_EQ(all.front().pid, getpid());
  EXPECT_GE(all.front().time_us, 0);
  EXPECT_NEAR(all.front().time * 1e6, double(all.front().time_us), 1.0);
  // events_since gives what came after a sequence number, nothing before it.
  std::vector<Event> later = board.board().events_since(all[2].seq);
  ASSERT_EQ(later.size(), all.size() - 3);
  EXPECT_EQ(later.front().seq, all[3].seq);
  EXPECT_TRUE(board.board().events_since(all.back().seq).empty());
}

// The close of a descriptor that a process left open when it ended is seen by the board from
// the hang-up alone, and is still that process's.
TEST(Stream, ACloseTheBoardSeesOnlyAsAHangUpIsTheOpenersToo) {
  TestBoard board("qzlib");
  ASSERT_EQ(board.run({"sh", "-c", "exec 3> /sys/class/gpio/export"}), 0);
  EventLog log = board.events().on("/sys/class/gpio/export");
  ASSERT_EQ(log.only("open").size(), 1u) << log.describe();
  ASSERT_EQ(log.only("close").size(), 1u) << log.describe();
  EXPECT_GT(log.only("open")[0].pid, 0);
  EXPECT_EQ(log.only("close")[0].pid, log.only("open")[0].pid);
}

TEST(Stream, ASignalIsLoggedWhenItsValueChangesWithTheProcessThatChangedIt) {
  TestBoard board("qzlib");
  ASSERT_EQ(store("/sys/class/gpio/export", "203"), 0);
  ASSERT_EQ(store("/sys/class/gpio/gpio203/direction", "out"), 0);
  for (const char *v : {"1", "1", "0", "5"})
    ASSERT_EQ(store("/sys/class/gpio/gpio203/value", v), 0);
  EXPECT_EQ(board.set("gpio.132", "1"), "");
  EXPECT_EQ(board.set("gpio.132", "1"), "");
  board.events();
  Board &b = board.board();

  std::vector<Event> level = signal_events(b, "do1_gpio203");
  ASSERT_EQ(level.size(), 3u);  // 1, 0, 1: the repeated 1 changed nothing
  EXPECT_EQ(level[0].value, 1);
  EXPECT_EQ(level[1].value, 0);
  EXPECT_EQ(level[2].value, 1);
  EXPECT_EQ(level[0].pid, getpid());
  ASSERT_EQ(signal_events(b, "do1_gpio203.direction").size(), 1u);
  std::vector<Event> input = signal_events(b, "di1_gpio132");
  ASSERT_EQ(input.size(), 1u);
  EXPECT_EQ(input[0].value, 1);
  EXPECT_EQ(b.signal_value("do1_gpio203"), 1);
  EXPECT_EQ(b.signal_value("run_gpio140"), 0);
  EXPECT_EQ(b.signal_value("nosuch"), std::nullopt);
  // The test API's log of calls leaves the signals out.
  for (const Event &e : board.events()) EXPECT_NE(e.op, "signal");
}

TEST(Stream, ANameStandsForTheSignalOfItsItem) {
  struct Case {
    const char *kind, *name, *signal;
  } cases[] = {
      {"qzlib", "gpio203", "do1_gpio203"},
      {"qzlib", "203", "do1_gpio203"},
      {"qzlib", "do1_gpio203", "do1_gpio203"},
      {"qzlib", "do1_gpio203.direction", "do1_gpio203.direction"},
      {"qzlib", "watchdog", "watchdog.armed"},
      {"pelk", "gpio21", "buzzer_gpio21"},
      {"pelk", "ttyS0.outputs", "ttyS0.outputs"},
      {"tollen", "GPIO3", "GPIO3"},
      {"gateway", "userled-1", "userled-1"},
      {"gateway", "watchdog1", "watchdog1.armed"},
      {"qzio", "di", "di"},
      {"qzlib", "gpio7", ""},
      {"qzlib", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.name);
    std::string error;
    auto board = make_board(c.kind, error);
    ASSERT_TRUE(board) << error;
    EXPECT_EQ(board->find_signal(c.name), c.signal);
  }
}

// Every kind: the panel's names are unique, every signal it names exists, and every input
// item's key sets the input, which its signal then shows.
TEST(Stream, EveryKindsPanelNamesSignalsThatExistAndKeysThatSetItsInputs) {
  for (const BoardKind *kind : board_kinds()) {
    SCOPED_TRACE(kind->name);
    std::string error;
    auto board = make_board(kind->name, error);
    ASSERT_TRUE(board) << error;
    std::vector<PanelItem> panel = board->panel();
    EXPECT_FALSE(panel.empty());
    std::set<std::string> names;
    for (const PanelItem &item : panel) {
      EXPECT_TRUE(names.insert(item.name).second) << "twice: " << item.name;
      for (const std::string &s : item.signals)
        EXPECT_TRUE(board->signal_value(s)) << item.name << " names a missing signal " << s;
      if (item.kind != "input") continue;
      ASSERT_FALSE(item.setting.empty()) << item.name;
      ASSERT_FALSE(item.signals.empty()) << item.name;
      EXPECT_EQ(board->set(item.setting, "1"), "") << item.name;
      EXPECT_EQ(board->signal_value(item.signals.front()), 1) << item.name;
    }
    // The description names every signal with its width.
    Json d = board->describe_json();
    EXPECT_EQ(d["board"], kind->name);
    EXPECT_EQ(d["items"].size(), panel.size());
    EXPECT_EQ(d["signals"].size(), board->signals().size());
  }
}

TEST(Stream, FramesAndTheDevicesStateChangesAreEvents) {
  TestBoard board("pelk");
  // A controller's decoded request and its answer.
  int port = ::open("/dev/ttyS0", O_RDWR | O_NOCTTY);
  ASSERT_GE(port, 0);
  termios t{};
  cfmakeraw(&t);
  cfsetspeed(&t, B9600);  // the controller's speed
  ASSERT_EQ(tcsetattr(port, TCSANOW, &t), 0);
  const std::string write_all = "\xA0\xFF\x05\xA4"s, read_back = "\xA1\xFF\xFF\x9F"s;
  ASSERT_EQ(::write(port, write_all.data(), 4), 4);
  ASSERT_EQ(::write(port, read_back.data(), 4), 4);
  ::close(port);
  // A CAN frame from the peer.
  EXPECT_EQ(board.set("can.can0.bitrate", "500000"), "");
  EXPECT_EQ(board.set("can.can0.up", "1"), "");
  ASSERT_TRUE(board.can().inject("can0", can_frame_of(0x123 | CAN_EFF_FLAG, "\x11\x22")));
  EXPECT_TRUE(in_order(board.events(), {Step{"/dev/ttyS0", "request", write_all, {}, {}},
                                        Step{"/dev/ttyS0", "request", read_back, {}, {}},
                                        Step{"/dev/ttyS0", "reply", "\x05"s, {}, {}}}));
  EXPECT_TRUE(in_order(board.events(), {Step{"can0", "frame", "\x11\x22"s, {}, {}}}));
  Board &b = board.board();
  EXPECT_EQ(b.signal_value("ttyS0.outputs"), 5);
  EXPECT_EQ(b.signal_value("can0.up"), 1);
  EXPECT_EQ(b.signal_value("can0.bitrate"), 500000);
  // In the state: the frame with its identifier and flags apart, from the peer.
  Json state = Json::parse(board.state_json());
  bool found = false;
  for (const Json &e : state["events"])
    if (e["op"] == "frame")
      found = e["from"] == "peer" && e["id"] == 0x123 && e["flags"] == "EFF" && e["data"] == "1122";
  EXPECT_TRUE(found) << state["events"].dump();
  EXPECT_EQ(state["signals"]["ttyS0.outputs"], 5);
  EXPECT_EQ(state["panel"]["board"], "pelk");
}

TEST(Stream, AWatchdogShowsArmedTimeoutFeedsAndExpiry) {
  TestBoard board("qzio");
  Board &b = board.board();
  EXPECT_EQ(b.set("qzio.watchdog_timeout", "1"), "");
  int fd = ::open("/dev/qzio", O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ioctl(fd, 0xC0045507, nullptr), 0);  // enable
  ASSERT_EQ(::ioctl(fd, 0xC0045509, nullptr), 0);  // feed
  ::close(fd);
  EXPECT_EQ(b.signal_value("qzio.armed"), 1);
  EXPECT_EQ(b.signal_value("qzio.keepalives"), 1);
  EXPECT_EQ(b.signal_value("qzio.timeout"), 1);
  // Expiry well after its one second, however slow the machine.
  EXPECT_TRUE(
      wait_until([&] { return b.signal_value("qzio.expired") == 1; }, std::chrono::seconds(10)));
  EXPECT_EQ(b.signal_value("qzio.armed"), 0);
}

TEST(FaultSpecs, WrittenFormsSetTheFaultsOfTheTestApi) {
  struct Case {
    const char *spec;
    const char *path;  // what then fails
    const char *text;  // stored there
    int error;         // errno of the store (0: stored)
  } cases[] = {
      {"/sys/class/gpio/export:open:EACCES", "/sys/class/gpio/export", "203", EACCES},
      {"/sys/class/gpio/export:write:EIO:2", "/sys/class/gpio/export", "203", EIO},
      {"/sys/class/gpio/export:write:5:always", "/sys/class/gpio/export", "203", EIO},
      {"/sys/class/gpio/export:vanish", "/sys/class/gpio/export", "203", ENOENT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.spec);
    TestBoard board("qzlib");
    EXPECT_EQ(board.board().fault(c.spec), "");
    EXPECT_EQ(store(c.path, c.text), c.error);
  }
  TestBoard board("qzlib");
  Board &b = board.board();
  EXPECT_EQ(b.fault("/sys/class/gpio/export:short-write:2"), "");
  // "20" stored: there is no line 20.
  EXPECT_EQ(store("/sys/class/gpio/export", "203"), EINVAL);
  EXPECT_FALSE(b.exists("/sys/class/gpio/gpio203"));
  EXPECT_EQ(store("/sys/class/gpio/export", "203"), 0);
  EXPECT_TRUE(b.exists("/sys/class/gpio/gpio203"));
  EXPECT_EQ(b.fault("/sys/class/gpio/gpio203/value:read-gives:370a"), "");
  EXPECT_EQ(show("/sys/class/gpio/gpio203/value"), "7\n");
  EXPECT_EQ(show("/sys/class/gpio/gpio203/value"), "0\n");
  EXPECT_EQ(b.fault("/dev/watchdog:ioctl=0xC0045706:EPERM"), "");
  int fd = ::open("/dev/watchdog", O_RDWR);
  ASSERT_GE(fd, 0);
  int timeout = 10;
  EXPECT_EQ(::ioctl(fd, 0xC0045706, &timeout), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(::write(fd, "V", 1), 1);
  ::close(fd);
}

TEST(FaultSpecs, WrittenFormsThatMeanNothingAreRefused) {
  struct Case {
    const char *kind, *spec, *message;
  } cases[] = {
      {"qzlib", "/dev/watchdog", "a fault is PATH:"},
      {"qzlib", "/dev/watchdog:read", "a fault is PATH:"},
      {"qzlib", "/dev/watchdog:read:EWHAT", "no error \"EWHAT\""},
      {"qzlib", "/dev/watchdog:read:EIO:0", "a fault's count"},
      {"qzlib", "/dev/watchdog:read:EIO:1:2", "a fault is PATH:"},
      {"qzlib", "/dev/watchdog:bend:EIO", "a fault is PATH:"},
      {"qzlib", "/dev/watchdog:short-write:x", "a number of bytes"},
      {"qzlib", "/dev/watchdog:read-gives:3", "hex bytes"},
      {"qzlib", "/dev/nothing:vanish", "to vanish"},
      {"pelk", "/dev/ttyS0:read:EIO", "descriptors of its own"},
      {"pelk", "ttyS0.reply=mumble", "reply is normal, silent"},
      {"qzlib", "noequals", "a fault is PATH:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.spec);
    std::string error;
    auto board = make_board(c.kind, error);
    ASSERT_TRUE(board);
    EXPECT_NE(board->fault(c.spec).find(c.message), std::string::npos) << board->fault(c.spec);
  }
  // A controller's fault is its setting; a refused open reaches a serial line.
  TestBoard board("pelk");
  EXPECT_EQ(board.board().fault("ttyS0.reply=silent"), "");
  EXPECT_EQ(board.board().fault("/dev/ttyS1:open:EBUSY"), "");
  EXPECT_EQ(::open("/dev/ttyS1", O_RDWR | O_NOCTTY), -1);
  EXPECT_EQ(errno, EBUSY);
}

}  // namespace
}  // namespace boardsim::testing
