// SPDX-License-Identifier: MIT
// boardsim: runs a program on a simulated board.
//   boardsim run --board KIND [--hostname NAME] [--set KEY=VALUE]... [--state FILE]
//                -- PROGRAM [ARGS...]
//   boardsim boards
//   boardsim set KEY=VALUE...      (from a process on a running board)
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../boards/registry.hpp"
#include "launch/launch.hpp"
#include "server/server.hpp"

using namespace boardsim;

namespace {

constexpr int usage_status = 2;

int usage() {
  std::fputs(
      "usage: boardsim run --board KIND [--hostname NAME] [--set KEY=VALUE]... [--state FILE]"
      " -- PROGRAM [ARGS...]\n"
      "       boardsim boards\n"
      "       boardsim set KEY=VALUE...   (from a process that boardsim run started)\n",
      stderr);
  return usage_status;
}

int fail(const std::string &message) {
  std::fprintf(stderr, "boardsim: %s\n", message.c_str());
  return usage_status;
}

int list_boards() {
  for (const BoardKind *k : board_kinds())
    std::printf("%-10s host name \"%s\": %s\n", k->name, k->hostname, k->summary);
  return 0;
}

bool write_file(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

int run(int argc, char **argv) {
  std::string kind, hostname, state;
  bool has_hostname = false;
  std::vector<std::pair<std::string, std::string>> sets;
  std::vector<std::string> program;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--") {
      program.assign(argv + i + 1, argv + argc);
      break;
    } else if (a == "--board" || a == "--hostname" || a == "--set" || a == "--state") {
      const char *v = value();
      if (!v) return fail("option " + a + " needs a value");
      if (a == "--board") kind = v;
      if (a == "--hostname") has_hostname = true, hostname = v;
      if (a == "--state") state = v;
      if (a == "--set") {
        const char *eq = std::strchr(v, '=');
        if (!eq || eq == v) return fail("--set takes KEY=VALUE, not \"" + std::string(v) + "\"");
        sets.emplace_back(std::string(v, eq), std::string(eq + 1));
      }
    } else if (a.rfind("-", 0) == 0) {
      return fail("unknown option " + a);
    } else {
      program.assign(argv + i, argv + argc);
      break;
    }
  }
  if (kind.empty() || program.empty()) return usage();
  std::string error;
  std::unique_ptr<Board> board = make_board(kind, error);
  if (!board) return fail(error);
  if (has_hostname) {
    if (hostname.find('\n') != std::string::npos) return fail("a host name has no line feed");
    board->set_hostname(hostname);
  }
  for (const auto &[key, v] : sets) {
    std::string e = board->set(key, v);
    if (!e.empty()) return fail(e);
  }
  Server server(*board);
  if (!server.ok()) return fail("cannot listen at " + board->socket_path());
  // Like system(): an interrupt from the terminal ends the program, and the state still gets
  // written.
  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  int status = run_on_board(*board, program);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (status == 127) std::fprintf(stderr, "boardsim: cannot run %s\n", program[0].c_str());
  server.sync();
  if (!state.empty() && !write_file(state, board->state_json()))
    std::fprintf(stderr, "boardsim: cannot write %s: %s\n", state.c_str(), std::strerror(errno));
  return status;
}

}  // namespace

// The board's own stand-in takes the settings; it is on PATH only on a board.
int set(int argc, char **argv) {
  if (argc < 1) return usage();
  std::vector<char *> args{const_cast<char *>("boardsim-set")};
  args.insert(args.end(), argv, argv + argc);
  args.push_back(nullptr);
  execvp(args[0], args.data());
  return fail("set works from a process on a running board (one that boardsim run started)");
}

int main(int argc, char **argv) {
  if (argc >= 2 && std::strcmp(argv[1], "boards") == 0 && argc == 2) return list_boards();
  if (argc >= 2 && std::strcmp(argv[1], "run") == 0) return run(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "set") == 0) return set(argc - 2, argv + 2);
  return usage();
}
