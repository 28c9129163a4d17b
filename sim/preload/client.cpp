// SPDX-License-Identifier: MIT
#include "client.hpp"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "errno_guard.hpp"
#include "fd_table.hpp"
#include "paths.hpp"
#include "real.hpp"

namespace boardsim::preload {
namespace {

using proto::Msg;

constexpr int mode_unset = -1;
constexpr size_t max_families = 8;

// All of the connection's state, guarded by g_lock. Constant-initialised: no constructor runs.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
std::atomic<int> g_mode{mode_unset};
bool g_guard = false;
char g_socket[sizeof(sockaddr_un::sun_path)];
char g_root[PATH_MAX];
size_t g_root_len = 0;
std::atomic<int> g_conn{-1};
std::atomic<pid_t> g_pid{0};
std::atomic<uint32_t> g_nonce{0};
int32_t g_families[max_families];
uint32_t g_nfamilies = 0;
bool g_warned_unreachable = false;
// From the first hello reply of each board (the nonce they belong to is written last): the
// key of seeks sent ahead, and the board's removal count (a process attached to several
// boards, a test, keeps each small page mapped).
uint8_t g_key[proto::key_size];
std::atomic<const proto::Removals *> g_removals{nullptr};
std::atomic<uint32_t> g_shared_nonce{0};
uint8_t g_out[proto::max_message];
uint8_t g_in[proto::max_message];
uint8_t g_copy[proto::max_data];
// Signals with a handler the program installed, and the holders of g_lock that took it with
// signals open. A handler is installed only once no such holder is left, and a holder opens
// signals only while none is installed (the two counters are read and written in one order).
std::atomic<uint64_t> g_catching[2];
std::atomic<int> g_unmasked{0};
// Set on the board's own threads in a process that serves a board and is interposed too (a
// test executable): the board's own file calls must reach the host.
thread_local int t_bypass = 0;

void drop_connection_locked() {
  int fd = g_conn.exchange(-1);
  if (fd >= 0) REAL(close)(fd);
  g_nonce = 0;
  g_nfamilies = 0;
}

// The board keeps its socket and its backing tree side by side in one directory.
void configure_locked(const char *socket_path, bool guard) {
  drop_connection_locked();
  g_guard = guard;
  g_root_len = 0;
  g_root[0] = 0;
  size_t n = socket_path ? std::strlen(socket_path) : 0;
  const char *slash = n ? std::strrchr(socket_path, '/') : nullptr;
  if (n && n < sizeof g_socket && socket_path[0] == '/' && slash) {
    std::memcpy(g_socket, socket_path, n + 1);
    size_t dir = size_t(slash - socket_path);
    if (dir + sizeof "/root" <= sizeof g_root) {
      std::memcpy(g_root, socket_path, dir);
      std::memcpy(g_root + dir, "/root", sizeof "/root");
      g_root_len = dir + sizeof "/root" - 1;
      g_mode.store(int(Mode::active), std::memory_order_release);
      return;
    }
  }
  g_socket[0] = 0;
  g_mode.store(int(guard ? Mode::guarded : Mode::inert), std::memory_order_release);
}

bool catching() { return (g_catching[0].load() | g_catching[1].load()) != 0; }

void block_all(sigset_t &saved) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
}

// A holder of g_lock must not be interrupted by a handler that reaches a board device (a SIGIO
// handler reading one): it would wait forever on its own thread's lock. Signals are blocked
// only while the program has a handler installed; without one no handler can run.
void lock_connection(Hold &h) {
  g_unmasked.fetch_add(1);
  if (!catching()) {
    h.masked = false;
    pthread_mutex_lock(&g_lock);
    return;
  }
  g_unmasked.fetch_sub(1);
  h.masked = true;
  block_all(h.saved);
  pthread_mutex_lock(&g_lock);
}

void unlock_connection(const Hold &h) {
  pthread_mutex_unlock(&g_lock);
  if (h.masked)
    pthread_sigmask(SIG_SETMASK, &h.saved, nullptr);
  else
    g_unmasked.fetch_sub(1);
}

class Locked {
 public:
  Locked() { lock_connection(hold_); }
  ~Locked() { unlock_connection(hold_); }
  Locked(const Locked &) = delete;
  Locked &operator=(const Locked &) = delete;

