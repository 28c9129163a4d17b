// SPDX-License-Identifier: MIT
// boardsim: runs a program on a simulated board.
//   boardsim run --board KIND [--hostname NAME] [--set KEY=VALUE]... [--fault SPEC]...
//                [--state FILE] -- PROGRAM [ARGS...]
//   boardsim boards [--describe KIND]
//   boardsim set KEY=VALUE...      (from a process on a running board)
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../boards/registry.hpp"
#include "kernel/json.hpp"
#include "launch/launch.hpp"
#include "server/server.hpp"

using namespace boardsim;

namespace {

constexpr int usage_status = 2;
// How long a program has to end after boardsim passed it SIGTERM or SIGHUP.
constexpr auto end_grace = std::chrono::seconds(5);

const char *const usage_text =
    "usage: boardsim run --board KIND [--hostname NAME] [--set KEY=VALUE]... [--fault SPEC]...\n"
    "                    [--state FILE] -- PROGRAM [ARGS...]\n"
    "       boardsim boards [--describe KIND]\n"
    "       boardsim set KEY=VALUE...   (from a process that boardsim run started)\n"
    "       boardsim --help | --version\n";

int fail(const std::string &message) {
  std::fprintf(stderr, "boardsim: %s\n", message.c_str());
  return usage_status;
}

int usage_error(const std::string &message) {
  if (!message.empty()) std::fprintf(stderr, "boardsim: %s\n", message.c_str());
  std::fputs(usage_text, stderr);
  return usage_status;
}

int list_boards() {
  for (const BoardKind *k : board_kinds())
    std::printf("%-10s host name \"%s\": %s\n", k->name, k->hostname, k->summary);
  return 0;
}

int describe_board(const std::string &kind) {
  std::string error;
  std::unique_ptr<Board> board = make_board(kind, error);
  if (!board) return fail(error);
  std::fputs(dump(board->describe_json()).c_str(), stdout);
  return 0;
}

// The state file can be written: made if it is not there, its content left as it is.
std::string check_writable(const std::string &path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
  ::close(fd);
  return {};
}

std::string write_file(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) return std::strerror(errno);
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  int error = errno;
  if (std::fclose(f) != 0 && ok) error = errno, ok = false;
  return ok ? "" : std::strerror(error ? error : EIO);
}

// The program while it runs, for the handler that passes on SIGTERM and SIGHUP.
std::atomic<pid_t> running_program{0};
std::atomic<int> ending_signal{0};

void pass_on(int sig) {
  ending_signal = sig;
  if (pid_t pid = running_program) ::kill(pid, sig);
}

