// SPDX-License-Identifier: MIT
// libFuzzer target over the board's server, fed what a program on the board may send on its
// connection: any packets, in any order, on a real board of any kind, served by the server's
// own serve_request over a socket pair.
// Input: byte 0 picks the board kind; then packets, each a length (u16, little-endian; one
// past the input's end takes what is left) and its bytes, at most kMaxPackets of them. All are
// queued ahead of the board's end, so that an ioctl's exchanges with the caller's memory take
// the packets after it as the caller's answers, right or wrong, and the end of the queue is the
// connection's end: nothing can wait for a packet that never comes.
//
// Checks: every message the board sends is well formed (a reply's type, result, tokens, data
// and the extras of its request, nothing left over; copy_from and copy_to inside an ioctl), a
// read gives no more than asked, a descriptor comes exactly with the replies that say so; a
// request whose fields stop short is refused with EPROTO; a short request, a request about a
// file that is not open, and a message that is no request change nothing but the log; at the
// end the state parses and holds to its schema.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "invariant.h"
#include "server/protocol.hpp"
#include "server/server.hpp"
#include "sim_board.h"

namespace {

using boardsim::proto::Msg;
using boardsim::proto::Reader;

constexpr std::size_t kMaxPackets = 64;

// A request's fields in order: b u8, w u32 or i32, q u64 or i64, s bytes (u32 length).
// sockopt and command go on past these (Layout below).
struct Request {
  Msg type;
  const char *fields;
  bool file;  // the first field is a file id
};
constexpr Request kRequests[] = {
    {Msg::hello, "wwws", false}, {Msg::open, "ws", false},     {Msg::read, "qwbq", true},
    {Msg::write, "qbqs", true},  {Msg::lseek, "qqw", true},    {Msg::ioctl, "qwq", true},
    {Msg::fasync, "qb", true},   {Msg::close, "q", true},      {Msg::fstat, "q", true},
    {Msg::patch, "q", false},    {Msg::socket, "wwww", false}, {Msg::command, "w", false},
    {Msg::raw, "qb", true},      {Msg::bind, "qs", true},      {Msg::termios, "sbbb", false},
    {Msg::netdevs, "", false},   {Msg::sockopt, "qbww", true}, {Msg::recvmsg, "qww", true},
    {Msg::sendmsg, "qss", true},
};

const Request *RequestOf(Msg type) {
  for (const Request &r : kRequests)
    if (r.type == type) return &r;
  return nullptr;
}

bool Take(Reader &r, char field) {
  switch (field) {
    case 'b': r.u8(); break;
    case 'w': r.u32(); break;
    case 'q': r.u64(); break;
    case 's': r.bytes(); break;
  }
  return r.ok();
}

// What the fuzz target knows of a packet before the board serves it.
struct Packet {
  const uint8_t *data;
  std::size_t size;
  const Request *request = nullptr;  // null: no request (an answer, a reply, an unknown type)
  bool complete = false;             // every field of its request is there
  uint64_t file = 0;
  // Fields the checks of the reply need.
  uint32_t count = 0;  // read, recvmsg: the most asked for
  int32_t pid = 0;     // hello
};

Packet Inspect(const uint8_t *data, std::size_t size) {
  Packet p{data, size};
  Reader r(data, size);
  Msg type = r.type();
  if (!r.ok()) return p;
  p.request = RequestOf(type);
  if (!p.request) return p;
  Reader fields = r;
  if (p.request->file) p.file = Reader(r).u64();
  if (type == Msg::read) {
    Reader at = r;
    at.u64();
    p.count = at.u32();
  } else if (type == Msg::recvmsg) {
    Reader at = r;
    at.u64();
    p.count = at.u32();
  } else if (type == Msg::hello) {
    Reader at = r;
    at.u32();
    p.pid = at.i32();
  }
  bool ok = true;
  for (const char *f = p.request->fields; *f && ok; ++f) ok = Take(fields, *f);
  if (ok && type == Msg::sockopt) {
    Reader set = r;
    set.u64();
    ok = Take(fields, set.u8() ? 's' : 'w');
  }
  if (ok && type == Msg::command) {
    uint32_t argc = Reader(r).u32();
    for (uint32_t i = 0; i < argc && ok; ++i) ok = Take(fields, 's');
  }
  p.complete = ok;
  return p;
}

bool AtEnd(Reader r) {
  r.u8();
  return !r.ok();
}

// A message from the board, with the descriptor that came with it (-1: none).
struct Message {
  std::vector<uint8_t> bytes;
  int fd = -1;
};

std::optional<Message> Receive(int fd) {
  Message m;
  m.bytes.resize(boardsim::proto::max_message + 1);
  iovec iov{m.bytes.data(), m.bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (n < 0) return std::nullopt;
  FUZZ_EXPECT(!(msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)));
  m.bytes.resize(std::size_t(n));
  for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    FUZZ_EXPECT(c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS);
    FUZZ_EXPECT(c->cmsg_len == CMSG_LEN(sizeof(int)) && m.fd < 0);
    std::memcpy(&m.fd, CMSG_DATA(c), sizeof m.fd);
  }
  return m;
}

