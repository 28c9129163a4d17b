// SPDX-License-Identifier: MIT
// boardsim: runs a program on a simulated board.
//   boardsim run --board KIND [--hostname NAME] [--set KEY=VALUE]... [--fault SPEC]...
//                [--scenario FILE] [--vcd FILE] [--pcap FILE] [--can-log FILE]
//                [--state FILE] [--view [HOST:]PORT [--hold]] -- PROGRAM [ARGS...]
//   boardsim boards [--describe KIND]
//   boardsim set KEY=VALUE...      (from a process on a running board)
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../boards/registry.hpp"
#include "kernel/json.hpp"
#include "tool/run.hpp"

using namespace boardsim;
using boardsim::tool::fail;
using boardsim::tool::usage_status;

namespace {

const char *const usage_text =
    "usage: boardsim run --board KIND [--hostname NAME] [--set KEY=VALUE]... [--fault SPEC]...\n"
    "                    [--scenario FILE] [--vcd FILE] [--pcap FILE] [--can-log FILE]\n"
    "                    [--state FILE] [--view [HOST:]PORT [--hold]] -- PROGRAM [ARGS...]\n"
    "       boardsim boards [--describe KIND]\n"
    "       boardsim set KEY=VALUE...   (from a process that boardsim run started)\n"
    "       boardsim --help | --version\n";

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
      "be started, 2 for boardsim's own errors (usage, a setting, fault or scenario refused, a "
      "state or capture file that cannot be written). With --scenario: 0 when every step held "
      "and the program ended as expected, 1 when an expectation failed, 124 when a step waited "
      "in vain (the program is then ended: SIGTERM, SIGKILL 5 s later; the state and captures "
      "are still written).");

  tool::RunOptions o;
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
  run_cmd->add_option("--scenario", o.scenario,
                      "run the steps of this YAML file against the board while the program runs");
  run_cmd->add_option("--vcd", o.vcd, "write every signal as a value change dump (VCD)");
  run_cmd->add_option("--pcap", o.pcap, "write the CAN frames as pcap (LINKTYPE_CAN_SOCKETCAN)");
  run_cmd->add_option("--can-log", o.can_log, "write the CAN frames in candump's log format");
  run_cmd->add_option("--state", o.state, "write the board's final state and events as JSON");
  CLI::Option *view_opt = run_cmd->add_option(
      "--view", o.view,
      "[HOST:]PORT: serve a live view of the board while the program runs (HOST 127.0.0.1 "
      "unless given, PORT 0 picks a free port; the address is printed on standard error)");
  run_cmd
      ->add_flag("--hold", o.hold, "with --view: keep serving after the program ends, until Ctrl-C")
      ->needs(view_opt);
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
  o.has_view = view_opt->count() > 0;
  // An option run does not know stops its parsing as a program would: refuse it (after "--"
  // it is the program's).
  if (!o.program.empty() && o.program[0].rfind("-", 0) == 0)
    return usage_error("unknown option " + o.program[0]);
  o.program.insert(o.program.end(), after.begin(), after.end());
  if (o.program.empty()) return usage_error("run needs a PROGRAM");
  return tool::run(o);
}
