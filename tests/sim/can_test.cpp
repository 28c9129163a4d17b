// SPDX-License-Identifier: MIT
// SocketCAN on the board: raw sockets with the kernel's rules, delivery between sockets and the
// peer, and the ifconfig and ip stand-ins.
#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "board_fixture.hpp"

namespace boardsim::testing {
namespace {

// Exercises the simulated CAN bus from both ends. One side uses ordinary socket calls and the
// ifconfig and ip commands, as a program on the board would; the other uses board.can() to set the
// interface state, inject frames as the peer and read what was sent. Each fixture test starts with
// its own board whose can0, index 3, is up at 500000 bit/s. SetUp gives the bit rate first, since
// an interface without bit timing does not go up, as the ip test shows. bind_to and send_frame
// return 0 or the errno, so a rule fits on one line.
class CanSockets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(board.can().set_bitrate("can0", 500000), 0);
    ASSERT_EQ(board.can().set_up("can0", true), 0);
  }
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
  // function that returns one.
  int raw_socket() {
    int s = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    EXPECT_GE(s, 0);
    return s;
  }
  // The defaults of len and family make a valid address; a test passes others to draw EINVAL.
  static int bind_to(int s, int index, socklen_t len = sizeof(sockaddr_can), int family = AF_CAN) {
    sockaddr_can a{};
    a.can_family = sa_family_t(family);
    a.can_ifindex = index;
    return bind(s, reinterpret_cast<sockaddr *>(&a), len) == 0 ? 0 : errno;
  }
  // The payload stays zeroed. size is the length of the write, so a value other than the 16 bytes
  // of can_frame tests the length check.
  static int send_frame(int s, uint32_t id, uint8_t len = 1, size_t size = sizeof(can_frame)) {
    can_frame f{};
    f.can_id = id;
    f.len = len;
    return write(s, &f, size) == ssize_t(size) ? 0 : errno;
  }
  // The timeout of 0 makes this a look without waiting. poll also returns 1 for a pending socket
  // error, so true does not have to mean a frame.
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
  // Four bytes end before can_ifindex, which is too short for a CAN address.
  EXPECT_EQ(bind_to(s, 3, 4), EINVAL);
  EXPECT_EQ(bind_to(s, 3, sizeof(sockaddr_can), AF_INET), EINVAL);
  EXPECT_EQ(bind_to(s, 99), ENODEV);
  ASSERT_EQ(bind_to(s, 3), 0);
  // One byte less than a can_frame, then a data length above the limit of 8.
  EXPECT_EQ(send_frame(s, 1, 1, 15), EINVAL);
  EXPECT_EQ(send_frame(s, 1, 9), EINVAL);
  EXPECT_EQ(send_frame(s, 1), 0);

  ASSERT_EQ(board.can().set_up("can0", false), 0);
  EXPECT_TRUE(readable(s));  // the pending ENETDOWN
  can_frame f;
  // This read takes the pending error off the socket; the ENETDOWN of the write after it comes
  // from the interface still being down.
  EXPECT_EQ(read(s, &f, sizeof f), -1);
  EXPECT_EQ(errno, ENETDOWN);
  EXPECT_EQ(send_frame(s, 1), ENETDOWN);
  close(s);

  // CAN_RAW goes with SOCK_RAW, hence the error for a wrong type; 99 is no CAN protocol at all.
  EXPECT_EQ(socket(PF_CAN, SOCK_DGRAM, CAN_RAW), -1);
  EXPECT_EQ(errno, EPROTOTYPE);
  EXPECT_EQ(socket(PF_CAN, SOCK_RAW, 99), -1);
  EXPECT_EQ(errno, EINVAL);
}

