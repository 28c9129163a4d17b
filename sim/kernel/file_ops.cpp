// SPDX-License-Identifier: MIT
// The board's side of the file calls: path resolution, the open files and their descriptors,
// faults, and the event log entry of each call.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kernel/board.hpp"
#include "server/protocol.hpp"

namespace boardsim {
namespace {

// An open's flags as the log shows them: "O_RDWR|O_CLOEXEC".
std::string flags_text(uint32_t flags) {
  // With neither access bit set the text starts as O_RDONLY, the same as for read alone.
  std::string text = (flags & proto::o_read) && (flags & proto::o_write) ? "O_RDWR"
                     : (flags & proto::o_write)                          ? "O_WRONLY"
                                                                         : "O_RDONLY";
  static const std::pair<uint32_t, const char *> names[] = {
      {proto::o_creat, "O_CREAT"},         {proto::o_excl, "O_EXCL"},
      {proto::o_noctty, "O_NOCTTY"},       {proto::o_trunc, "O_TRUNC"},
      {proto::o_append, "O_APPEND"},       {proto::o_nonblock, "O_NONBLOCK"},
      {proto::o_directory, "O_DIRECTORY"}, {proto::o_nofollow, "O_NOFOLLOW"},
      {proto::o_cloexec, "O_CLOEXEC"},     {proto::o_path, "O_PATH"}};
  for (const auto &[bit, name] : names)
    if (flags & bit) text += std::string("|") + name;
  return text;
}

// A caller that closes its last descriptor with readiness tokens still unread leaves
// ECONNRESET for the board's next receive, ahead of any bytes it wrote and of the end of file.
ssize_t receive(int fd, void *buf, size_t len, int flags) {
  ssize_t n;
  // The call that reports ECONNRESET also clears it, so the retry reaches the queued bytes or the
  // end of file. MSG_DONTWAIT makes an empty queue end the loop with EAGAIN instead of blocking
  // the board.
  do n = ::recv(fd, buf, len, flags | MSG_DONTWAIT);
  while (n < 0 && errno == ECONNRESET);
  return n;
}

}  // namespace

// The board path a path leads to, following links inside the backing tree (the last one only
// when `follow`). Links are relative, so resolution stays inside the tree.
std::string Board::resolve(std::string_view path, bool follow, int &error) const {
  std::string backing = backing_path(path);
  std::string head = backing, tail;
  // Without `follow` only the parent directory goes through realpath and the last name is put back
  // unresolved: "/dev/a" is looked up as "/dev" and keeps "/a", so a link there is still seen as a
  // link.
  if (!follow) {
    size_t slash = backing.rfind('/');
    head = backing.substr(0, slash);
    tail = backing.substr(slash);
  }
  char resolved[PATH_MAX];
  if (!::realpath(head.c_str(), resolved)) {
    error = errno;
    return {};
  }
  std::string r = std::string(resolved) + tail;
  std::string base = root();
  if (r.compare(0, base.size(), base) != 0) {
    error = ENOENT;
    return {};
  }
  // Cutting the root off turns the host path back into a board path: with root "/tmp/b",
  // "/tmp/b/dev/x" becomes "/dev/x", and the root itself, left empty, becomes "/".
  r.erase(0, base.size());
  if (r.empty()) r = "/";
  error = 0;
  return r;
}

// Builds the transport of one open: the board keeps one end of a socket pair as board_fd and the
// caller gets the other through client_fd. The file is not yet in files_; the callers add it once
// the node's open has succeeded, and close both ends if it is refused.
std::shared_ptr<OpenFile> Board::make_file(std::shared_ptr<Node> node, std::string path,
                                           uint32_t flags, char mode, int &client_fd, int &error) {
  int sv[2];
  // Sequenced packets keep message boundaries: a write or a seek record arrives whole in one
  // receive, which take_seek relies on when it compares sizes.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
    error = errno;
    return nullptr;
  }
  auto f = std::make_shared<OpenFile>();
  f->id = next_file_++;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Writing from sun_path + 1 leaves the first byte zero, which on Linux makes the name abstract,
  // with no file behind it. The name carries the nonce, the file's id in hex and the mode, so id
  // 26 in mode 'n' ends in ":1a:n".
  int n = std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "%.*s%08x:%llx:%c",
                        int(proto::handle_prefix.size()), proto::handle_prefix.data(), nonce_,
                        static_cast<unsigned long long>(f->id), mode);
  // The length counts the leading zero byte and the n characters but no terminator, since every
  // counted byte is part of an abstract name.
  socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(n));
  if (::bind(sv[1], reinterpret_cast<sockaddr *>(&addr), len) != 0) {
    error = errno;
    ::close(sv[0]);
    ::close(sv[1]);
    return nullptr;
  }
  ::fcntl(sv[0], F_SETFL, O_NONBLOCK);
  f->node = std::move(node);
  f->path = std::move(path);
  f->flags = flags;
  f->pid = caller_;
  f->native = mode == proto::mode_native;
  f->board_fd = sv[0];
  client_fd = sv[1];
  error = 0;
  return f;
}