 private:
  Hold hold_;
};

// The forking thread's mask while fork holds the lock (guarded by g_lock itself).
sigset_t g_fork_mask;

void before_fork() {
  block_all(g_fork_mask);
  pthread_mutex_lock(&g_lock);
}
void after_fork_parent() {
  pthread_mutex_unlock(&g_lock);
  pthread_sigmask(SIG_SETMASK, &g_fork_mask, nullptr);
}
// The child gets its own connection on first use; the parent's stays the parent's. Threads
// that were waiting for the lock are not in the child.
void after_fork_child() {
  pthread_mutex_init(&g_lock, nullptr);
  g_unmasked = 0;
  g_pid = getpid();
  int fd = g_conn.exchange(-1);
  if (fd >= 0) REAL(close)(fd);
  pthread_sigmask(SIG_SETMASK, &g_fork_mask, nullptr);
}

int ensure_mode() {
  int m = g_mode.load(std::memory_order_acquire);
  if (m != mode_unset) return m;
  {
    Locked hold;
    if (g_mode.load(std::memory_order_relaxed) == mode_unset) {
      g_pid = getpid();
      pthread_atfork(before_fork, after_fork_parent, after_fork_child);
      const char *guard = getenv(proto::env_guard);
      configure_locked(getenv(proto::env_socket), guard && std::strcmp(guard, "1") == 0);
    }
  }
  return g_mode.load(std::memory_order_acquire);
}

bool send_all(const proto::Writer &w) {
  if (!w.ok()) return false;
  ssize_t n;
  do n = REAL(send)(g_conn, w.data(), w.size(), MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n == ssize_t(w.size());
}

ssize_t receive(int *fd, bool cloexec) {
  iovec iov{g_in, sizeof g_in};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do n = REAL(recvmsg)(g_conn, &msg, cloexec ? MSG_CMSG_CLOEXEC : 0);
  while (n < 0 && errno == EINTR);
  for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
      int got;
      std::memcpy(&got, CMSG_DATA(c), sizeof got);
      if (*fd >= 0)
        REAL(close)(got);
      else
        *fd = got;
    }
  }
  return n;
}

// The number the connection takes: the last of the kernel's first descriptor table (64
// entries), above the numbers programs use and clear of the low ones a program opens, dup2s
// onto or closes. A higher one would make the kernel grow the table, which in a threaded
// process waits for an RCU grace period (about 20 ms for every test and every program).
int link_floor() {
  rlimit lim{};
  rlim_t top = getrlimit(RLIMIT_NOFILE, &lim) == 0 ? lim.rlim_cur : 64;
  if (top > 64) top = 64;
  return top > 8 ? int(top) - 1 : int(top / 2);
}

// Whether process_vm_readv works here (not under qemu-user, which lacks it): the board may
// then copy an ioctl's data from and to this process itself.
bool reaches_own_memory() {
  ErrnoGuard keep;
  char from = 1, to = 0;
  iovec local{&to, 1}, remote{&from, 1};
  return process_vm_readv(g_pid, &local, 1, &remote, 1, 0) == 1 && to == 1;
}

// Puts the connection on a free number at or above the floor, close-on-exec; -1 when none.
int relocate(int fd) {
  int high = REAL(fcntl)(fd, F_DUPFD_CLOEXEC, link_floor());
  if (high < 0) return -1;
  REAL(close)(fd);
  return high;
}

