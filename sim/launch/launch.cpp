// SPDX-License-Identifier: MIT
#include "launch/launch.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/bypass.hpp"
#include "launch/confine.hpp"
#include "server/protocol.hpp"

extern char **environ;

namespace boardsim {
namespace {

void put(std::vector<std::string> &env, const std::string &name, const std::string &value,
         const char *join) {
  std::string head = name + "=";
  for (auto &e : env)
    if (e.compare(0, head.size(), head) == 0) {
      std::string old = e.substr(head.size());
      e = head + value + (join && !old.empty() ? join + old : "");
      return;
    }
  env.push_back(head + value);
}

// Whether `name` can be started, searched on `path` as execvp searches: 0 or the errno. Found
// before the start, because under qemu-user a failed exec in posix_spawn's child is no error
// of posix_spawn (the child just ends with 127).
int findable(const std::string &name, const std::string &path) {
  auto check = [](const std::string &file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode) || ::access(file.c_str(), X_OK) != 0) return EACCES;
    return 0;
  };
  if (name.find('/') != std::string::npos) return check(name);
  int error = ENOENT;
  for (size_t start = 0; start <= path.size();) {
    size_t end = std::min(path.find(':', start), path.size());
    std::string dir = path.substr(start, end - start);
    int e = check((dir.empty() ? "." : dir) + "/" + name);
    if (e == 0) return 0;
    if (e == EACCES) error = EACCES;
    start = end + 1;
  }
  return error;
}

// The child: the wall, then the program. It allocates nothing (the parent may have threads).
[[noreturn]] void start_child(const Wall &wall, char **args, char **envp, const sigset_t &mask,
                              int reports) {
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigaction(SIGINT, &defaults, nullptr);
  sigaction(SIGQUIT, &defaults, nullptr);
  WallReport report;
  if (!wall.raise(report)) {
    ssize_t ignored = write(reports, &report, sizeof report);
    (void)ignored;
    if (report.stage == WallReport::failed) _exit(127);
  }
  // execvpe searches the PATH of this process's environment: the board's, stand-ins first.
  environ = envp;
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  execvpe(args[0], args, envp);
  report = {WallReport::exec, 0, errno};
  ssize_t ignored = write(reports, &report, sizeof report);
  (void)ignored;
  _exit(127);
}

// What the child told before its exec (the pipe closes there): 0 when the program started,
// otherwise the errno that kept it from starting.
int read_reports(int fd) {
  static std::atomic<bool> told_refused{false};
  int error = 0;
  WallReport r;
  for (;;) {
    ssize_t n = read(fd, &r, sizeof r);
    if (n < 0 && errno == EINTR) continue;
    if (n != ssize_t(sizeof r)) return error;
    if (r.stage == WallReport::refused) {
      if (!told_refused.exchange(true))
        std::fprintf(stderr,
                     "boardsim: this machine allows no private mount namespace here (%s: %s); "
                     "programs on the board run with the interposer alone, and calls it cannot "
                     "see (raw system calls, static binaries) reach the host\n",
                     Wall::step_name(r.step), std::strerror(r.error));
    } else if (r.stage == WallReport::failed) {
      std::fprintf(stderr, "boardsim: cannot wall the program off from the host (%s: %s)\n",
                   Wall::step_name(r.step), std::strerror(r.error));
      error = r.error ? r.error : EPERM;
    } else {
      error = r.error ? r.error : ENOEXEC;
    }
  }
}

}  // namespace

std::string preload_library() {
  const char *p = getenv("BOARDSIM_PRELOAD");
  return p && *p ? p : BOARDSIM_PRELOAD_PATH;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> env;
  for (char **e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

std::vector<std::string> board_environment(const Board &board, std::vector<std::string> env) {
  put(env, proto::env_socket, board.socket_path(), nullptr);
  put(env, "LD_PRELOAD", preload_library(), ":");
  const char *path = getenv("PATH");
  put(env, "PATH", board.standin_dir(), ":");
  if (!path) put(env, "PATH", board.standin_dir() + ":/usr/bin:/bin", nullptr);
  // An ASan program accepts a preloaded library ahead of its runtime only when told so.
  put(env, "ASAN_OPTIONS", "verify_asan_link_order=0", ":");
  return env;
}

pid_t start_on_board(const Board &board, const std::vector<std::string> &argv, int &error) {
  error = EINVAL;
  if (argv.empty()) return -1;
  // The program starts with the caller's signal mask (the board's work blocks signals) and,
  // as under system(), with interrupts at their defaults (start_child).
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  Bypass bypass;
  Wall wall(board);
  std::vector<std::string> env = board_environment(board, current_environment());
  std::vector<char *> args, envp;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string board_path;
  for (const auto &e : env)
    if (e.compare(0, 5, "PATH=") == 0) board_path = e.substr(5);
  if (int e = findable(argv[0], board_path)) {
    error = e;
    return -1;
  }
  int reports[2];
  if (pipe2(reports, O_CLOEXEC) != 0) {
    error = errno;
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) start_child(wall, args.data(), envp.data(), mask, reports[1]);
  error = pid < 0 ? errno : 0;
  close(reports[1]);
  if (pid > 0) error = read_reports(reports[0]);
  close(reports[0]);
  if (pid > 0 && error) {
    wait_for(pid);
    return -1;
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 127;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

int run_on_board(const Board &board, const std::vector<std::string> &argv) {
  int error;
  pid_t pid = start_on_board(board, argv, error);
  return pid < 0 ? 127 : wait_for(pid);
}

}  // namespace boardsim