// An open ends in one of three ways: a path without a node returns its backing path, a node with
// descriptors of its own returns one of those, and any other node gets an OpenFile with a socket
// pair. Errors are positive in `out` and negative in the log.
Opened Board::open(std::string_view path, uint32_t flags) {
  Lock hold(*this);
  Opened out;
  std::string canonical = resolve(path, !(flags & proto::o_nofollow), out.error);
  struct stat st;
  // lstat, so that a last link kept by O_NOFOLLOW shows as a link and is answered with ELOOP
  // below.
  if (!out.error && ::lstat(backing_path(canonical).c_str(), &st) != 0) out.error = errno;
  if (out.error) {
    log(path, "open", flags_text(flags), 0, -out.error);
    return out;
  }
  auto it = nodes_.find(canonical);
  if (it == nodes_.end()) {
    if (S_ISLNK(st.st_mode))
      out.error = ELOOP;
    else if (S_ISDIR(st.st_mode) && (flags & proto::o_write))
      out.error = EISDIR;
    else
      out.backing = backing_path(canonical);
    return out;
  }
  std::shared_ptr<Node> node = it->second;
  Fault fault{};
  if (!(flags & proto::o_directory) && !node->removed()) {
    // A refused open reaches a node with descriptors of its own too (a serial line).
    int own = node->own_descriptors() && take_fault(path, *node, FaultOp::open, fault)
                  ? -fault.error
                  : node->descriptor(flags);
    // descriptor() answers -1 when the node leaves the transport to the board, so that value goes
    // on to make_file; 0 or more is a descriptor to hand out.
    if (own >= 0 || own < -1) {
      log(path, "open", flags_text(flags), 0, own < 0 ? own : 0);
      if (own < 0)
        out.error = -own;
      else
        out.descriptor = own;
      return out;
    }
  }
  int client = -1;
  char mode = node->simple_seek() ? proto::mode_seekable : proto::mode_object;
  auto f = (flags & proto::o_directory)
               ? nullptr
               : make_file(node, std::string(path), flags, mode, client, out.error);
  if (!f) {
    // make_file sets an error whenever it fails, so none here means O_DIRECTORY was asked of a
    // node.
    if (!out.error) out.error = ENOTDIR;
    log(path, "open", flags_text(flags), 0, -out.error);
    return out;
  }
  // A fault taken here replaces the node's open, which is then not called. After a refusal the
  // file never enters files_ and the node gets no release.
  int r = take_fault(*f, FaultOp::open, fault) ? -fault.error : node->open(*f);
  log(path, "open", flags_text(flags), 0, r);
  if (r < 0) {
    ::close(f->board_fd);
    ::close(client);
    out.error = int(-r);
    return out;
  }
  files_[f->id] = f;
  ++descriptors_changed_;
  out.file = f;
  out.descriptor = client;
  // A node that is readable from the start gets its first token here; otherwise the caller's poll
  // would wait for the next notify.
  drain(*f);
  return out;
}

