#include "launch.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "protocol.hpp"

extern char **environ;

namespace boardsim {
namespace {

// With join, the old value stays behind the new one: PATH=/bin and /x give PATH=/x:/bin. A null
// join or an empty old value leaves the new value alone; a missing name is appended.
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

}  // namespace

// An empty BOARDSIM_PRELOAD counts as unset.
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

int run_on_board(const Board &board, const std::vector<std::string> &argv) {
  if (argv.empty()) return 127;
  Bypass bypass;
  std::vector<std::string> env = board_environment(board, current_environment());
  std::vector<char *> args, envp;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  // The pointers reach into env's strings, so env must not change until the spawn is done.
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // posix_spawnp searches the caller's PATH; the board's stand-ins come first in the child's.
  std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
  std::string board_path;
  for (const auto &e : env)
    if (e.compare(0, 5, "PATH=") == 0) board_path = e.substr(5);
  setenv("PATH", board_path.c_str(), 1);
  pid_t pid;
  int r = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data());
  setenv("PATH", saved_path.c_str(), 1);
  if (r != 0) return 127;
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 127;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) gives 137, while 127 stands for one that did not start or could
  // not be waited for.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

}  // namespace boardsim