bool IsResult(int64_t result) { return result >= 0 || (result <= -1 && result >= -4095); }

// The reply to `p`, as the wire describes it.
void ExpectReply(const Packet &p, const Message &m, const boardsim::Board &board) {
  Reader r(m.bytes.data(), m.bytes.size());
  FUZZ_EXPECT(r.type() == Msg::reply);
  int64_t result = r.i64();
  r.u32();  // readiness tokens to take out
  std::string_view data = r.bytes();
  FUZZ_EXPECT(r.ok() && IsResult(result));
  if (!p.request || !p.complete) {
    FUZZ_EXPECT(result == (p.request ? -EPROTO : -ENOSYS));
    FUZZ_EXPECT(data.empty() && m.fd < 0 && AtEnd(r));
    return;
  }
  Msg type = p.request->type;
  if (type != Msg::read && type != Msg::recvmsg && type != Msg::sockopt) FUZZ_EXPECT(data.empty());
  if (type == Msg::read || type == Msg::recvmsg) {
    FUZZ_EXPECT(data.size() <= std::min<std::size_t>(p.count, boardsim::proto::max_data));
    FUZZ_EXPECT(result < 0 || data.size() == std::size_t(result));
  }
  bool attached = false;
  switch (type) {
    case Msg::hello:
      if (p.pid <= 0) {
        FUZZ_EXPECT(result == -EINVAL);
        break;
      }
      r.bytes();
      r.u32();
      for (uint32_t n = r.u32(); n > 0 && r.ok(); --n) r.i32();
      FUZZ_EXPECT(r.bytes().size() == boardsim::proto::key_size || !r.ok());
      attached = board.removals_descriptor() >= 0;
      break;
    case Msg::open: {
      uint32_t kind = r.u32();
      r.u64();
      r.bytes();
      uint8_t mode = r.u8();
      FUZZ_EXPECT(kind == boardsim::proto::open_object || kind == boardsim::proto::open_backing);
      FUZZ_EXPECT(mode == 0 || boardsim::proto::is_object(char(mode)));
      attached = kind == boardsim::proto::open_object;
      FUZZ_EXPECT(!attached || result == 0);
      break;
    }
    case Msg::fstat:
    case Msg::patch:
      for (int i = 0; i < 3; ++i) r.u32();
      r.i64();
      r.u64();
      r.u64();
      break;
    case Msg::socket:
      attached = r.u32() != 0;
      r.u64();
      FUZZ_EXPECT(attached == (result == 0));
      break;
    case Msg::command:
      r.i32();
      r.bytes();
      r.bytes();
      break;
    case Msg::termios:
      r.u8();
      r.u8();
      break;
    case Msg::netdevs:
      for (uint32_t n = r.u32(); n > 0 && r.ok(); --n) {
        r.i32();
        r.i32();
        r.u32();
        r.bytes();
      }
      break;
    case Msg::recvmsg:
      r.bytes();
      r.u32();
      r.u32();
      r.i64();
      r.u32();
      r.u32();
      break;
    default: break;
  }
  if (!(r.ok() && AtEnd(r))) std::fprintf(stderr, "reply to request %u\n", unsigned(type));
  FUZZ_EXPECT(r.ok() && AtEnd(r));
  FUZZ_EXPECT((m.fd >= 0) == attached);
}