bool connect_locked() {
  if (g_conn >= 0) return true;
  if (g_mode.load(std::memory_order_relaxed) != int(Mode::active)) return false;
  int fd = REAL(socket)(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, g_socket, std::strlen(g_socket) + 1);
  if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    int e = errno;
    REAL(close)(fd);
    if (!g_warned_unreachable) {
      g_warned_unreachable = true;
      warn("boardsim: cannot reach the board at %s: %s\n", g_socket, strerror(e));
    }
    return false;
  }
  int high = relocate(fd);
  if (high >= 0) fd = high;
  g_conn = fd;
  char exe[PATH_MAX];
  ssize_t n = REAL(readlink)("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = 0;
  uint8_t hello[PATH_MAX + 64];  // g_out may hold the request that made us connect
  proto::Writer w(hello, sizeof hello, Msg::hello);
  w.u32(proto::version);
  w.i32(int32_t(g_pid.load()));
  w.i32(int32_t(getppid()));
  w.str(exe);
  w.u32(proto::machine);
  w.u32(reaches_own_memory() ? proto::hello_own_memory : 0);
  int passed = -1;
  if (!send_all(w) || (n = receive(&passed, true)) <= 0) {
    drop_connection_locked();
    return false;
  }
  proto::Reader r(g_in, size_t(n));
  if (r.type() != Msg::reply || r.i64() != 0) {
    drop_connection_locked();
    return false;
  }
  r.u32();
  r.bytes();
  r.bytes();  // backing root: known already from the socket's directory
  uint32_t nonce = r.u32();
  uint32_t count = r.u32();
  g_nfamilies = 0;
  for (uint32_t i = 0; i < count && i < max_families; ++i) g_families[g_nfamilies++] = r.i32();
  std::string_view key = r.bytes();
  if (!r.ok()) {
    if (passed >= 0) REAL(close)(passed);
    return false;
  }
  // A process that connects again (after fork, or a dropped connection) keeps what it has.
  if (nonce != g_shared_nonce.load()) {
    g_shared_nonce = 0;
    g_removals = nullptr;
    void *page = passed < 0
                     ? MAP_FAILED
                     : mmap(nullptr, sizeof(proto::Removals), PROT_READ, MAP_SHARED, passed, 0);
    if (page != MAP_FAILED && key.size() == sizeof g_key) {
      std::memcpy(g_key, key.data(), sizeof g_key);
      g_removals = static_cast<const proto::Removals *>(page);
      g_shared_nonce = nonce;
    }
  }
  if (passed >= 0) REAL(close)(passed);
  g_nonce = nonce;
  return true;
}

// The board's nonce, connecting first when this process has not yet.
uint32_t current_nonce() {
  uint32_t n = g_nonce.load();
  if (n) return n;
  Locked hold;
  return connect_locked() ? g_nonce.load() : 0;
}

// Reads the abstract name a board bound the descriptor to.
fd_table::Entry learn(int fd) {
  fd_table::Entry e;
  e.state = fd_table::State::host;
  ErrnoGuard keep;
  sockaddr_un addr;
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
    // Not open, or not a socket: only a socket can be the board's, but a number that is not
    // open now may be opened behind the table's back, so it stays unknown.
    if (errno != ENOTSOCK) e.state = fd_table::State::unknown;
    return e;
  }
  constexpr size_t head = offsetof(sockaddr_un, sun_path) + 1;
  if (addr.sun_family != AF_UNIX || len <= head || addr.sun_path[0] != 0) return e;
  std::string_view name(addr.sun_path + 1, len - head);
  if (!has_prefix(name, proto::handle_prefix)) return e;
  char text[64];
  if (name.size() >= sizeof text) return e;
  std::memcpy(text, name.data(), name.size());
  text[name.size()] = 0;
  unsigned nonce;
  unsigned long long file;
  char kind;
  if (std::sscanf(text + proto::handle_prefix.size(), "%8x:%llx:%c", &nonce, &file, &kind) != 3)
    return e;
  e.state = fd_table::State::board;
  e.nonce = nonce;
  e.file = file;
  e.kind = kind;
  return e;
}