// Waits for the program; once boardsim was told to end, it gives the program end_grace to
// end on the signal passed on, then kills it.
int wait_ending(pid_t pid) {
  for (;;) {
    if (!ending_signal) {
      int status;
      pid_t r = ::waitpid(pid, &status, 0);
      if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (r < 0 && errno != EINTR) return 127;
      continue;
    }
    auto deadline = std::chrono::steady_clock::now() + end_grace;
    for (;;) {
      int status;
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (r < 0 && errno != EINTR) return 127;
      if (std::chrono::steady_clock::now() > deadline) ::kill(pid, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

struct RunOptions {
  std::string kind, hostname, state;
  bool has_hostname = false;
  std::vector<std::string> sets, faults, program;
};

int run(const RunOptions &o) {
  std::string error;
  std::unique_ptr<Board> board = make_board(o.kind, error);
  if (!board) return fail(error);
  if (o.has_hostname) {
    if (o.hostname.find('\n') != std::string::npos) return fail("a host name has no line feed");
    if (o.hostname.size() > HOST_NAME_MAX)
      return fail("a host name has at most " + std::to_string(HOST_NAME_MAX) + " characters, not " +
                  std::to_string(o.hostname.size()));
    board->set_hostname(o.hostname);
  }
  for (const std::string &s : o.sets) {
    size_t eq = s.find('=');
    if (eq == 0 || eq == std::string::npos) return fail("--set takes KEY=VALUE, not \"" + s + "\"");
    std::string e =
        board->set(std::string_view(s).substr(0, eq), std::string_view(s).substr(eq + 1));
    if (!e.empty()) return fail(e);
  }
  for (const std::string &f : o.faults)
    if (std::string e = board->fault(f); !e.empty()) return fail(e);
  if (!o.state.empty())
    if (std::string e = check_writable(o.state); !e.empty()) return fail(e);
  Server server(*board);
  if (!server.ok()) return fail("cannot listen at " + board->socket_path());
  // Like system(): an interrupt from the terminal reaches the program, which ends, and the
  // state still gets written. SIGTERM and SIGHUP, sent to boardsim alone, are passed on.
  struct sigaction ignore {
  }, ending{}, old_int{}, old_quit{}, old_term{}, old_hup{};
  ignore.sa_handler = SIG_IGN;
  ending.sa_handler = pass_on;
  sigemptyset(&ending.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  sigaction(SIGTERM, &ending, &old_term);
  sigaction(SIGHUP, &ending, &old_hup);
  int spawn_error = 0;
  pid_t pid = start_on_board(*board, o.program, spawn_error);
  int status = 127;
  if (pid > 0) {
    running_program = pid;
    if (ending_signal) ::kill(pid, ending_signal);  // it came while the program started
    status = wait_ending(pid);
    running_program = 0;
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (pid <= 0)
    std::fprintf(stderr, "boardsim: cannot run %s: %s\n", o.program[0].c_str(),
                 std::strerror(spawn_error));
  server.sync();
  if (!o.state.empty()) {
    if (std::string e = write_file(o.state, board->state_json()); !e.empty()) {
      std::fprintf(stderr, "boardsim: cannot write %s: %s\n", o.state.c_str(), e.c_str());
      if (status == 0) status = usage_status;
    }
  }
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  return status;
}

// The board's own stand-in takes the settings; it is on PATH only on a board.
int set(const std::vector<std::string> &pairs) {
  std::vector<char *> args{const_cast<char *>("boardsim-set")};
  for (const std::string &p : pairs) args.push_back(const_cast<char *>(p.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  return fail("set works from a process on a running board (one that boardsim run started)");
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app{
      "Runs a program on a simulated board, so that the board libraries and an "
      "application linked against one run without hardware.",
      "boardsim"};
  app.set_version_flag("--version", std::string("boardsim ") + BOARDSIM_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Exit status of run: the program's (128 + the signal that ended it), 127 when it cannot "
      "be started, 2 for boardsim's own errors (usage, a setting or fault refused, a state file "
      "that cannot be written).");

  RunOptions o;
  CLI::App *run_cmd = app.add_subcommand("run", "Run PROGRAM on a simulated board of KIND");
  run_cmd->add_option("--board", o.kind, "the board kind (boardsim boards lists them)")->required();
  CLI::Option *hostname = run_cmd->add_option("--hostname", o.hostname,
                                              "the board's /etc/hostname (at most 64 "
                                              "characters)");
  run_cmd->add_option("--set", o.sets, "KEY=VALUE: an input level or a device setting");
  run_cmd->add_option("--fault", o.faults,
                      "PATH:open|read|write|ioctl[=REQUEST]:ERRNO[:TIMES], "
                      "PATH:short-write:BYTES[:TIMES], PATH:read-gives:HEX[:TIMES], PATH:vanish, "
                      "or a controller's KEY=VALUE (ttyS0.reply=silent)");
  run_cmd->add_option("--state", o.state, "write the board's final state and events as JSON");
  // PROGRAM and its arguments, after "--" (or from the first word that is no option on).
  run_cmd->prefix_command();
  run_cmd->footer("PROGRAM [ARGS...] follows, best after --.");

  std::string describe;
  CLI::App *boards_cmd = app.add_subcommand("boards", "List the board kinds");
  boards_cmd->add_option("--describe", describe, "print the front panel of KIND as JSON");

  CLI::App *set_cmd =
      app.add_subcommand("set", "Change settings of the running board (from a process on it)");
  set_cmd->prefix_command();
  set_cmd->footer("KEY=VALUE... follow.");

  CLI::App *help_cmd = app.add_subcommand("help", "Print this help");

  // What follows "--" is the program, whatever it looks like: CLI11 sees only what comes
  // before.
  std::vector<std::string> after;
  int parsed = argc;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--") == 0) {
      after.assign(argv + i + 1, argv + argc);
      parsed = i;
      break;
    }
  try {
    app.parse(parsed, argv);
  } catch (const CLI::CallForHelp &) {
    // The help of the command asked about: `boardsim run --help` that of run.
    const CLI::App *asked = &app;
    for (const CLI::App *sub : app.get_subcommands()) asked = sub;
    std::fputs(asked->help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion &e) {
    std::printf("%s\n", e.what());
    return 0;
  } catch (const CLI::ParseError &e) {
    return usage_error(e.what());
  }
  if (help_cmd->parsed()) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  }
  if (boards_cmd->parsed()) return describe.empty() ? list_boards() : describe_board(describe);
  if (set_cmd->parsed()) {
    std::vector<std::string> pairs = set_cmd->remaining();
    pairs.insert(pairs.end(), after.begin(), after.end());
    if (pairs.empty()) return usage_error("set needs KEY=VALUE");
    return set(pairs);
  }

  o.program = run_cmd->remaining();
  o.has_hostname = hostname->count() > 0;
  // An option run does not know stops its parsing as a program would: refuse it (after "--"
  // it is the program's).
  if (!o.program.empty() && o.program[0].rfind("-", 0) == 0)
    return usage_error("unknown option " + o.program[0]);
  o.program.insert(o.program.end(), after.begin(), after.end());
  if (o.program.empty()) return usage_error("run needs a PROGRAM");
  return run(o);
}
