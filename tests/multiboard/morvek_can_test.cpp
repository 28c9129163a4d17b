// SPDX-License-Identifier: MIT
// CAN on the pelk board: interface set-up through the network tools, frames sent one socket
// each, and the receive monitor thread with its quiet period; the same through the morvek
// operations on the mirt and dovan boards.
#include <linux/can.h>
#include <linux/sockios.h>
#include <sys/socket.h>

#include <functional>
#include <thread>

#include "morvek.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

using namespace std::chrono_literals;

// One character too many: an interface name field holds 16 bytes including the closing NUL, which
// leaves 15 for the name.
const std::string sixteen = "can_interface_16";

// The stand-ins the library ran, with their arguments.
std::vector<std::string> tools_run(TestBoard &board) {
  std::vector<std::string> out;
  // Joins path and arguments into one string per program, in the order they ran, so tests can
  // compare whole command lines.
  for (const Event &e : board.events().only("exec")) out.push_back(e.path + " " + e.data);
  return out;
}

// Runs the receive monitor in a thread of its own; `peer` acts once its socket is bound.
int32_t monitor(TestBoard &board, const char *name, int32_t sec, int32_t usec,
                const std::function<void()> &peer) {
  // No call is expected to return this, so a result that was never assigned stands out.
  int32_t r = -7;
  // The thread writes `r` by reference, so `r` may be read only after the join below.
  std::thread receiving([&] { r = morvekCanReceive(name, sec, usec); });
  // Bounds the wait for the socket, so that a monitor which never binds shows up as a failed
  // expectation. The wait looks at can0 whatever name was passed.
  auto give_up = std::chrono::steady_clock::now() + 10s;
  while (board.can().receivers("can0") == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(1ms);
  // Has to be an expectation that carries on: leaving here would destroy a thread not yet joined,
  // which ends the whole program.
  EXPECT_EQ(board.can().receivers("can0"), 1);
  // Runs on the calling thread, after the socket is bound. A frame injected earlier would find no
  // receiver and be lost.
  peer();
  receiving.join();
  return r;
}

class Can : public PelkBoard {
 protected:
  void SetUp() override {
    ASSERT_EQ(morvekInit(), 0);
    // Drops the events of morvekInit, so that the logs the tests compare hold CAN work alone.
    board.clear_events();
  }
  // Changes the board's interface directly and not through the library, so no tool runs and
  // commands() stays empty.
  void bring_up(uint32_t bitrate = 500000) {
    ASSERT_EQ(board.can().set_bitrate("can0", bitrate), 0);
    ASSERT_EQ(board.can().set_up("can0", true), 0);
  }
  std::vector<std::string> commands() { return tools_run(board); }
  int32_t monitor(const char *name, int32_t sec, int32_t usec, const std::function<void()> &peer) {
    // The qualified name is needed, as this member hides the free function of the same name.
    return morvek_test::monitor(board, name, sec, usec, peer);
  }
};

TEST_F(Can, SetUpBringsADownInterfaceUp) {
  EXPECT_EQ(morvekCanInit("can0", 500000), 0);
  // ifconfig comes first because its answer decides what follows. The interface is down here, so
  // no step to take it down is run.
  EXPECT_EQ(commands(), (std::vector<std::string>{"ifconfig can0",
                                                  "ip link set can0 up type can bitrate 500000"}));
  auto can0 = board.can().find("can0");
  EXPECT_TRUE(can0->up);
  EXPECT_EQ(can0->bitrate, 500000u);
}

TEST_F(Can, SetUpTakesAnUpInterfaceDownFirst) {
  // Starts at another bitrate than the one requested, so the final 125000 shows that the new
  // setting took effect. A CAN interface does not accept a new bitrate while it is up, hence the
  // step down in between.
  bring_up(250000);
  EXPECT_EQ(morvekCanInit("can0", 125000), 0);
  EXPECT_EQ(commands(), (std::vector<std::string>{"ifconfig can0", "ip link set can0 down",
                                                  "ip link set can0 up type can bitrate 125000"}));
  auto can0 = board.can().find("can0");
  EXPECT_TRUE(can0->up);
  EXPECT_EQ(can0->bitrate, 125000u);
}

TEST_F(Can, SetUpOfAnUnknownInterfaceLeavesTheComplaintsToTheTools) {
  Printed p = printed([] { EXPECT_EQ(morvekCanInit("can7", 500000), 0); });
  EXPECT_EQ(p.out, "");
  // One complaint from each tool: set-up goes on to the second command although the first found no
  // interface, and still returns 0.
  EXPECT_EQ(p.err,
            "can7: error fetching interface information: Device not found\n"
            "Cannot find device \"can7\"\n");
}

TEST_F(Can, NamesAndLengthsThatDoNotFitAreRefusedWithoutAFrame) {
  // Nine bytes long, so that even the refused length of 9 stays within the array.
  const uint8_t data[9] = {};
  // Every refusal returns 0, so the message is the caller's only sign of it. The last row has
  // neither name nor data and reports the name; with length 0, null data is no error.
  const struct {
    std::function<int32_t()> call;
    const char *err;
  } cases[] = {
      {[] { return morvekCanInit(sixteen.c_str(), 500000); },
       "CAN interface name longer than 15 characters: can_interface_16\n"},
      {[&] { return morvekCanSend(sixteen.c_str(), 1, 1, data); },
       "CAN interface name longer than 15 characters: can_interface_16\n"},
      {[&] { return morvekCanSend("can0", 1, 9, data); },
       "CAN data length 9 outside 0 to 8, no frame sent\n"},
      {[&] { return morvekCanSend("can0", 1, -1, data); },
       "CAN data length -1 outside 0 to 8, no frame sent\n"},
      {[] { return morvekCanSend("can0", 1, 2, nullptr); }, "CAN data missing, no frame sent\n"},
      {[] { return morvekCanSend(nullptr, 1, 0, nullptr); }, "CAN interface name missing\n"},
  };
  // The interface must be up: a down one loses frames silently, and the empty list of sent frames
  // would then prove nothing.
  bring_up();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.err);
    Printed p = printed([&] { EXPECT_EQ(c.call(), 0); });
    EXPECT_EQ(p.err, c.err);
  }
  // Kept out of the table because the monitor announces itself on standard output before it checks
  // the name.
  Printed p = printed([] { EXPECT_EQ(morvekCanReceive(sixteen.c_str(), 0, 0), 0); });
  EXPECT_EQ(p.out, "Calling can_receive for CAN interface: can_interface_16\n");
  EXPECT_EQ(p.err, "CAN interface name longer than 15 characters: can_interface_16\n");
  // No event at all means that each call was refused before it opened a socket or ran a tool.
  EXPECT_TRUE(board.events().empty()) << board.events().describe();
  EXPECT_TRUE(board.can().sent("can0").empty());
}