// A message the board sends inside an ioctl, before its reply.
bool IsCopyRequest(const Message &m) {
  Reader r(m.bytes.data(), m.bytes.size());
  Msg type = r.type();
  if (type == Msg::copy_from) {
    r.u64();
    uint32_t length = r.u32();
    FUZZ_EXPECT(r.ok() && AtEnd(r) && length <= boardsim::proto::max_data && m.fd < 0);
    return true;
  }
  if (type == Msg::copy_to) {
    r.u64();
    std::string_view data = r.bytes();
    FUZZ_EXPECT(r.ok() && AtEnd(r) && data.size() <= boardsim::proto::max_data && m.fd < 0);
    return true;
  }
  return false;
}

// Nothing but the log may change.
bool ChangesNothing(const Packet &p, const boardsim::Board &board) {
  if (!p.request || !p.complete) return true;
  if (p.request->type == Msg::hello) return p.pid <= 0;
  return p.request->file && p.file != 0 && !board.file(p.file);
}

std::vector<Packet> Split(const uint8_t *data, std::size_t size) {
  std::vector<Packet> packets;
  std::size_t at = 0;
  while (at + 2 <= size && packets.size() < kMaxPackets) {
    std::size_t length = std::min<std::size_t>(data[at] | data[at + 1] << 8, size - at - 2);
    packets.push_back(Inspect(data + at + 2, length));
    at += 2 + length;
  }
  return packets;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SetUpBoardTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 1) return -1;
  auto board = MakeBoard(data[0]);
  std::vector<Packet> packets = Split(data + 1, size - 1);

  int ends[2];
  FUZZ_EXPECT(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0);
  int program = ends[0];
  boardsim::Connection connection{ends[1]};
  for (const Packet &p : packets)
    FUZZ_EXPECT(send(program, p.data, p.size, MSG_DONTWAIT | MSG_NOSIGNAL) == ssize_t(p.size));
  shutdown(program, SHUT_WR);

  // The packets the board has not taken yet: the next one it takes is a request.
  std::size_t next = 0;
  std::vector<int> descriptors;
  // The state is compared around the first request of an input that must change nothing:
  // twice the state's text for every packet would make the target several times slower.
  bool compared = false;
  for (;;) {
    if (next >= packets.size()) break;
    const Packet &p = packets[next];
    bool unchanged = !compared && ChangesNothing(p, *board);
    compared = compared || unchanged;
    std::string before = unchanged ? StateBesideTheLog(*board) : std::string();
    bool open = boardsim::serve_request(*board, connection);
    // Whatever the ioctl's exchanges took after the request; at least the request itself.
    std::size_t taken = 1;
    std::optional<Message> reply;
    while (auto m = Receive(program)) {
      if (IsCopyRequest(*m)) {
        ++taken;
        continue;
      }
      FUZZ_EXPECT(!reply);
      reply = std::move(m);
    }
    // The board answered every request it took (an empty packet ends nothing on a
    // connection: recv gives 0 for it as for the end).
    if (!open) FUZZ_EXPECT(!reply);
    if (reply) {
      ExpectReply(p, *reply, *board);
      if (reply->fd >= 0) descriptors.push_back(reply->fd);
    }
    if (unchanged) FUZZ_EXPECT(StateBesideTheLog(*board) == before);
    next += taken;
    if (!open) break;
  }

  for (int fd : descriptors) close(fd);
  close(program);
  close(connection.fd);
  board->settle();
  TheStateSchema().Expect(board->state_json());
  return 0;
}
