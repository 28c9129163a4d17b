// SPDX-License-Identifier: MIT
// A stand-in for a system tool (ip, ifconfig, route) on a simulated board: the board puts a
// link by the tool's name to this program first on PATH; it hands its arguments to the board,
// which acts on its simulated devices, and prints what the board answers.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../server/protocol.hpp"

using namespace boardsim;

namespace {

uint8_t buf[proto::max_message];

bool exchange(int fd, const proto::Writer &w, ssize_t &got) {
  if (!w.ok() || send(fd, w.data(), w.size(), MSG_NOSIGNAL) != ssize_t(w.size())) return false;
  got = recv(fd, buf, sizeof buf, 0);
  return got > 0;
}

}  // namespace

int main(int argc, char **argv) {
  const char *name = std::strrchr(argv[0], '/');
  name = name ? name + 1 : argv[0];
  const char *socket_path = getenv(proto::env_socket);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (!socket_path || std::strlen(socket_path) >= sizeof addr.sun_path) {
    std::fprintf(stderr, "%s: not on a simulated board\n", name);
    return 127;
  }
  std::strcpy(addr.sun_path, socket_path);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "%s: cannot reach the board at %s\n", name, socket_path);
    return 127;
  }
  uint8_t out[proto::max_message];
  ssize_t got;
  proto::Writer hello(out, sizeof out, proto::Msg::hello);
  hello.u32(proto::version);
  hello.i32(int32_t(getpid()));
  hello.i32(int32_t(getppid()));
  hello.str(name);
  if (!exchange(fd, hello, got)) return 127;
  proto::Writer w(out, sizeof out, proto::Msg::command);
  w.u32(uint32_t(argc));
  w.str(name);
  for (int i = 1; i < argc; ++i) w.str(argv[i]);
  if (!exchange(fd, w, got)) return 127;
  proto::Reader r(buf, size_t(got));
  if (r.type() != proto::Msg::reply || r.i64() != 0) return 127;
  r.u32();
  r.bytes();
  int status = r.i32();
  std::string_view sout = r.bytes(), serr = r.bytes();
  if (!r.ok()) return 127;
  std::fwrite(sout.data(), 1, sout.size(), stdout);
  std::fwrite(serr.data(), 1, serr.size(), stderr);
  return status;
}