// bind succeeds on a down interface but leaves ENETDOWN pending on the socket. The first write
// uses it up, so once can0 is up the second goes through on the same binding.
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
  // Index 0 binds to all CAN interfaces.
  ASSERT_EQ(bind_to(any, 0), 0);
  ASSERT_EQ(send_frame(a, 0x123, 2), 0);
  // By default a raw socket does not get its own frames back.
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
  // With both frames read, b must be empty, which shows that no frame came twice. Without
  // O_NONBLOCK this read would wait forever.
  fcntl(b, F_SETFL, O_NONBLOCK);
  EXPECT_EQ(read(b, &f, sizeof f), -1);
  EXPECT_EQ(errno, EAGAIN);
  // The injected frame is absent, as sent holds what the board's side wrote. The payload is built
  // with an explicit length because a literal of NULs would convert to an empty string.
  EXPECT_EQ(board.can().sent("can0"),
            std::vector<CanFrame>{can_frame_of(0x123, std::string(2, '\0'))});
  EXPECT_EQ(board.can().receivers("can0"), 3);
  for (int s : {a, b, any}) close(s);
  EXPECT_EQ(board.can().receivers("can0"), 0);
  ASSERT_EQ(board.can().set_up("can0", false), 0);
  EXPECT_FALSE(board.can().inject("can0", can_frame_of(1, "")));  // a down interface hears nothing
}

// The flags are sums: 128 is NOARP alone, 193 is 128 + 64 (RUNNING) + 1 (UP). The mtu of 16 is the
// size of a can_frame.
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
  // One frame with two data bytes, which the counters below show as RX packets 1, bytes 2.
  ASSERT_TRUE(board.can().inject("can0", can_frame_of(1, "\x01\x02")));
  std::string up = command_output("ifconfig", &status);
  EXPECT_EQ(up.rfind("can0: flags=193<UP,RUNNING,NOARP>  mtu 16\n", 0), 0u) << up;
  EXPECT_NE(up.find("RX packets 1  bytes 2 (2.0 B)"), std::string::npos);
  EXPECT_EQ(command_output("ifconfig can7 2>&1", &status),
            "can7: error fetching interface information: Device not found\n");
  EXPECT_EQ(status, 1);
}

// The rows run in order on one board and build on each other: changing the bit rate is busy
// because the row before brought can0 up, and 500000 is taken once can0 is down. Status 2 goes
// with a refusal by the kernel or a command that is not simulated, 255 with a bad command line, 1
// with an unknown device.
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
  // The board also records the commands that were run, here with the program's name and its
  // arguments as one string.
  EXPECT_TRUE(board.saw({Step{"ip", "exec", "link set can0 down", {}, {}}}));
}

