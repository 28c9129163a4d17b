// SPDX-License-Identifier: MIT
// Making and ending a board: its directory (the backing tree, the socket's place, the
// stand-in folder), its nonce and key, the page that counts removed nodes, its lock, and whose
// call it is serving.
#include "kernel/board.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace boardsim {
namespace {

// A board's tree is a few dozen small files made and removed again for every run and every
// test: on a memory file system that costs a fraction of what a disk's does (ext4 with discard
// takes about 10 ms a board). So $TMPDIR when set, else /dev/shm when it is a writable tmpfs.
std::string temporary_base() {
  const char *tmp = getenv("TMPDIR");
  if (tmp && *tmp && std::strlen(tmp) < 60) return tmp;
  struct statfs fs;
  if (statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  return "/tmp";
}

std::string make_directory() {
  std::string templ = temporary_base() + "/boardsim.XXXXXX";
  if (!mkdtemp(templ.data())) templ = "";
  return templ;
}

uint32_t make_nonce() {
  uint32_t n = 0;
  while (n == 0)
    if (getrandom(&n, sizeof n, 0) != sizeof n) n = uint32_t(getpid()) ^ uint32_t(time(nullptr));
  return n;
}

// Only needs to differ from what a program writes to a descriptor; random is the sure way.
void make_key(std::array<uint8_t, proto::key_size> &key) {
  if (getrandom(key.data(), key.size(), 0) == ssize_t(key.size())) return;
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(make_nonce() >> (i % 4 * 8));
}

}  // namespace

int keep_clear(int fd) {
  if (fd < 0) return fd;
  int high = fcntl(fd, F_DUPFD_CLOEXEC, 40);
  if (high < 0) return fd;
  ::close(fd);
  return high;
}

const char *errno_name(int error) {
  const char *name = strerrorname_np(error);
  return name ? name : "E?";
}

Board::Lock::Lock(const Board &b) : lock_(b.mutex_) {}
Board::Lock::~Lock() = default;

void Board::count_removal() {
  if (!removals_) return;
  uint32_t next = removals_->count + 1;
  __atomic_store_n(&removals_->count, next ? next : 1u, __ATOMIC_RELEASE);
}

void Board::set_caller(int pid) {
  Lock hold(*this);
  caller_ = pid;
}

int Board::caller() const {
  Lock hold(*this);
  return caller_;
}

Board::Board(std::string kind)
    : kind_(std::move(kind)),
      nonce_(make_nonce()),
      start_(Clock::now()),
      epoch_start_us_(std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count()) {
  Lock hold(*this);
  make_key(key_);
  removals_fd_ = keep_clear(memfd_create("boardsim-removals", MFD_CLOEXEC));
  void *page = MAP_FAILED;
  if (removals_fd_ >= 0 && ftruncate(removals_fd_, sizeof(proto::Removals)) == 0)
    page =
        mmap(nullptr, sizeof(proto::Removals), PROT_READ | PROT_WRITE, MAP_SHARED, removals_fd_, 0);
  if (page != MAP_FAILED) {
    removals_ = static_cast<proto::Removals *>(page);
    __atomic_store_n(&removals_->count, 1u, __ATOMIC_RELEASE);
  } else if (removals_fd_ >= 0) {
    ::close(removals_fd_);
    removals_fd_ = -1;
  }
  dir_ = make_directory();
  std::error_code ec;
  fs::create_directories(root(), ec);
  fs::create_directories(standin_dir(), ec);
  // The host's network tools must never run for a simulated board (as root they would change
  // this machine's network): each is shadowed, and one the board lacks answers 127.
  for (const char *tool : {"ifconfig", "ip", "route"}) link_standin(tool);
  // Any process on the board may change a setting while it runs (an input level, say), as
  // boardsim-set or as `boardsim set`.
  command("boardsim-set",
          [this](const std::vector<std::string> &args, std::string &, std::string &err) {
            return apply_settings("boardsim-set", args, err);
          });
  command("boardsim",
          [this](const std::vector<std::string> &args, std::string &, std::string &err) {
            if (!args.empty() && args[0] == "set")
              return apply_settings("boardsim set", {args.begin() + 1, args.end()}, err);
            err = "boardsim: on a board only \"boardsim set KEY=VALUE...\" works\n";
            return 2;
          });
}

int Board::apply_settings(const char *name, const std::vector<std::string> &pairs,
                          std::string &err) {
  if (pairs.empty()) err = std::string("usage: ") + name + " KEY=VALUE...\n";
  for (const std::string &a : pairs) {
    size_t eq = a.find('=');
    std::string e = eq == 0 || eq == std::string::npos ? "takes KEY=VALUE, not \"" + a + "\""
                                                       : set(std::string_view(a).substr(0, eq),
                                                             std::string_view(a).substr(eq + 1));
    if (!e.empty()) err += std::string(name) + ": " + e + "\n";
  }
  return err.empty() ? 0 : 2;
}

Board::~Board() {
  Lock hold(*this);
  for (auto &[id, f] : files_) {
    if (f->board_fd >= 0) ::close(f->board_fd);
    f->board_fd = -1;
  }
  files_.clear();
  if (removals_) munmap(removals_, sizeof(proto::Removals));
  if (removals_fd_ >= 0) ::close(removals_fd_);
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

}  // namespace boardsim
