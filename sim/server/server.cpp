// SPDX-License-Identifier: MIT
#include "server/server.hpp"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "server/protocol.hpp"

namespace boardsim {
namespace {

using proto::Msg;

// The caller's memory while the ioctl is being served: copied straight from and to the
// process when it said that its addresses mean the same here (ESRCH, EPERM: the system does not
// let this process reach it, and it is asked from then on), otherwise by asking its interposer.
class ConnectionMemory final : public UserMemory {
 public:
  ConnectionMemory(int fd, int pid, bool &direct) : fd_(fd), pid_(pid), direct_(direct) {}

  int copy_from(uint64_t address, void *dst, size_t len) override {
    int copied = len ? direct(address, dst, len, false) : 1;
    if (copied <= 0) return copied;
    auto *out = static_cast<uint8_t *>(dst);
    for (size_t done = 0; done < len || len == 0;) {
      size_t n = std::min(len - done, proto::max_data);
      uint8_t buf[64];
      proto::Writer w(buf, sizeof buf, Msg::copy_from);
      w.u64(address + done);
      w.u32(uint32_t(n));
      ssize_t got = exchange(w);
      proto::Reader r(in_, size_t(got > 0 ? got : 0));
      if (got <= 0 || r.type() != Msg::copy_data || r.i32() != 0) return -EFAULT;
      std::string_view data = r.bytes();
      if (!r.ok() || data.size() != n) return -EFAULT;
      std::memcpy(out + done, data.data(), n);
      done += n;
      if (len == 0) break;
    }
    return 0;
  }

  int copy_to(uint64_t address, const void *src, size_t len) override {
    int copied = len ? direct(address, const_cast<void *>(src), len, true) : 1;
    if (copied <= 0) return copied;
    const auto *in = static_cast<const uint8_t *>(src);
    for (size_t done = 0; done < len;) {
      size_t n = std::min(len - done, proto::max_data);
      proto::Writer w(out_, sizeof out_, Msg::copy_to);
      w.u64(address + done);
      w.bytes(in + done, n);
      ssize_t got = exchange(w);
      proto::Reader r(in_, size_t(got > 0 ? got : 0));
      if (got <= 0 || r.type() != Msg::copy_done || r.i32() != 0) return -EFAULT;
      done += n;
    }
    return 0;
  }

 private:
  // 0 when copied, -EFAULT as copy_from_user gives it, 1 when the interposer must be asked.
  int direct(uint64_t address, void *here, size_t len, bool to_caller) {
    if (!direct_ || !address) return 1;
    iovec local{here, len};
    iovec remote{reinterpret_cast<void *>(uintptr_t(address)), len};
    ssize_t n = to_caller ? ::process_vm_writev(pid_, &local, 1, &remote, 1, 0)
                          : ::process_vm_readv(pid_, &local, 1, &remote, 1, 0);
    if (n == ssize_t(len)) return 0;
    if (n >= 0 || errno == EFAULT) return -EFAULT;
    direct_ = false;
    return 1;
  }
  ssize_t exchange(const proto::Writer &w) {
    if (!w.ok() || ::send(fd_, w.data(), w.size(), MSG_NOSIGNAL) != ssize_t(w.size())) return -1;
    ssize_t n;
    do n = ::recv(fd_, in_, sizeof in_, 0);
    while (n < 0 && errno == EINTR);
    return n;
  }
  int fd_;
  int pid_;
  bool &direct_;
  uint8_t out_[proto::max_message];
  uint8_t in_[proto::max_message];
};

bool send_reply(int fd, const proto::Writer &w, int pass_fd = -1) {
  if (!w.ok()) return false;
  iovec iov{const_cast<uint8_t *>(w.data()), w.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (pass_fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &pass_fd, sizeof pass_fd);
  }
  return ::sendmsg(fd, &msg, MSG_NOSIGNAL) == ssize_t(w.size());
}

// Whether the process at the other end of the connection is `pid`: the board writes into the
// memory of the process that a hello names, which must be the one that connected.
bool connected_by(int fd, int pid) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == pid;
}

// The common head of a reply: result, tokens to drain, data.
void head(proto::Writer &w, int64_t result, unsigned drain = 0, std::string_view data = {}) {
  w.u32(uint32_t(Msg::reply));
  w.i64(result);
  w.u32(drain);
  w.str(data);
}

void stat_extras(proto::Writer &w, const StatInfo &s) {
  w.u32(s.mode);
  w.u32(s.rdev_major);
  w.u32(s.rdev_minor);
  w.i64(s.size);
  w.u64(s.dev);
  w.u64(s.ino);
}

}  // namespace