// A copy of the caller's memory through the kernel, so that an address that is not mapped
// gives EFAULT instead of a crash; where the system call is missing (qemu-user), a plain copy.
bool copy_memory(void *dst, const void *src, size_t len, bool to_caller) {
  if (len == 0) return true;
  iovec local{to_caller ? const_cast<void *>(src) : dst, len};
  iovec remote{to_caller ? dst : const_cast<void *>(src), len};
  ErrnoGuard keep;
  ssize_t n = to_caller ? process_vm_writev(g_pid, &local, 1, &remote, 1, 0)
                        : process_vm_readv(g_pid, &local, 1, &remote, 1, 0);
  if (n == ssize_t(len)) return true;
  if (n < 0 && (errno == ENOSYS || errno == EPERM)) {
    std::memcpy(dst, src, len);
    return true;
  }
  return false;
}

}  // namespace

Mode mode() {
  if (t_bypass) return Mode::inert;
  return Mode(ensure_mode());
}

std::string_view backing_root() {
  if (mode() != Mode::active) return {};
  return {g_root, g_root_len};
}

bool identify(int fd, Handle &h) {
  if (fd < 0 || mode() == Mode::inert || fd == g_conn.load(std::memory_order_relaxed)) return false;
  fd_table::Entry e = fd_table::get(fd);
  if (e.state == fd_table::State::unknown) {
    e = learn(fd);
    fd_table::put(fd, e);
  }
  if (e.state != fd_table::State::board) return false;
  h.file = e.file;
  h.kind = e.kind;
  h.alive = e.alive;
  h.current = e.nonce != 0 && e.nonce == current_nonce();
  return true;
}

bool is_link(int fd) { return fd >= 0 && fd == g_conn.load(std::memory_order_relaxed); }

int link_descriptor() { return g_conn.load(std::memory_order_relaxed); }

void move_link_off(int fd) {
  if (!is_link(fd)) return;
  ErrnoGuard keep;
  Locked hold;
  if (g_conn != fd) return;
  int high = relocate(fd);
  if (high >= 0)
    g_conn = high;
  else
    drop_connection_locked();
}

void note_signal_handler(int sig, bool catches) {
  if (sig <= 0 || sig >= 128) return;
  uint64_t bit = uint64_t(1) << (sig % 64);
  if (!catches) {
    g_catching[sig / 64].fetch_and(~bit);
    return;
  }
  g_catching[sig / 64].fetch_or(bit);
  // Holders that saw no handler finish their round trip before this one can run.
  while (g_unmasked.load() != 0) sched_yield();
}

pid_t own_pid() {
  pid_t p = g_pid.load(std::memory_order_relaxed);
  return p ? p : getpid();
}

uint32_t removals() {
  uint32_t nonce = g_shared_nonce.load();
  const proto::Removals *page = g_removals.load(std::memory_order_acquire);
  return nonce && page && nonce == g_nonce.load() ? __atomic_load_n(&page->count, __ATOMIC_ACQUIRE)
                                                  : 0;
}

bool send_seek(int fd, int64_t offset) {
  uint8_t record[proto::seek_record_size];
  std::memcpy(record, g_key, proto::key_size);
  for (size_t i = 0; i < 8; ++i) record[proto::key_size + i] = uint8_t(uint64_t(offset) >> (8 * i));
  ErrnoGuard keep;
  return REAL(send)(fd, record, sizeof record, MSG_DONTWAIT | MSG_NOSIGNAL) ==
         ssize_t(sizeof record);
}

void note_handed_out(int fd, uint64_t file, char kind, uint32_t alive) {
  fd_table::Entry e;
  e.state = fd_table::State::board;
  e.kind = kind;
  e.nonce = g_nonce.load();
  e.file = file;
  e.alive = alive;
  fd_table::put(fd, e);
}

