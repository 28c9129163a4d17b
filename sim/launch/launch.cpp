// SPDX-License-Identifier: MIT
#include "launch/launch.hpp"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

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
  // as under system(), with interrupts at their defaults.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t mask, defaults;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  Bypass bypass;
  std::vector<std::string> env = board_environment(board, current_environment());
  std::vector<char *> args, envp;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // posix_spawnp searches the caller's PATH; the board's stand-ins come first in the child's.
  std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
  std::string board_path;
  for (const auto &e : env)
    if (e.compare(0, 5, "PATH=") == 0) board_path = e.substr(5);
  if (int e = findable(argv[0], board_path)) {
    posix_spawnattr_destroy(&attr);
    error = e;
    return -1;
  }
  setenv("PATH", board_path.c_str(), 1);
  pid_t pid;
  int r = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  setenv("PATH", saved_path.c_str(), 1);
  error = r;
  return r == 0 ? pid : -1;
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