Server::Server(Board &board) : board_(board) {
  Bypass bypass;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = board.socket_path();
  if (fd < 0 || path.size() >= sizeof addr.sun_path) {
    if (fd >= 0) ::close(fd);
    return;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return;
  }
  listen_fd_ = fd;
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  board_.set_waker([fd = wake_fd_] {
    uint64_t one = 1;
    if (::write(fd, &one, sizeof one) < 0) {
    }
  });
  thread_ = std::thread([this] { loop(); });
}

Server::~Server() {
  board_.set_waker(nullptr);
  if (thread_.joinable()) {
    stop_ = true;
    uint64_t one = 1;
    if (::write(wake_fd_, &one, sizeof one) < 0) {
    }
    thread_.join();
  }
  Bypass bypass;
  for (auto &c : connections_) ::close(c.fd);
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(board_.socket_path().c_str());
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void Server::sync() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(sync_mutex_);
  uint64_t ticket = ++sync_asked_;
  uint64_t one = 1;
  if (::write(wake_fd_, &one, sizeof one) < 0) return;
  synced_.wait_for(lock, std::chrono::seconds(10), [&] { return sync_done_ >= ticket; });
}

// Each registration in the epoll set: what it is, in the top byte, and its descriptor.
namespace {

enum Source : uint64_t { wake = 1, listener, connection, open_file, watched };

uint64_t tag(Source source, int fd) { return uint64_t(source) << 56 | uint32_t(fd); }

// Keeps in `have` the registrations that `want` still names with the same value, calls `gone`
// with the descriptor of each other one as it drops it, and leaves in `want` the new ones.
template <class Registrations, class Gone>
void keep_common(Registrations &have, Registrations &want, Gone gone) {
  for (auto it = have.begin(); it != have.end();) {
    auto w = want.find(it->first);
    if (w != want.end() && w->second == it->second) {
      want.erase(w);
      ++it;
    } else {
      gone(it->first);
      it = have.erase(it);
    }
  }
}

}  // namespace