std::shared_ptr<OpenFile> Board::file(uint64_t id) const {
  Lock hold(*this);
  auto it = files_.find(id);
  return it == files_.end() ? nullptr : it->second;
}

// Returns a copy, so a caller can release files while it walks the list, as settle does.
std::vector<std::shared_ptr<OpenFile>> Board::open_files() const {
  Lock hold(*this);
  std::vector<std::shared_ptr<OpenFile>> out;
  for (const auto &f : files_) out.push_back(f.second);
  return out;
}

// The checks run before the node is asked, and a refusal is logged like any other result. With
// `offset` the node advances a local copy and f.pos stays as it was.
int64_t Board::read(OpenFile &f, size_t count, const int64_t *offset, std::string &out) {
  Lock hold(*this);
  int64_t r;
  Fault fault{};
  out.clear();
  if (f.node->removed()) {
    r = -ENODEV;
  } else if (!f.readable()) {
    r = -EBADF;
  } else if (offset && *offset < 0) {
    r = -EINVAL;  // pread at a negative offset, as the kernel refuses it before any driver
  } else if (take_fault(f, FaultOp::read, fault)) {
    // A fault without an error supplies the bytes itself and leaves f.pos alone: data "abcdef"
    // with count 4 returns 4 and "abcd".
    if (!fault.error) out = fault.data.substr(0, count);
    r = fault.error ? -fault.error : int64_t(out.size());
  } else {
    out.resize(count);
    int64_t pos = offset ? *offset : f.pos;
    r = f.node->read(f, out.data(), count, pos);
    // The buffer was sized to `count` for the node to fill; cutting it to the result keeps unread
    // filler out of the reply and the log, and leaves it empty on an error.
    out.resize(r > 0 ? size_t(r) : 0);
    if (r >= 0 && !offset) f.pos = pos;
  }
  log(f.path, "read", out, 0, r);
  return r;
}

int64_t Board::write(OpenFile &f, std::string_view data, const int64_t *offset) {
  Lock hold(*this);
  int64_t r;
  Fault fault{};
  if (f.node->removed()) {
    r = -ENODEV;
  } else if (!f.writable()) {
    r = -EBADF;
  } else if (offset && *offset < 0) {
    r = -EINVAL;  // as for read
  } else if (take_fault(f, FaultOp::write, fault) && fault.error) {
    r = -fault.error;
  } else {
    // A fault with `bytes` set makes a short write: with bytes 3 and ten bytes of data the node
    // gets three, while the log entry below still shows all ten.
    std::string_view stored = fault.bytes ? data.substr(0, fault.bytes) : data;
    int64_t pos = offset ? *offset : f.pos;
    r = f.node->write(f, stored.data(), stored.size(), pos);
    if (r >= 0 && !offset) f.pos = pos;
  }
  log(f.path, "write", data, 0, r);
  return r;
}

int64_t Board::lseek(OpenFile &f, int64_t offset, int whence) {
  Lock hold(*this);
  int64_t r = f.node->removed() ? -ENODEV : f.node->llseek(f, offset, whence);
  // The node only works out the position; it is stored here, and a refused seek leaves the old
  // one.
  if (r >= 0) f.pos = r;
  log(f.path, "lseek", {}, 0, r);
  return r;
}

namespace {

// The caller's memory, keeping what the driver copies in: the request's input, for the log.
class RecordedMemory final : public UserMemory {
 public:
  explicit RecordedMemory(UserMemory &user) : user_(user) {}
  int copy_from(uint64_t address, void *dst, size_t len) override {
    int r = user_.copy_from(address, dst, len);
    // Only copies that succeeded are kept, joined in the order the driver made them.
    if (r == 0) copied.append(static_cast<const char *>(dst), len);
    return r;
  }
  int copy_to(uint64_t address, const void *src, size_t len) override {
    return user_.copy_to(address, src, len);
  }
  std::string copied;

 private:
  UserMemory &user_;
};

}  // namespace