bool family_claimed(int family) {
  if (mode() != Mode::active) return false;
  Locked hold;
  bool claimed = false;
  if (connect_locked())
    for (uint32_t i = 0; i < g_nfamilies; ++i) claimed |= g_families[i] == family;
  return claimed;
}

// The request is written into the shared buffer only once the lock is held.
Call::Call(Msg type) : out_(g_out, sizeof g_out) {
  lock_connection(hold_);
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_cancel_);
  out_.u32(uint32_t(type));
}

Call::~Call() {
  if (fd_ >= 0) REAL(close)(fd_);
  int ignored;
  pthread_setcancelstate(old_cancel_, &ignored);
  unlock_connection(hold_);
}

bool Call::run(int fd) {
  if (!connect_locked() || !send_all(out_)) {
    drop_connection_locked();
    errno = EIO;
    return false;
  }
  for (;;) {
    ssize_t n = receive(&fd_, cloexec_);
    if (n <= 0) {
      drop_connection_locked();
      errno = EIO;
      return false;
    }
    proto::Reader r(g_in, size_t(n));
    Msg type = r.type();
    if (type == Msg::reply) {
      result_ = r.i64();
      uint32_t drain = r.u32();
      data_ = r.bytes();
      in_ = r;
      for (uint32_t i = 0; i < drain && fd >= 0; ++i) {
        char token;
        REAL(recv)(fd, &token, 1, MSG_DONTWAIT);
      }
      return r.ok();
    }
    // The board copies from or to the caller's memory while it serves an ioctl, as a driver
    // does with copy_from_user and copy_to_user: an address that is not mapped faults.
    uint64_t address = r.u64();
    void *p = reinterpret_cast<void *>(uintptr_t(address));
    proto::Writer w(g_out, sizeof g_out);
    if (type == Msg::copy_from) {
      uint32_t len = r.u32();
      bool fault = !p || len > proto::max_data || !copy_memory(g_copy, p, len, false);
      w.u32(uint32_t(Msg::copy_data));
      w.i32(fault ? EFAULT : 0);
      w.bytes(g_copy, fault ? 0 : len);
    } else if (type == Msg::copy_to) {
      std::string_view bytes = r.bytes();
      bool fault = !p || !copy_memory(p, bytes.data(), bytes.size(), true);
      w.u32(uint32_t(Msg::copy_done));
      w.i32(fault ? EFAULT : 0);
    } else {
      drop_connection_locked();
      errno = EIO;
      return false;
    }
    if (!send_all(w)) {
      drop_connection_locked();
      errno = EIO;
      return false;
    }
  }
}

void warn(const char *fmt, ...) {
  ErrnoGuard keep;
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (n > 0) REAL(write)(2, line, std::min(size_t(n), sizeof line - 1));
}

}  // namespace boardsim::preload

using namespace boardsim::preload;

extern "C" {

__attribute__((visibility("default"))) int boardsim_interposer_present(void) { return 1; }

__attribute__((visibility("default"))) int boardsim_interposer_bypass(int on) {
  int was = t_bypass;
  t_bypass = on;
  return was;
}

__attribute__((visibility("default"))) void boardsim_interposer_attach(const char *socket_path) {
  ensure_mode();
  Locked hold;
  configure_locked(socket_path, g_guard);
}

__attribute__((visibility("default"))) void boardsim_interposer_detach(void) {
  ensure_mode();
  Locked hold;
  configure_locked(nullptr, g_guard);
}

__attribute__((visibility("default"))) void boardsim_interposer_guard(int on) {
  ensure_mode();
  Locked hold;
  g_guard = on != 0;
  if (g_mode.load(std::memory_order_relaxed) != int(Mode::active))
    g_mode.store(int(g_guard ? Mode::guarded : Mode::inert), std::memory_order_release);
}
}