// The set is kept from one wait to the next: connections as they come and go, the board's open
// files and watched descriptors whenever the board counts a change of them.
void Server::loop() {
  Bypass bypass;
  int ep = keep_clear(::epoll_create1(EPOLL_CLOEXEC));
  if (ep < 0) return;
  auto add = [ep](Source source, int fd) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = tag(source, fd);
    return ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e) == 0;
  };
  add(wake, wake_fd_);
  add(listener, listen_fd_);
  // What is registered of the board's, by descriptor: the open file or the watch it stands for.
  std::map<int, std::shared_ptr<OpenFile>> files;
  std::map<int, uint64_t> watches;
  uint64_t seen = ~uint64_t(0);
  auto update = [&] {
    uint64_t now = board_.descriptors_changed();
    if (now == seen) return;
    seen = now;
    std::map<int, std::shared_ptr<OpenFile>> want;
    for (auto &f : board_.open_files())
      if (f->board_fd >= 0 && !f->released) want[f->board_fd] = f;
    // An open file leaves the board when it is released, its descriptor closed: epoll forgets
    // it by itself (its number may already be another's, not to be touched).
    keep_common(files, want, [](int) {});
    for (auto &[fd, f] : want)
      if (add(open_file, fd)) files[fd] = f;
    std::map<int, uint64_t> watching;
    for (auto [fd, number] : board_.watched()) watching[fd] = number;
    keep_common(watches, watching, [ep](int fd) { ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr); });
    for (auto [fd, number] : watching)
      if (add(watched, fd)) watches[fd] = number;
  };
  epoll_event events[64];
  while (!stop_) {
    update();
    int timeout = -1;
    if (auto next = board_.next_timer()) {
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
      timeout = int(std::clamp<int64_t>(ms, 0, 60000));
    }
    int n = ::epoll_wait(ep, events, 64, timeout);
    if (n < 0 && errno != EINTR) break;
    board_.run_timers();
    uint64_t asked = 0;
    // Requests first, then what waits in the board's own descriptors, as before a wait.
    std::sort(events, events + std::max(n, 0), [](const epoll_event &a, const epoll_event &b) {
      return (a.data.u64 >> 56) < (b.data.u64 >> 56);
    });
    for (int i = 0; i < n; ++i) {
      int fd = int(uint32_t(events[i].data.u64));
      switch (Source(events[i].data.u64 >> 56)) {
        case wake: {
          uint64_t count;
          if (::read(wake_fd_, &count, sizeof count) < 0) {
          }
          std::lock_guard<std::mutex> lock(sync_mutex_);
          asked = sync_asked_;
          break;
        }
        case listener: {
          int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (c >= 0 && add(connection, c))
            connections_.push_back({c, 0});
          else if (c >= 0)
            ::close(c);
          break;
        }
        case connection: {
          auto it = std::find_if(connections_.begin(), connections_.end(),
                                 [fd](const Connection &c) { return c.fd == fd; });
          if (it != connections_.end() && !serve_request(board_, *it)) {
            // Out of the set while the number is still its own: a forked copy would keep it in.
            ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
            ::close(fd);
            connections_.erase(it);
          }
          break;
        }
        case open_file: {
          update();  // a request of this round may have released it, its number reused
          auto it = files.find(fd);
          if (it != files.end()) board_.serve_raw_input(*it->second);
          break;
        }
        case watched: board_.serve_watched(fd); break;
      }
    }
    if (asked) {
      // A pty master's poll first flushes what is still on its way from the slave, so bytes
      // written before the sync was asked for are taken in now.
      for (auto [fd, number] : board_.watched()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1) board_.serve_watched(fd);
      }
      board_.settle();
      board_.run_timers();
      std::lock_guard<std::mutex> lock(sync_mutex_);
      sync_done_ = asked;
      synced_.notify_all();
    }
  }
  ::close(ep);
}