int64_t Board::ioctl(OpenFile &f, uint32_t request, uint64_t argument, UserMemory &user) {
  Lock hold(*this);
  int64_t r;
  Fault fault{};
  RecordedMemory recorded(user);
  if (f.node->removed())
    r = -ENODEV;
  else if (take_fault(f, FaultOp::ioctl, fault, request))
    r = -fault.error;
  else
    r = f.node->ioctl(f, request, IoctlArg{argument, recorded});
  // When the node was removed or a fault answered, the driver never ran and the recorded bytes are
  // empty.
  log(f.path, "ioctl", recorded.copied, request, r, argument);
  return r;
}

int64_t Board::bind(OpenFile &f, std::string_view address) {
  Lock hold(*this);
  int64_t r = f.node->removed() ? -ENODEV : f.node->bind(f, address);
  log(f.path, "bind", address, 0, r);
  return r;
}

void Board::fasync(OpenFile &f, bool on) {
  Lock hold(*this);
  f.async = on;
  int r = f.node->fasync(f, on);
  log(f.path, "fasync", on ? "1" : "0", 0, r);
}

void Board::send_token(OpenFile &f) {
  static const char token = 0;
  // The count rises only when the byte was really queued, so it matches what waits in the
  // descriptor. MSG_NOSIGNAL keeps a caller that has gone from raising SIGPIPE here.
  if (::send(f.board_fd, &token, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1) ++f.tokens;
}

void Board::notify(Node &node, bool signal) {
  Lock hold(*this);
  for (auto &[id, f] : files_) {
    // Raw and native descriptors carry content, and a token byte would mix with it.
    if (f->node.get() != &node || f->released || f->raw || f->native) continue;
    bool readable = node.poll(*f) & POLLIN;
    // One waiting token is enough for poll; `signal` sends another because it is a token's arrival
    // that raises SIGIO.
    if (readable && (f->tokens == 0 || signal)) send_token(*f);
  }
}

// Brings the tokens in line with the node's state. The result is how many the caller must take out
// of its descriptor: three waiting on a node no longer readable return 3 and reset the count,
// while a readable node returns 0 and keeps or gets its token.
unsigned Board::drain(OpenFile &f) {
  Lock hold(*this);
  if (f.released || f.raw || f.native) return 0;
  bool readable = !f.node->removed() && (f.node->poll(f) & POLLIN);
  if (readable && f.tokens == 0) send_token(f);
  if (readable || f.tokens == 0) return 0;
  unsigned n = f.tokens;
  f.tokens = 0;
  return n;
}

unsigned Board::raw(OpenFile &f, bool readable) {
  Lock hold(*this);
  // The caller takes out the readiness tokens first, so that stdio reads the content alone.
  unsigned drain = f.tokens;
  f.tokens = 0;
  f.raw = true;
  if (readable) {
    std::string content, chunk;
    // Collects up to max_data bytes through read, so each step is logged and moves f.pos, then
    // sends them as one packet; the shutdown after it gives stdio its end of file.
    while (content.size() < proto::max_data &&
           read(f, proto::max_data - content.size(), nullptr, chunk) > 0)
      content += chunk;
    ::send(f.board_fd, content.data(), content.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(f.board_fd, SHUT_WR);
  }
  return drain;
}

// Takes no lock itself; serve_raw_input calls it with the lock held. A second call does nothing.
void Board::release(OpenFile &f) {
  if (f.released) return;
  f.released = true;
  f.node->release(f);
  // A release the server noticed itself (the last descriptor went away before its process
  // asked to settle) has no caller: the close is the opener's, whose descriptor it was.
  int caller = caller_;
  if (caller_ == 0) caller_ = f.pid;
  log(f.path, "close");
  caller_ = caller;
  ::close(f.board_fd);
  f.board_fd = -1;
  // This may drop the last reference to f, so a caller without a pointer of its own must not touch
  // f afterwards.
  files_.erase(f.id);
  ++descriptors_changed_;
}

void Board::serve_raw_input(OpenFile &f) {
  Lock hold(*this);
  static char buf[proto::max_data];
  for (;;) {
    if (f.released) return;
    if (f.native) {
      char probe;
      // MSG_PEEK leaves the data queued for the node's own receive.
      ssize_t n = receive(f.board_fd, &probe, 1, MSG_PEEK);
      if (n == 0)
        release(f);
      else if (n > 0)
        f.node->receive(f);
      return;
    }
    ssize_t n = receive(f.board_fd, buf, sizeof buf, 0);
    if (n == 0) {
      release(f);
      return;
    }
    if (n < 0) return;
    std::string_view packet(buf, size_t(n));
    // Packets are taken in the order sent, so a seek sent ahead applies before the write that
    // follows it.
    if (!take_seek(f, packet)) write(f, packet, nullptr);
  }
}

bool Board::take_seek(OpenFile &f, std::string_view packet) {
  if (packet.size() != proto::seek_record_size || packet.substr(0, proto::key_size) != key())
    return false;
  int64_t to = 0;
  // The position is little-endian after the key: bytes 00 01 and six zeros give 256.
  for (size_t i = 0; i < 8; ++i) to |= int64_t(uint8_t(packet[proto::key_size + i])) << (8 * i);
  // The caller was told `to` when it seeked: its node was there then, and its seek cannot fail.
  f.pos = to;
  log(f.path, "lseek", {}, 0, to);
  return true;
}

void Board::take_queued(OpenFile &f) {
  Lock hold(*this);
  if (!f.native && !f.released) serve_raw_input(f);
}

// Serves what waits on every open file, or on one when `only` is not 0. A file released earlier in
// the walk has board_fd -1, which poll ignores.
void Board::settle(uint64_t only) {
  Lock hold(*this);
  for (auto &f : open_files()) {
    if (only && f->id != only) continue;
    pollfd p{f->board_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLIN | POLLHUP | POLLERR))) serve_raw_input(*f);
  }
}

