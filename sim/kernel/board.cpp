// SPDX-License-Identifier: MIT
#include "kernel/board.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include "kernel/json.hpp"
#include "kernel/regular_file.hpp"

namespace fs = std::filesystem;

namespace boardsim {
namespace {

// The interposer's per-thread bypass, when one is linked into this process.
int set_bypass(int on) {
  using Fn = int (*)(int);
  static Fn fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "boardsim_interposer_bypass"));
  return fn ? fn(on) : 0;
}

std::string make_directory() {
  const char *tmp = getenv("TMPDIR");
  std::string base = tmp && *tmp && std::strlen(tmp) < 60 ? tmp : "/tmp";
  std::string templ = base + "/boardsim.XXXXXX";
  if (!mkdtemp(templ.data())) templ = "";
  return templ;
}

uint32_t make_nonce() {
  uint32_t n = 0;
  while (n == 0)
    if (getrandom(&n, sizeof n, 0) != sizeof n) n = uint32_t(getpid()) ^ uint32_t(time(nullptr));
  return n;
}

}  // namespace

const char *errno_name(int error) {
  const char *name = strerrorname_np(error);
  return name ? name : "E?";
}

Bypass::Bypass() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &mask_);
  was_ = set_bypass(1);
}

Bypass::~Bypass() {
  set_bypass(was_);
  pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
}

Board::Lock::Lock(const Board &b) : lock_(b.mutex_) {}
Board::Lock::~Lock() = default;

void Board::set_caller(int pid) {
  Lock hold(*this);
  caller_ = pid;
}

Board::Board(std::string kind)
    : kind_(std::move(kind)), nonce_(make_nonce()), start_(Clock::now()) {
  Lock hold(*this);
  dir_ = make_directory();
  std::error_code ec;
  fs::create_directories(root(), ec);
  fs::create_directories(standin_dir(), ec);
  // The host's network tools must never run for a simulated board (as root they would change
  // this machine's network): each is shadowed, and one the board lacks answers 127.
  for (const char *tool : {"ifconfig", "ip", "route"}) link_standin(tool);
  // Any process on the board may change a setting while it runs (an input level, say).
  command("boardsim-set",
          [this](const std::vector<std::string> &args, std::string &, std::string &err) {
            if (args.empty()) err = "usage: boardsim-set KEY=VALUE...\n";
            for (const std::string &a : args) {
              size_t eq = a.find('=');
              std::string e =
                  eq == 0 || eq == std::string::npos
                      ? "takes KEY=VALUE, not \"" + a + "\""
                      : set(std::string_view(a).substr(0, eq), std::string_view(a).substr(eq + 1));
              if (!e.empty()) err += "boardsim-set: " + e + "\n";
            }
            return err.empty() ? 0 : 2;
          });
}

void Board::link_standin(const std::string &name) {
  const char *client = getenv("BOARDSIM_STANDIN");
  std::error_code ec;
  fs::create_symlink(client && *client ? client : BOARDSIM_STANDIN_PATH, standin_dir() + "/" + name,
                     ec);
}