bool serve_request(Board &board, Connection &c) {
  static uint8_t in[proto::max_message];
  static uint8_t out[proto::max_message];
  ssize_t n;
  do n = ::recv(c.fd, in, sizeof in, 0);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  proto::Reader r(in, size_t(n));
  proto::Writer w(out, sizeof out);
  Msg type = r.type();
  board.set_caller(c.pid);
  // A request on an open file comes after whatever waits in its descriptor; that is taken in
  // once the request is known whole.
  std::shared_ptr<OpenFile> found;
  auto file = [&]() { return found = board.file(r.u64()); };
  // A request whose fields stop short (the interposer never sends one) is refused before
  // anything is done, with the common reply fields alone.
  auto cut_short = [&] {
    if (!r.ok()) {
      head(w, -EPROTO);
      return true;
    }
    if (found) board.take_queued(*found);
    return false;
  };
  switch (type) {
    case Msg::hello: {
      r.u32();
      Board::Process p{r.i32(), r.i32(), std::string(r.bytes()), {}};
      if (cut_short()) break;
      // Every event carries its process's id, and 0 is the board's own.
      if (p.pid <= 0) {
        head(w, -EINVAL);
        break;
      }
      c.pid = p.pid;
      {
        // A stand-in's hello ends before these: its ioctls' data is asked for.
        uint32_t machine = r.u32();
        bool own_memory = (r.u32() & proto::hello_own_memory) && r.ok();
        c.direct =
            own_memory && machine != 0 && machine == proto::machine && connected_by(c.fd, p.pid);
      }
      board.hello(p);
      head(w, 0);
      w.str(board.root());
      w.u32(board.nonce());
      std::vector<int> families = board.families();
      w.u32(uint32_t(families.size()));
      for (int f : families) w.i32(f);
      w.str(board.key());
      board.set_caller(0);
      return send_reply(c.fd, w, board.removals_descriptor());
    }
    case Msg::open: {
      // Held until the board's copy of a handed-out descriptor is closed, so that whoever
      // counts a device's descriptors under the lock never sees that copy.
      Board::Lock hold(board);
      uint32_t flags = r.u32();
      std::string path(r.bytes());
      if (cut_short()) break;
      Opened o = board.open(path, flags);
      head(w, -o.error);
      w.u32(o.descriptor >= 0 ? proto::open_object : proto::open_backing);
      w.u64(o.file ? o.file->id : 0);
      w.str(o.backing);
      // The mode of the descriptor's name; 0 for a node's own kernel object (a pty).
      w.u8(!o.file                       ? 0
           : o.file->node->simple_seek() ? uint8_t(proto::mode_seekable)
                                         : uint8_t(proto::mode_object));
      bool sent = send_reply(c.fd, w, o.descriptor);
      if (o.descriptor >= 0) ::close(o.descriptor);
      board.set_caller(0);
      return sent;
    }
    case Msg::read: {
      auto f = file();
      // A reply carries at most max_data bytes: a larger read gives that much, as a read may
      // give less than asked.
      uint32_t count = std::min<uint32_t>(r.u32(), proto::max_data);
      bool positional = r.u8();
      int64_t offset = int64_t(r.u64());
      if (cut_short()) break;
      std::string data;
      int64_t result = f ? board.read(*f, count, positional ? &offset : nullptr, data) : -EBADF;
      head(w, result, f ? board.drain(*f) : 0, data);
      break;
    }
    case Msg::write: {
      auto f = file();
      bool positional = r.u8();
      int64_t offset = int64_t(r.u64());
      std::string_view data = r.bytes();
      if (cut_short()) break;
      int64_t result = f ? board.write(*f, data, positional ? &offset : nullptr) : -EBADF;
      head(w, result, f ? board.drain(*f) : 0);
      break;
    }
    case Msg::lseek: {
      auto f = file();
      int64_t offset = r.i64();
      int whence = int(r.u32());
      if (cut_short()) break;
      int64_t result = f ? board.lseek(*f, offset, whence) : -EBADF;
      head(w, result, f ? board.drain(*f) : 0);
      break;
    }
    case Msg::ioctl: {
      auto f = file();
      uint32_t request = r.u32();
      uint64_t argument = r.u64();
      if (cut_short()) break;
      ConnectionMemory user(c.fd, c.pid, c.direct);
      int64_t result = f ? board.ioctl(*f, request, argument, user) : -EBADF;
      head(w, result, f ? board.drain(*f) : 0);
      break;
    }
    case Msg::bind: {
      auto f = file();
      std::string_view address = r.bytes();
      if (cut_short()) break;
      int64_t result = f ? board.bind(*f, address) : -EBADF;
      head(w, result, f ? board.drain(*f) : 0);
      break;
    }
    case Msg::termios: {
      std::string slave(r.bytes());
      bool set = r.u8();
      TerminalFormat asked;
      asked.data_bits = r.u8();
      asked.parity = r.u8();
      if (cut_short()) break;
      TerminalFormat now;
      int result = board.terminal(slave, set ? &asked : nullptr, now);
      head(w, result);
      w.u8(uint8_t(now.data_bits));
      w.u8(now.parity);
      break;
    }
    case Msg::netdevs: {
      std::vector<NetDevice> devices = board.net_devices();
      head(w, 0);
      w.u32(uint32_t(devices.size()));
      for (const NetDevice &d : devices) {
        w.i32(d.index);
        w.i32(d.mtu);
        w.u32(d.flags);
        w.str(d.name);
      }
      break;
    }
    case Msg::sockopt: {
      auto f = file();
      bool set = r.u8();
      int level = r.i32(), name = r.i32();
      std::string value;
      int64_t result = -EBADF;
      if (set) {
        std::string_view given = r.bytes();
        if (cut_short()) break;
        if (f) result = board.setsockopt(*f, level, name, given);
      } else {
        uint32_t length = r.u32();
        if (cut_short()) break;
        if (f) result = board.getsockopt(*f, level, name, length, value);
      }
      head(w, result, f ? board.drain(*f) : 0, value);
      break;
    }
    case Msg::recvmsg: {
      auto f = file();
      uint32_t count = std::min<uint32_t>(r.u32(), proto::max_data);  // as for read
      uint32_t flags = r.u32();
      if (cut_short()) break;
      std::string data;
      RecvInfo info;
      int64_t result = f ? board.recvmsg(*f, count, flags, data, info) : -EBADF;
      head(w, result, f ? board.drain(*f) : 0, data);
      w.str(info.address);
      w.u32(info.flags);
      w.u32(info.control);
      w.i64(info.seconds);
      w.u32(info.nanoseconds);
      w.u32(info.drops);
      break;
    }
    case Msg::sendmsg: {
      auto f = file();
      std::string_view address = r.bytes();
      std::string_view data = r.bytes();
      if (cut_short()) break;
      int64_t result = f ? board.sendmsg(*f, address, data) : -EBADF;
      head(w, result, f ? board.drain(*f) : 0);
      break;
    }
    case Msg::fasync: {
      auto f = file();
      bool on = r.u8();
      if (cut_short()) break;
      if (f) board.fasync(*f, on);
      head(w, f ? 0 : -EBADF);
      break;
    }
    case Msg::close: {
      uint64_t id = r.u64();
      if (cut_short()) break;
      board.settle(id);
      head(w, 0);
      break;
    }
    case Msg::raw: {
      auto f = file();
      bool readable = r.u8();
      if (cut_short()) break;
      unsigned drain = f ? board.raw(*f, readable) : 0;
      head(w, f ? 0 : -EBADF, drain);
      break;
    }
    case Msg::fstat:
    case Msg::patch: {
      uint64_t key = r.u64();
      if (cut_short()) break;
      StatInfo s;
      if (type == Msg::patch)
        s = board.stat_of(key);
      else if (auto f = board.file(key))
        s = board.stat_of(*f);
      head(w, 0);
      stat_extras(w, s);
      break;
    }
    case Msg::socket: {
      Board::Lock hold(board);  // as for open
      int family = r.i32(), kind = r.i32(), protocol = r.i32();
      r.u32();  // the descriptor's flags: the interposer sets them on its own end
      if (cut_short()) break;
      int client = -1, error = 0;
      auto f = board.open_socket(family, kind, protocol, client, error);
      head(w, f ? 0 : -error);
      w.u32(f != nullptr);
      w.u64(f ? f->id : 0);
      bool sent = send_reply(c.fd, w, client);
      if (client >= 0) ::close(client);
      board.set_caller(0);
      return sent;
    }
    case Msg::command: {
      uint32_t argc = r.u32();
      std::vector<std::string> argv;
      for (uint32_t i = 0; i < argc && r.ok(); ++i) argv.emplace_back(r.bytes());
      if (cut_short()) break;
      std::string sout, serr;
      int status = board.run_command(argv, sout, serr);
      head(w, 0);
      w.i32(status);
      w.str(sout.substr(0, proto::max_data / 2));
      w.str(serr.substr(0, proto::max_data / 4));
      break;
    }
    default: head(w, -ENOSYS); break;
  }
  board.set_caller(0);
  return send_reply(c.fd, w);
}

}  // namespace boardsim