// The SOL_CAN_RAW options with the kernel's checks and results, and the socket level.
TEST_F(CanSockets, OptionsTakeWhatTheKernelTakes) {
  int s = raw_socket();
  int one = 1;
  can_err_mask_t mask = CAN_ERR_MASK;
  can_filter filters[2] = {{0x100, 0x700}, {0x200 | CAN_INV_FILTER, 0x7FF}};
  // The lengths carry the rules: filters come as whole 8-byte entries, so 12 fails, while the
  // error mask and the switches take exactly 4 bytes, so 2 and 8 fail. SOL_CAN_RAW is SOL_CAN_BASE
  // + 1, which makes + 2 the level of another protocol.
  const struct {
    const char *what;
    int level, name;
    const void *value;
    socklen_t len;
    int error;  // 0: taken
  } cases[] = {
      {"filters", SOL_CAN_RAW, CAN_RAW_FILTER, filters, sizeof filters, 0},
      {"a filter and a half", SOL_CAN_RAW, CAN_RAW_FILTER, filters, 12, EINVAL},
      {"error mask", SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &mask, sizeof mask, 0},
      {"error mask, short", SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &mask, 2, EINVAL},
      {"loopback", SOL_CAN_RAW, CAN_RAW_LOOPBACK, &one, sizeof one, 0},
      {"own messages", SOL_CAN_RAW, CAN_RAW_RECV_OWN_MSGS, &one, sizeof one, 0},
      {"own messages, long", SOL_CAN_RAW, CAN_RAW_RECV_OWN_MSGS, filters, 8, EINVAL},
      {"CAN FD frames", SOL_CAN_RAW, CAN_RAW_FD_FRAMES, &one, sizeof one, 0},
      {"join filters", SOL_CAN_RAW, CAN_RAW_JOIN_FILTERS, &one, sizeof one, 0},
      {"unknown option", SOL_CAN_RAW, 99, &one, sizeof one, ENOPROTOOPT},
      {"another level", SOL_CAN_BASE + 2, CAN_RAW_FILTER, &one, sizeof one, EINVAL},
      {"timestamps", SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one, 0},
      {"drop counts", SOL_SOCKET, SO_RXQ_OVFL, &one, sizeof one, 0},
      {"receive buffer", SOL_SOCKET, SO_RCVBUF, &one, sizeof one, 0},
      {"an option of another protocol", SOL_SOCKET, SO_PEERCRED, &one, sizeof one, ENOPROTOOPT},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A successful call leaves errno alone, so without the reset a value from the row before would
    // fail this one.
    errno = 0;
    EXPECT_EQ(setsockopt(s, c.level, c.name, c.value, c.len), c.error ? -1 : 0);
    EXPECT_EQ(errno, c.error);
  }
  can_filter back[4];
  // Room for one filter while two are set: the call fails but writes the needed 16 into len.
  // getsockopt reads len as the buffer size, so it is set anew before the next try.
  socklen_t len = sizeof back[0];
  EXPECT_EQ(getsockopt(s, SOL_CAN_RAW, CAN_RAW_FILTER, back, &len), -1);  // no room for two
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(len, sizeof filters);
  len = sizeof back;
  ASSERT_EQ(getsockopt(s, SOL_CAN_RAW, CAN_RAW_FILTER, back, &len), 0);
  EXPECT_EQ(len, sizeof filters);
  EXPECT_EQ(std::memcmp(back, filters, sizeof filters), 0);
  int v = 0;
  len = sizeof v;
  // The table asked for 1; doubled that is 2, still under the floor, so 2304 comes back.
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_RCVBUF, &v, &len), 0);
  EXPECT_EQ(v, 2304);  // doubled, and at least the kernel's floor
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_TYPE, &v, &len), 0);
  EXPECT_EQ(v, SOCK_RAW);
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_PROTOCOL, &v, &len), 0);
  EXPECT_EQ(v, CAN_RAW);
  EXPECT_EQ(getsockopt(s, SOL_CAN_RAW, CAN_RAW_LOOPBACK, &v, &len), 0);
  EXPECT_EQ(v, 1);
  close(s);
}