TEST_F(Can, AFrameIsTheSixteenByteRecordOnAFreshSocket) {
  bring_up();
  const uint8_t data[] = {0x11, 0x22};
  EXPECT_EQ(morvekCanSend("can0", 0x123, 2, data), 0);
  EXPECT_EQ(morvekCanSend("can0", CAN_EFF_FLAG | 0x1ABCDE, 0, nullptr), 0);
  EXPECT_EQ(board.can().sent("can0"),
            (std::vector<CanFrame>{can_frame_of(0x123, "\x11\x22"),
                                   can_frame_of(CAN_EFF_FLAG | 0x1ABCDE, "")}));
  const uint32_t id = 0x123;
  // The record is the identifier in the machine's own byte order, the length, three zero bytes and
  // eight data bytes, zero beyond the length: 4 + 1 + 3 + 8 = 16.
  std::string record(reinterpret_cast<const char *>(&id), 4);
  record += bytes({2, 0, 0, 0, 0x11, 0x22, 0, 0, 0, 0, 0, 0});
  // Compared byte for byte with what the library passed to bind, so the fields not set here have
  // to be zero there too.
  sockaddr_can address{};
  address.can_family = AF_CAN;
  address.can_ifindex = 3;
  EventLog first = board.events().on("socket:29");
  // Both sends appear under the same socket name. The first four events are one whole send: index
  // lookup, bind, write and close.
  first.resize(4);
  EXPECT_TRUE(
      exactly(first, {ioctl_on("socket:29", SIOCGIFINDEX).returns(0),
                      Step{"socket:29",
                           "bind",
                           std::string(reinterpret_cast<const char *>(&address), sizeof address),
                           {},
                           0},
                      wrote("socket:29", record).returns(16), closed("socket:29")}));
}

TEST_F(Can, SendingFailuresReportOnlyTheSocketSteps) {
  const uint8_t data[] = {1};
  // bring_up() is not called in this test, so can0 is still down.
  Printed p = printed([&] { EXPECT_EQ(morvekCanSend("can0", 1, 1, data), 0); });
  EXPECT_EQ(p.err, "");  // a down interface loses the frame silently
  EXPECT_TRUE(board.saw({Step{"socket:29", "write", {}, {}, -ENETDOWN}}));
  p = printed([&] { EXPECT_EQ(morvekCanSend("can9", 1, 1, data), 0); });
  EXPECT_EQ(p.err, "Error in ioctl: No such device\n");
  EXPECT_TRUE(board.can().sent("can0").empty());
}