StatInfo Board::stat_info(const Node &node, const std::string &backing) const {
  StatInfo info;
  struct stat st;
  // An empty StatInfo means there is nothing to patch: the backing file shows the truth or cannot
  // be read.
  if (!node.patch_stat() || ::stat(backing.c_str(), &st) != 0) return info;
  info.mode = node.file_type() | node.permissions();
  info.rdev_major = node.rdev_major();
  info.rdev_minor = node.rdev_minor();
  info.size = node.stat_size();
  info.dev = st.st_dev;
  info.ino = st.st_ino;
  return info;
}

StatInfo Board::stat_of(uint64_t backing_inode) const {
  Lock hold(*this);
  auto it = by_inode_.find(backing_inode);
  if (it == by_inode_.end()) return {};
  return stat_info(*it->second, backing_path(it->second->path()));
}

StatInfo Board::stat_of(const OpenFile &f) const {
  Lock hold(*this);
  return stat_info(*f.node, backing_path(f.node->path()));
}

std::shared_ptr<OpenFile> Board::open_socket(int family, int type, int protocol, int &client,
                                             int &error) {
  Lock hold(*this);
  auto it = families_.find(family);
  std::shared_ptr<Node> node = it == families_.end() ? nullptr : it->second(type, protocol);
  if (!node) {
    error = EAFNOSUPPORT;
    return nullptr;
  }
  client = -1;
  std::string path = "socket:" + std::to_string(family);
  auto f =
      make_file(node, path, proto::o_read | proto::o_write,
                node->native_socket() ? proto::mode_native : proto::mode_object, client, error);
  if (!f) return nullptr;
  // Such a node comes from the family's factory, so its board and path are set here, before open
  // may use them.
  if (!node->board_) {
    node->board_ = this;
    node->path_ = path;
  }
  int r = node->open(*f);
  if (r < 0) {
    ::close(f->board_fd);
    ::close(client);
    client = -1;  // nothing to hand out with the refusal
    error = -r;
    return nullptr;
  }
  files_[f->id] = f;
  ++descriptors_changed_;
  return f;
}

}  // namespace boardsim