// Which frames a socket receives, by its filters, its error mask and the sender's loopback and
// own-message options; recvmsg gives the source interface, the flags and the timestamps.
TEST_F(CanSockets, FiltersLoopbackAndOwnMessagesDecideWhatArrives) {
  auto receiver = [&](std::vector<can_filter> filters, can_err_mask_t errors = 0,
                      bool join = false) {
    int s = raw_socket();
    // A lone {0, 0} filter is what a new raw socket already has, so it is not set and that row
    // tests the default. An empty list is set, with length 0, and removes the filters, so that
    // nothing arrives.
    if (filters.size() != 1 || filters[0].can_id || filters[0].can_mask) {
      EXPECT_EQ(setsockopt(s, SOL_CAN_RAW, CAN_RAW_FILTER, filters.data(),
                           socklen_t(filters.size() * sizeof(can_filter))),
                0);
    }
    EXPECT_EQ(setsockopt(s, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errors, sizeof errors), 0);
    // The option takes the four bytes of an int, which a bool does not have.
    int j = join;
    EXPECT_EQ(setsockopt(s, SOL_CAN_RAW, CAN_RAW_JOIN_FILTERS, &j, sizeof j), 0);
    // Bound last, so that no frame can arrive before the filters hold.
    EXPECT_EQ(bind_to(s, 0), 0);
    return s;
  };
  // Drains the socket in order of arrival, then closes it so that no receiver is left over for the
  // next row.
  auto taken = [&](int s) {
    std::vector<uint32_t> ids;
    can_frame f;
    while (readable(s) && read(s, &f, sizeof f) == sizeof f) ids.push_back(f.can_id);
    close(s);
    return ids;
  };
  // A filter matches when (id & mask) == (can_id & mask): 0x124 & 0x7F0 is 0x120, so the range
  // takes it, but 0x124 & 0x00F is 4, not 3, so the joined pair drops it. Filters are alternatives
  // unless join demands that all match. Error frames go by the error mask instead, which is why
  // the first row, with mask 0, lacks the bus-off frame.
  const struct {
    const char *what;
    std::vector<can_filter> filters;
    can_err_mask_t errors;
    bool join;
    std::vector<uint32_t> ids;
  } cases[] = {
      {"all", {{0, 0}}, 0, false, {0x123, 0x124, 0x80000123, 0x7FF}},
      {"nothing", {}, 0, false, {}},
      // Without the EFF flag in the mask an extended frame's low 11 bits match too.
      {"one id", {{0x123, CAN_SFF_MASK}}, 0, false, {0x123, 0x80000123}},
      {"standard only", {{0x123, CAN_SFF_MASK | CAN_EFF_FLAG}}, 0, false, {0x123}},
      {"a range", {{0x120, 0x7F0}}, 0, false, {0x123, 0x124, 0x80000123}},
      {"all but one", {{0x123 | CAN_INV_FILTER, CAN_SFF_MASK}}, 0, false, {0x124, 0x7FF}},
      {"either", {{0x123, 0x7FF}, {0x7FF, 0x7FF}}, 0, false, {0x123, 0x80000123, 0x7FF}},
      {"both", {{0x120, 0x7F0}, {0x003, 0x00F}}, 0, true, {0x123, 0x80000123}},
      {"error frames too",
       {{0x7FF, 0x7FF}},
       CAN_ERR_BUSOFF,
       false,
       {0x7FF, CAN_ERR_FLAG | CAN_ERR_BUSOFF}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    int s = receiver(c.filters, c.errors, c.join);
    for (uint32_t id : {0x123u, 0x124u, 0x80000123u, 0x7FFu, CAN_ERR_FLAG | CAN_ERR_BUSOFF})
      ASSERT_TRUE(board.can().inject("can0", can_frame_of(id, "")));
    EXPECT_EQ(taken(s), c.ids);
  }

  // The sender: its own frames only when asked for, no one's with loopback off.
  int sender = raw_socket(), other = receiver({{0, 0}});
  // The sender is bound to can0, the other socket to all interfaces. Both were opened after the
  // rows above, so none of the injected frames are in their queues.
  ASSERT_EQ(bind_to(sender, 3), 0);
  int on = 1, off = 0;
  ASSERT_EQ(setsockopt(sender, SOL_CAN_RAW, CAN_RAW_RECV_OWN_MSGS, &on, sizeof on), 0);
  // Makes recvmsg add a control message with the time of reception, read below.
  ASSERT_EQ(setsockopt(sender, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on), 0);
  EXPECT_EQ(send_frame(sender, 0x42), 0);
  can_frame f{};
  sockaddr_can from{};
  iovec iov{&f, sizeof f};
  // The buffer is read through cmsghdr pointers and needs that type's alignment.
  alignas(cmsghdr) char control[64];
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ASSERT_EQ(recvmsg(sender, &msg, 0), ssize_t(sizeof f));
  EXPECT_EQ(f.can_id, 0x42u);
  EXPECT_EQ(from.can_family, AF_CAN);
  EXPECT_EQ(from.can_ifindex, 3);
  EXPECT_EQ(msg.msg_flags, MSG_DONTROUTE | MSG_CONFIRM);  // from this host, its own
  cmsghdr *c = CMSG_FIRSTHDR(&msg);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->cmsg_type, SO_TIMESTAMP);
  timeval tv;
  // Copied out, since CMSG_DATA need not be aligned for a timeval.
  std::memcpy(&tv, CMSG_DATA(c), sizeof tv);
  EXPECT_NEAR(double(tv.tv_sec), double(time(nullptr)), 5.0);
  ASSERT_EQ(recvfrom(other, &f, sizeof f, 0, nullptr, nullptr), ssize_t(sizeof f));
  EXPECT_EQ(f.can_id, 0x42u);
  // Loopback off stops local delivery altogether: 0x43 reaches neither the other socket nor the
  // sender, although the sender still asks for its own frames.
  ASSERT_EQ(setsockopt(sender, SOL_CAN_RAW, CAN_RAW_LOOPBACK, &off, sizeof off), 0);
  EXPECT_EQ(send_frame(sender, 0x43), 0);
  EXPECT_FALSE(readable(sender));
  EXPECT_FALSE(readable(other));
  EXPECT_EQ(recv(other, &f, sizeof f, MSG_DONTWAIT), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(board.can().sent("can0").size(), 2u);  // both went onto the bus
  close(sender);
  close(other);
}

// sendto names the interface per frame (canplayer's way), also on a socket bound to all.
TEST_F(CanSockets, SendtoNamesTheInterface) {
  int s = raw_socket();
  ASSERT_EQ(bind_to(s, 0), 0);
  can_frame f{};
  f.can_id = 0x55;
  sockaddr_can to{};
  to.can_family = AF_CAN;
  to.can_ifindex = 3;
  auto *addr = reinterpret_cast<sockaddr *>(&to);
  // The address counts for this frame alone; the send after it has none and falls back to the
  // bound index 0.
  EXPECT_EQ(sendto(s, &f, sizeof f, 0, addr, sizeof to), ssize_t(sizeof f));
  EXPECT_EQ(send(s, &f, sizeof f, 0), -1);  // the bound "interface" 0 is none
  EXPECT_EQ(errno, ENXIO);
  // An unknown index gives ENXIO here, where bind answers ENODEV.
  to.can_ifindex = 9;
  EXPECT_EQ(sendto(s, &f, sizeof f, 0, addr, sizeof to), -1);
  EXPECT_EQ(errno, ENXIO);
  to.can_ifindex = 3;
  EXPECT_EQ(sendto(s, &f, sizeof f, 0, addr, 4), -1);
  EXPECT_EQ(errno, EINVAL);
  ASSERT_EQ(board.can().sent("can0").size(), 1u);
  EXPECT_EQ(board.can().sent("can0")[0].id, 0x55u);
  close(s);
}

// The board's interfaces by name and index, from the if_* functions (whose socket glibc opens
// inside itself) and from any socket; a CAN name the board lacks is never the host's.
TEST_F(CanSockets, InterfaceLookupsAnswerForTheBoard) {
  EXPECT_EQ(if_nametoindex("can0"), 3u);
  errno = 0;
  EXPECT_EQ(if_nametoindex("can1"), 0u);
  EXPECT_EQ(errno, ENODEV);
  EXPECT_EQ(if_nametoindex("lo"), 1u);  // the host's own
  char name[IF_NAMESIZE] = {};
  ASSERT_NE(if_indextoname(3, name), nullptr);
  EXPECT_STREQ(name, "can0");
  bool listed = false;
  struct if_nameindex *all = if_nameindex();
  ASSERT_NE(all, nullptr);
  // The list ends with an entry whose index is 0. Virtual CAN interfaces of the host must not show
  // up in it.
  for (struct if_nameindex *p = all; p->if_index; ++p) {
    listed |= p->if_index == 3 && std::strcmp(p->if_name, "can0") == 0;
    EXPECT_NE(std::strncmp(p->if_name, "vcan", 4), 0);
  }
  if_freenameindex(all);
  EXPECT_TRUE(listed);
  // These ioctl requests are not tied to a socket family, so a program may use any socket at hand
  // for them.
  for (int family : {AF_INET, AF_UNIX, AF_CAN}) {
    SCOPED_TRACE(family);
    int s = family == AF_CAN ? raw_socket() : socket(family, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    ifreq r{};
    std::strcpy(r.ifr_name, "can0");
    ASSERT_EQ(ioctl(s, SIOCGIFINDEX, &r), 0);
    EXPECT_EQ(r.ifr_ifindex, 3);
    // The name can0 is still in r: the first ioctl wrote the index into the union beside it, which
    // now takes the mtu.
    ASSERT_EQ(ioctl(s, SIOCGIFMTU, &r), 0);
    EXPECT_EQ(r.ifr_mtu, int(CAN_MTU));
    // Cleared so that the name found afterwards can come only from the ioctl.
    r = {};
    r.ifr_ifindex = 3;
    ASSERT_EQ(ioctl(s, SIOCGIFNAME, &r), 0);
    EXPECT_STREQ(r.ifr_name, "can0");
    std::strcpy(r.ifr_name, "vcan0");
    EXPECT_EQ(ioctl(s, SIOCGIFINDEX, &r), -1);
    EXPECT_EQ(errno, ENODEV);
    close(s);
  }
}

}  // namespace
}  // namespace boardsim::testing
