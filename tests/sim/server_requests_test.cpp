// SPDX-License-Identifier: MIT
// The board's server against packets that no interposer sends but a program on the board can:
// requests cut short, a read far larger than a reply carries, a hello without a process id, a
// hello that names another process than the one that connected.
// Each is served by serve_request on a socket pair, as the server's loop serves a connection.
#include <gtest/gtest.h>
#include <linux/watchdog.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "boards/registry.hpp"
#include "server/protocol.hpp"
#include "server/server.hpp"

namespace boardsim {
namespace {

using proto::Msg;

class ServerRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    board = make_board("qzlib", error);
    ASSERT_NE(board, nullptr) << error;
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    program = ends[0];
    connection.fd = ends[1];
  }
  void TearDown() override {
    for (int fd : passed) close(fd);
    close(program);
    close(connection.fd);
  }

  // Sends the packet, serves it and returns the reply (empty when there is none).
  std::vector<uint8_t> serve(const proto::Writer &w) {
    EXPECT_EQ(send(program, w.data(), w.size(), MSG_NOSIGNAL), ssize_t(w.size()));
    EXPECT_TRUE(serve_request(*board, connection));
    std::vector<uint8_t> reply(proto::max_message);
    char control[CMSG_SPACE(sizeof(int))];
    iovec iov{reply.data(), reply.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(program, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    reply.resize(n > 0 ? size_t(n) : 0);
    if (cmsghdr *c = CMSG_FIRSTHDR(&msg)) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      passed.push_back(fd);
    }
    return reply;
  }

  // The file id of an open of path (0 when it failed).
  uint64_t open(const std::string &path, uint32_t flags) {
    uint8_t buf[256];
    proto::Writer w(buf, sizeof buf, Msg::open);
    w.u32(flags);
    w.str(path);
    std::vector<uint8_t> reply = serve(w);
    proto::Reader r(reply.data(), reply.size());
    r.type();
    int64_t result = r.i64();
    r.u32();
    r.bytes();
    r.u32();
    uint64_t id = r.u64();
    return result == 0 ? id : 0;
  }

  std::unique_ptr<Board> board;
  int program = -1;
  Connection connection{-1};
  std::vector<int> passed;
};

// The common fields of a reply; `rest` is what follows them.
struct Head {
  Msg type;
  int64_t result;
  std::string data;
  size_t rest;
};

Head head_of(const std::vector<uint8_t> &reply) {
  proto::Reader r(reply.data(), reply.size());
  Head h{r.type(), r.i64(), {}, 0};
  r.u32();
  h.data = std::string(r.bytes());
  EXPECT_TRUE(r.ok());
  for (proto::Reader more = r; (more.u8(), more.ok());) ++h.rest;
  return h;
}

TEST_F(ServerRequests, RequestsCutShortAreRefusedAndChangeNothing) {
  uint64_t value = open("/sys/class/gpio/export", proto::o_write);
  ASSERT_NE(value, 0u);
  size_t events = board->events().size();
  // Each request is whole but for its last field, or more; the board must not act on zeros.
  struct Case {
    const char *what;
    Msg type;
    void (*fields)(proto::Writer &, uint64_t file);
  };
  const Case cases[] = {
      {"write without its data", Msg::write,
       [](proto::Writer &w, uint64_t f) {
         w.u64(f);
         w.u8(0);
         w.u64(0);
       }},
      {"write whose data is longer than the packet", Msg::write,
       [](proto::Writer &w, uint64_t f) {
         w.u64(f);
         w.u8(0);
         w.u64(0);
         w.u32(100);
         w.u8('1');
       }},
      {"open without a path", Msg::open, [](proto::Writer &w, uint64_t) { w.u32(proto::o_read); }},
      {"read without its offset", Msg::read,
       [](proto::Writer &w, uint64_t f) {
         w.u64(f);
         w.u32(10);
       }},
      {"lseek without whence", Msg::lseek,
       [](proto::Writer &w, uint64_t f) {
         w.u64(f);
         w.i64(0);
       }},
      {"ioctl without its argument", Msg::ioctl,
       [](proto::Writer &w, uint64_t f) {
         w.u64(f);
         w.u32(0x5401);
       }},
      {"close without a file", Msg::close, [](proto::Writer &, uint64_t) {}},
      {"socket without its flags", Msg::socket,
       [](proto::Writer &w, uint64_t) {
         w.i32(29);
         w.i32(3);
         w.i32(1);
       }},
      {"command with fewer arguments than it counts", Msg::command,
       [](proto::Writer &w, uint64_t) {
         w.u32(2);
         w.str("boardsim-set");
       }},
      {"termios without the parity", Msg::termios,
       [](proto::Writer &w, uint64_t) {
         w.str("/dev/pts/0");
         w.u8(1);
         w.u8(7);
       }},
      {"hello without the program", Msg::hello,
       [](proto::Writer &w, uint64_t) {
         w.u32(proto::version);
         w.i32(getpid());
         w.i32(getppid());
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t buf[256];
    proto::Writer w(buf, sizeof buf, c.type);
    c.fields(w, value);
    Head h = head_of(serve(w));
    EXPECT_EQ(h.type, Msg::reply);
    EXPECT_EQ(h.result, -EPROTO);
    EXPECT_EQ(h.rest, 0u);  // the common fields alone
  }
  EXPECT_EQ(board->events().size(), events);
  EXPECT_TRUE(board->processes().empty());
  EXPECT_FALSE(board->exists("/sys/class/gpio/gpio0"));
}

TEST_F(ServerRequests, AReadGivesAtMostWhatAReplyCarries) {
  board->set_hostname(std::string(proto::max_data + 100, 'x'));
  uint64_t hostname = open("/etc/hostname", proto::o_read);
  ASSERT_NE(hostname, 0u);
  for (uint32_t count : {uint32_t(proto::max_data + 1), uint32_t(0xffffffff)}) {
    SCOPED_TRACE(count);
    uint8_t buf[64];
    proto::Writer w(buf, sizeof buf, Msg::read);
    w.u64(hostname);
    w.u32(count);
    w.u8(1);  // positional: each read from the start
    w.u64(0);
    Head h = head_of(serve(w));
    EXPECT_EQ(h.result, int64_t(proto::max_data));
    EXPECT_EQ(h.data, std::string(proto::max_data, 'x'));
  }
}

TEST_F(ServerRequests, AHelloWithoutAProcessIdIsRefused) {
  for (int32_t pid : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(pid);
    uint8_t buf[64];
    proto::Writer w(buf, sizeof buf, Msg::hello);
    w.u32(proto::version);
    w.i32(pid);
    w.i32(1);
    w.str("/bin/sh");
    Head h = head_of(serve(w));
    EXPECT_EQ(h.result, -EINVAL);
    EXPECT_EQ(h.rest, 0u);
  }
  EXPECT_TRUE(board->processes().empty());
  // The board's own events keep pid 0 and a program's its own.
  EXPECT_NE(open("/etc/hostname", proto::o_read), 0u);
  for (const Event &e : board->events()) EXPECT_EQ(e.pid, 0);
}

// Whether this process reaches its own memory with process_vm_readv (qemu-user lacks it).
bool reaches_own_memory() {
  char from = 1, to = 0;
  iovec local{&to, 1}, remote{&from, 1};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == 1 && to == 1;
}

// The board copies an ioctl's data straight from and to the process that connected, and only
// to it: a hello naming another (here a forked copy, whose addresses are the same) is asked.
TEST_F(ServerRequests, AnIoctlsDataIsCopiedDirectlyOnlyForTheProcessThatConnected) {
  struct Child {
    pid_t pid = fork();
    ~Child() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } other;
  ASSERT_GE(other.pid, 0);
  if (other.pid == 0) {
    pause();
    _exit(0);
  }
  struct Case {
    const char *what;
    pid_t pid;
    bool direct;
  } cases[] = {{"this process", getpid(), reaches_own_memory()},
               {"another process", other.pid, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each on a board and a connection of its own (the watchdog is opened once at a time).
    std::string error;
    board = make_board("qzlib", error);
    ASSERT_NE(board, nullptr) << error;
    close(program);
    close(connection.fd);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    program = ends[0];
    connection = Connection{ends[1]};
    uint8_t buf[256];
    proto::Writer hello(buf, sizeof buf, Msg::hello);
    hello.u32(proto::version);
    hello.i32(c.pid);
    hello.i32(1);
    hello.str("/bin/sh");
    hello.u32(proto::machine);
    hello.u32(proto::hello_own_memory);
    ASSERT_EQ(head_of(serve(hello)).result, 0);
    uint64_t dog = open("/dev/watchdog", proto::o_read | proto::o_write);
    ASSERT_NE(dog, 0u);

    int timeout = -1;
    proto::Writer ioctl(buf, sizeof buf, Msg::ioctl);
    ioctl.u64(dog);
    ioctl.u32(WDIOC_GETTIMEOUT);
    ioctl.u64(uint64_t(uintptr_t(&timeout)));
    ASSERT_EQ(send(program, ioctl.data(), ioctl.size(), MSG_NOSIGNAL), ssize_t(ioctl.size()));
    // The answer to a copy_to, queued ahead so that the board never waits for it (it is left
    // unread when the board copies itself).
    uint8_t answer_buf[16];
    proto::Writer answer(answer_buf, sizeof answer_buf, Msg::copy_done);
    answer.i32(0);
    ASSERT_EQ(send(program, answer.data(), answer.size(), MSG_NOSIGNAL), ssize_t(answer.size()));
    ASSERT_TRUE(serve_request(*board, connection));

    std::vector<Msg> seen;
    for (;;) {
      uint8_t in[proto::max_message];
      ssize_t n = recv(program, in, sizeof in, MSG_DONTWAIT);
      if (n <= 0) break;
      proto::Reader r(in, size_t(n));
      seen.push_back(r.type());
    }
    if (c.direct) {
      EXPECT_EQ(seen, std::vector<Msg>{Msg::reply});
      EXPECT_GT(timeout, 0);
    } else {
      EXPECT_EQ(seen, (std::vector<Msg>{Msg::copy_to, Msg::reply}));
      EXPECT_EQ(timeout, -1);
    }
  }
}

}  // namespace
}  // namespace boardsim
