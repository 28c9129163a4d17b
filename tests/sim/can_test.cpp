// SPDX-License-Identifier: MIT
// SocketCAN on the board: raw sockets with the kernel's rules, delivery between sockets and the
// peer, and the ifconfig and ip stand-ins.
#include <linux/can.h>
#include <linux/can/raw.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>

#include "board_fixture.hpp"

namespace boardsim::testing {
namespace {

class CanSockets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(board.can().set_bitrate("can0", 500000), 0);
    ASSERT_EQ(board.can().set_up("can0", true), 0);
  }
  int raw_socket() {
    int s = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    EXPECT_GE(s, 0);
    return s;
  }
  static int bind_to(int s, int index, socklen_t len = sizeof(sockaddr_can), int family = AF_CAN) {
    sockaddr_can a{};
    a.can_family = sa_family_t(family);
    a.can_ifindex = index;
    return bind(s, reinterpret_cast<sockaddr *>(&a), len) == 0 ? 0 : errno;
  }
  static int send_frame(int s, uint32_t id, uint8_t len = 1, size_t size = sizeof(can_frame)) {
    can_frame f{};
    f.can_id = id;
    f.len = len;
    return write(s, &f, size) == ssize_t(size) ? 0 : errno;
  }
  static bool readable(int s) {
    pollfd p{s, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
  TestBoard board{"pelk"};
};

TEST_F(CanSockets, KernelRulesForBindAndWrite) {
  int s = raw_socket();
  ifreq r{};
  std::strcpy(r.ifr_name, "can9");
  EXPECT_EQ(ioctl(s, SIOCGIFINDEX, &r), -1);
  EXPECT_EQ(errno, ENODEV);
  std::strcpy(r.ifr_name, "can0");
  ASSERT_EQ(ioctl(s, SIOCGIFINDEX, &r), 0);
  EXPECT_EQ(r.ifr_ifindex, 3);

  EXPECT_EQ(send_frame(s, 1), ENXIO);  // not bound
  EXPECT_EQ(bind_to(s, 3, 4), EINVAL);
  EXPECT_EQ(bind_to(s, 3, sizeof(sockaddr_can), AF_INET), EINVAL);
  EXPECT_EQ(bind_to(s, 99), ENODEV);
  ASSERT_EQ(bind_to(s, 3), 0);
  EXPECT_EQ(send_frame(s, 1, 1, 15), EINVAL);
  EXPECT_EQ(send_frame(s, 1, 9), EINVAL);
  EXPECT_EQ(send_frame(s, 1), 0);

  ASSERT_EQ(board.can().set_up("can0", false), 0);
  EXPECT_TRUE(readable(s));  // the pending ENETDOWN
  can_frame f;
  EXPECT_EQ(read(s, &f, sizeof f), -1);
  EXPECT_EQ(errno, ENETDOWN);
  EXPECT_EQ(send_frame(s, 1), ENETDOWN);
  close(s);

  EXPECT_EQ(socket(PF_CAN, SOCK_DGRAM, CAN_RAW), -1);
  EXPECT_EQ(errno, EPROTOTYPE);
  EXPECT_EQ(socket(PF_CAN, SOCK_RAW, 99), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(CanSockets, BindingToADownInterfaceReportsItOnce) {
  ASSERT_EQ(board.can().set_up("can0", false), 0);
  int s = raw_socket();
  ASSERT_EQ(bind_to(s, 3), 0);
  EXPECT_EQ(send_frame(s, 1), ENETDOWN);  // the pending error
  ASSERT_EQ(board.can().set_up("can0", true), 0);
  EXPECT_EQ(send_frame(s, 1), 0);
  close(s);
}

TEST_F(CanSockets, FramesReachTheOtherSocketsAndThePeerNeverTheSender) {
  int a = raw_socket(), b = raw_socket(), any = raw_socket();
  ASSERT_EQ(bind_to(a, 3), 0);
  ASSERT_EQ(bind_to(b, 3), 0);
  ASSERT_EQ(bind_to(any, 0), 0);
  ASSERT_EQ(send_frame(a, 0x123, 2), 0);
  EXPECT_FALSE(readable(a));
  can_frame f{};
  for (int s : {b, any}) {
    ASSERT_EQ(read(s, &f, sizeof f), ssize_t(sizeof f));
    EXPECT_EQ(f.can_id, 0x123u);
    EXPECT_EQ(f.len, 2);
  }
  EXPECT_TRUE(board.can().inject("can0", can_frame_of(0x7, "\x01\x02\x03")));
  for (int s : {a, b, any}) {
    ASSERT_EQ(read(s, &f, sizeof f), ssize_t(sizeof f));
    EXPECT_EQ(f.can_id, 0x7u);
  }
  fcntl(b, F_SETFL, O_NONBLOCK);
  EXPECT_EQ(read(b, &f, sizeof f), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(board.can().sent("can0"),
            std::vector<CanFrame>{can_frame_of(0x123, std::string(2, '\0'))});
  EXPECT_EQ(board.can().receivers("can0"), 3);
  for (int s : {a, b, any}) close(s);
  EXPECT_EQ(board.can().receivers("can0"), 0);
  ASSERT_EQ(board.can().set_up("can0", false), 0);
  EXPECT_FALSE(board.can().inject("can0", can_frame_of(1, "")));  // a down interface hears nothing
}

TEST(NetTools, IfconfigShowsTheInterfaces) {
  TestBoard board("pelk");
  int status = -1;
  EXPECT_EQ(
      command_output("ifconfig can0", &status),
      "can0: flags=128<NOARP>  mtu 16\n"
      "        unspec 00-00-00-00-00-00-00-00-00-00-00-00-00-00-00-00  txqueuelen 10  (UNSPEC)\n"
      "        RX packets 0  bytes 0 (0.0 B)\n"
      "        RX errors 0  dropped 0  overruns 0  frame 0\n"
      "        TX packets 0  bytes 0 (0.0 B)\n"
      "        TX errors 0  dropped 0 overruns 0  carrier 0  collisions 0\n\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(command_output("ifconfig", &status), "");  // only interfaces that are up
  ASSERT_EQ(board.can().set_bitrate("can0", 500000), 0);
  ASSERT_EQ(board.can().set_up("can0", true), 0);
  ASSERT_TRUE(board.can().inject("can0", can_frame_of(1, "\x01\x02")));
  std::string up = command_output("ifconfig", &status);
  EXPECT_EQ(up.rfind("can0: flags=193<UP,RUNNING,NOARP>  mtu 16\n", 0), 0u) << up;
  EXPECT_NE(up.find("RX packets 1  bytes 2 (2.0 B)"), std::string::npos);
  EXPECT_EQ(command_output("ifconfig can7 2>&1", &status),
            "can7: error fetching interface information: Device not found\n");
  EXPECT_EQ(status, 1);
}

TEST(NetTools, IpSetsStateAndBitRateAsTheKernelAllows) {
  TestBoard board("pelk");
  const struct {
    const char *command;
    int status;
    const char *err;
  } cases[] = {
      {"ip link set can0 up", 2, "RTNETLINK answers: Invalid argument\n"},  // no bit timing yet
      {"ip link set can0 up type can bitrate 0", 2, "RTNETLINK answers: Invalid argument\n"},
      {"ip link set can0 up type can bitrate fast", 255,
       "Error: argument \"fast\" is wrong: invalid \"bitrate\" value\n"},
      {"ip link set can0 up type can bitrate", 255,
       "Command line is not complete. Try option \"help\"\n"},
      {"ip link set can7 up type can bitrate 500000", 1, "Cannot find device \"can7\"\n"},
      {"ip link set dev can0 up type can bitrate 250000", 0, ""},
      {"ip link set can0 type can bitrate 500000", 2,
       "RTNETLINK answers: Device or resource busy\n"},
      {"ip link set can0 down", 0, ""},
      {"ip link set can0 up type can bitrate 500000", 0, ""},
      {"ip addr show", 2,
       "boardsim ip: only \"ip link set [dev] NAME [up | down] [type can bitrate N]\" is "
       "simulated\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    int status = -1;
    EXPECT_EQ(command_output(std::string(c.command) + " 2>&1", &status), c.err);
    EXPECT_EQ(status, c.status);
  }
  auto can0 = board.can().find("can0");
  EXPECT_TRUE(can0->up);
  EXPECT_EQ(can0->bitrate, 500000u);
  EXPECT_TRUE(board.saw({Step{"ip", "exec", "link set can0 down", {}, {}}}));
}

}  // namespace
}  // namespace boardsim::testing