TEST_F(Can, MonitorPrintsTheDataOfEveryFrameUntilTheBusIsQuiet) {
  bring_up();
  const uint8_t own[] = {0x55};
  Printed p = printed([&] {
    EXPECT_EQ(monitor("can0", 2, 0,
                      [&] {
                        board.can().inject("can0", can_frame_of(0x10, "\x01\xab\x03"));
                        board.can().inject("can0", can_frame_of(0x11, ""));
                        // CAN frames are looped back to the other sockets on the same machine. The
                        // send uses a socket of its own, so the monitor's socket receives the
                        // frame like any other.
                        morvekCanSend("can0", 0x12, 1, own);  // looped back to the monitor's socket
                      }),
              0);
  });
  EXPECT_EQ(p.out,
            "Calling can_receive for CAN interface: can0\n"
            "Received data: 01 ab 03 \n"
            "Received data: \n"
            "Received data: 55 \n");
  EXPECT_EQ(p.err, "");
}

TEST_F(Can, TheQuietPeriodEndsTheMonitor) {
  bring_up();
  std::chrono::steady_clock::time_point last;
  Seconds quiet{};
  monitor("can0", 0, 300000, [&] {
    board.can().inject("can0", can_frame_of(1, "\x01"));
    // Taken just after the frame goes in, so the monitor's wait may have begun a moment earlier.
    // The lower bound of 0.29 s for a 0.3 s period allows for that.
    last = std::chrono::steady_clock::now();
  });
  quiet = std::chrono::steady_clock::now() - last;
  EXPECT_GE(quiet.count(), 0.29);
  EXPECT_LT(quiet.count(), 2.5);

  // No period at all: the first wait without a pending frame ends it.
  Seconds took = timed([&] { EXPECT_EQ(morvekCanReceive("can0", 0, 0), 0); });
  EXPECT_LT(took.count(), 1.0);
}

TEST_F(Can, MicrosecondsOutsideASecondMakeTheWaitFail) {
  bring_up();
  // The microsecond part of a timeout runs from 0 to 999999. 1000000 is the first value above it
  // and is not carried over into a second.
  for (int32_t usec : {1000000, -1, INT32_MAX}) {
    SCOPED_TRACE(usec);
    Seconds took{};
    Printed p =
        printed([&] { took = timed([&] { EXPECT_EQ(morvekCanReceive("can0", 0, usec), 0); }); });
    EXPECT_EQ(p.err, "Error in select: Invalid argument\n");
    EXPECT_LT(took.count(), 0.5);
  }
}

TEST_F(Can, AnInterfaceGoingDownEndsTheMonitor) {
  bring_up();
  // The quiet period of 10 s is far off, so the error expected below shows that the interface
  // going down ended the monitor.
  Printed p = printed(
      [&] { EXPECT_EQ(monitor("can0", 10, 0, [&] { board.can().set_up("can0", false); }), 0); });
  EXPECT_EQ(p.err, "Error in socket read: Network is down\n");
  // Bound to an interface that is down: the same report at once.
  p = printed([] { EXPECT_EQ(morvekCanReceive("can0", 10, 0), 0); });
  EXPECT_EQ(p.err, "Error in socket read: Network is down\n");
}

// The other kinds with CAN reach the same code through the morvek operations.
class CanOnBoard : public ::testing::TestWithParam<const char *> {
 protected:
  TestBoard board{GetParam()};
};

TEST_P(CanOnBoard, SetUpSendAndMonitorThroughMorvek) {
  ASSERT_EQ(morvekInit(), 0);
  board.clear_events();
  EXPECT_EQ(morvekCanInit("can0", 250000), 0);
  EXPECT_EQ(tools_run(board), (std::vector<std::string>{
                                  "ifconfig can0", "ip link set can0 up type can bitrate 250000"}));
  const uint8_t data[] = {0x11, 0x22};
  EXPECT_EQ(morvekCanSend("can0", 0x123, 2, data), 0);
  EXPECT_EQ(board.can().sent("can0"), (std::vector<CanFrame>{can_frame_of(0x123, "\x11\x22")}));
  Printed p = printed([&] {
    EXPECT_EQ(monitor(board, "can0", 0, 200000,
                      [&] { board.can().inject("can0", can_frame_of(0x10, "\x01\xab\x03")); }),
              0);
  });
  EXPECT_EQ(p.out, "Calling can_receive for CAN interface: can0\nReceived data: 01 ab 03 \n");
  EXPECT_EQ(p.err, "");
}

// Names each instance after its board, so a failure shows which kind it belongs to.
INSTANTIATE_TEST_SUITE_P(Kinds, CanOnBoard, ::testing::Values("mirt", "dovan"),
                         [](const auto &param) { return std::string(param.param); });

}  // namespace
}  // namespace morvek_test