Board::~Board() {
  Lock hold(*this);
  for (auto &[id, f] : files_) {
    if (f->board_fd >= 0) ::close(f->board_fd);
    f->board_fd = -1;
  }
  files_.clear();
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

std::string Board::backing_path(std::string_view path) const { return root() + std::string(path); }

void Board::mkdir(std::string_view path) {
  Lock hold(*this);
  std::error_code ec;
  fs::create_directories(backing_path(path), ec);
}

void Board::add(std::string_view path, std::shared_ptr<Node> node) {
  Lock hold(*this);
  std::string p(path);
  std::string backing = backing_path(p);
  std::error_code ec;
  fs::create_directories(fs::path(backing).parent_path(), ec);
  int fd = ::open(backing.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  ::chmod(backing.c_str(), node->permissions());
  struct stat st;
  if (::stat(backing.c_str(), &st) == 0) by_inode_[st.st_ino] = node;
  if (!node->board_) {
    node->board_ = this;
    node->path_ = p;
  }
  nodes_[p] = std::move(node);
}

void Board::symlink(std::string_view path, std::string_view target) {
  Lock hold(*this);
  fs::path link(path);
  fs::path relative = fs::path(target).lexically_relative(link.parent_path());
  std::error_code ec;
  fs::create_directories(fs::path(backing_path(path)).parent_path(), ec);
  fs::create_symlink(relative, backing_path(path), ec);
}

void Board::remove(std::string_view given) {
  Lock hold(*this);
  int error = 0;
  std::string path = resolve(given, false, error);
  if (error) return;
  std::string prefix = path + "/";
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->first == path || it->first.compare(0, prefix.size(), prefix) == 0) {
      if (it->second->path() == it->first) it->second->removed_ = true;
      struct stat st;
      if (::lstat(backing_path(it->first).c_str(), &st) == 0) by_inode_.erase(st.st_ino);
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  std::error_code ec;
  fs::remove_all(backing_path(path), ec);
}

std::shared_ptr<Node> Board::find(std::string_view path) const {
  Lock hold(*this);
  auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : it->second;
}

bool Board::exists(std::string_view path) const {
  Lock hold(*this);
  struct stat st;
  return ::lstat(backing_path(path).c_str(), &st) == 0;
}

void Board::log(std::string_view path, std::string_view op, std::string_view data, uint32_t request,
                int64_t result, uint64_t argument) {
  Lock hold(*this);
  Event e;
  e.seq = next_seq_++;
  e.time = seconds(Clock::now());
  e.pid = caller_;
  e.path = path;
  e.op = op;
  e.data = data;
  e.request = request;
  e.argument = argument;
  e.result = result;
  events_.push_back(std::move(e));
}

Timers::Id Board::after(Clock::duration delay, std::function<void()> fire) {
  Lock hold(*this);
  Timers::Id id = timers_.at(Clock::now() + delay, std::move(fire));
  if (waker_) waker_();
  return id;
}

double Board::seconds(Clock::time_point t) const {
  return std::chrono::duration<double>(t - start_).count();
}

void Board::watch(int fd, std::function<void()> ready) {
  Lock hold(*this);
  watches_[fd] = std::move(ready);
  if (waker_) waker_();
}

void Board::unwatch(int fd) {
  Lock hold(*this);
  watches_.erase(fd);
}

std::vector<int> Board::watched() const {
  Lock hold(*this);
  std::vector<int> out;
  for (const auto &w : watches_) out.push_back(w.first);
  return out;
}

void Board::serve_watched(int fd) {
  Lock hold(*this);
  auto it = watches_.find(fd);
  if (it == watches_.end()) return;
  int caller = caller_;
  caller_ = 0;
  auto ready = it->second;  // the callback may unwatch
  ready();
  caller_ = caller;
}

void Board::set_waker(std::function<void()> wake) {
  Lock hold(*this);
  waker_ = std::move(wake);
}

void Board::cancel(Timers::Id id) {
  Lock hold(*this);
  timers_.cancel(id);
}

std::optional<Clock::time_point> Board::next_timer() const {
  Lock hold(*this);
  return timers_.next();
}

void Board::run_timers() {
  Lock hold(*this);
  int caller = caller_;
  caller_ = 0;
  timers_.run_due(Clock::now());
  caller_ = caller;
}

void Board::setting(std::string prefix, Setting handler) {
  Lock hold(*this);
  settings_.emplace_back(std::move(prefix), std::move(handler));
}

std::string Board::set(std::string_view key, std::string_view value) {
  Lock hold(*this);
  const std::pair<std::string, Setting> *best = nullptr;
  for (const auto &s : settings_)
    if (key.substr(0, s.first.size()) == s.first && (!best || s.first.size() > best->first.size()))
      best = &s;
  if (!best) return "unknown setting \"" + std::string(key) + "\" for board " + kind_;
  return best->second(key.substr(best->first.size()), value);
}

void Board::section(std::string name, Section writer) {
  Lock hold(*this);
  for (auto &s : sections_)
    if (s.first == name) {
      s.second.push_back(std::move(writer));
      return;
    }
  sections_.emplace_back(std::move(name), std::vector<Section>{std::move(writer)});
}

std::string Board::state_json() const {
  Lock hold(*this);
  Json j;
  j.begin_object().member("board", kind_);
  for (const auto &[name, writers] : sections_) {
    j.key(name).begin_object();
    for (const auto &w : writers) w(j);
    j.end_object();
  }
  j.key("events");
  write_events(j, events_);
  j.end_object();
  return j.text();
}

void Board::command(std::string name, Command run) {
  Lock hold(*this);
  link_standin(name);
  commands_[std::move(name)] = std::move(run);
}

int Board::run_command(const std::vector<std::string> &argv, std::string &out, std::string &err) {
  Lock hold(*this);
  if (argv.empty()) return 127;
  std::string name = fs::path(argv[0]).filename();
  auto it = commands_.find(name);
  std::string line;
  for (size_t i = 1; i < argv.size(); ++i) line += (i > 1 ? " " : "") + argv[i];
  log(name, "exec", line);
  if (it == commands_.end()) {
    err = "boardsim: no stand-in for " + name + "\n";
    return 127;
  }
  return it->second(std::vector<std::string>(argv.begin() + 1, argv.end()), out, err);
}

void Board::claim_family(int family, SocketFactory make) {
  Lock hold(*this);
  families_[family] = std::move(make);
}

std::vector<int> Board::families() const {
  Lock hold(*this);
  std::vector<int> out;
  for (const auto &f : families_) out.push_back(f.first);
  return out;
}

void Board::set_hostname(std::string_view name) {
  Lock hold(*this);
  auto node = std::dynamic_pointer_cast<RegularFile>(find("/etc/hostname"));
  if (!node) {
    node = std::make_shared<RegularFile>(0644);
    add("/etc/hostname", node);
  }
  node->set_content(std::string(name) + "\n");
}

void Board::fail(std::string_view path, FaultOp op, int error, int times, uint32_t request) {
  Lock hold(*this);
  faults_.push_back({std::string(path), op, error, 0, times, request, {}});
}

void Board::read_gives(std::string_view path, std::string bytes, int times) {
  Lock hold(*this);
  faults_.push_back({std::string(path), FaultOp::read, 0, 0, times, 0, std::move(bytes)});
}

void Board::short_write(std::string_view path, size_t bytes, int times) {
  Lock hold(*this);
  faults_.push_back({std::string(path), FaultOp::write, 0, bytes, times, 0, {}});
}

void Board::clear_faults() {
  Lock hold(*this);
  faults_.clear();
}

bool Board::take_fault(const OpenFile &f, FaultOp op, Fault &out, uint32_t request) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if ((it->path != f.path && it->path != f.node->path()) || it->op != op) continue;
    if (it->request && it->request != request) continue;
    out = *it;
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    return true;
  }
  return false;
}

std::vector<Event> Board::events() const {
  Lock hold(*this);
  return events_;
}

void Board::clear_events() {
  Lock hold(*this);
  events_.clear();
}

std::vector<Board::Process> Board::processes() const {
  Lock hold(*this);
  return processes_;
}

// The process waits for the answer to its announcement, so its command line is still there
// to read (a shell's "-c" text, the arguments a program was started with).
void Board::hello(const Process &p) {
  Lock hold(*this);
  Process known = p;
  known.argv.clear();
  int fd = ::open(("/proc/" + std::to_string(p.pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  std::string line;
  char buf[4096];
  ssize_t n;
  while (fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0) line.append(buf, size_t(n));
  if (fd >= 0) ::close(fd);
  for (size_t start = 0; start < line.size();) {
    size_t end = line.find('\0', start);
    if (end == std::string::npos) end = line.size();
    known.argv.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  processes_.push_back(std::move(known));
}

}  // namespace boardsim
