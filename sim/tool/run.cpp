// SPDX-License-Identifier: MIT
#include "tool/run.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <iterator>
#include <thread>

#include "../boards/registry.hpp"
#include "capture/capture.hpp"
#include "launch/launch.hpp"
#include "server/server.hpp"
#include "view/view.hpp"
#ifdef BOARDSIM_SCENARIOS
#include "scenario/run.hpp"
#endif

namespace boardsim::tool {
namespace {

// How long a program has to end after boardsim passed it SIGTERM or SIGHUP, or a scenario
// ended it.
constexpr auto end_grace = std::chrono::seconds(5);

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

// --hold: after the program, the view serves until SIGINT, SIGTERM or SIGHUP.
int hold_pipe[2] = {-1, -1};

void end_hold(int) {
  char one = 1;
  if (::write(hold_pipe[1], &one, 1) < 0) {
  }
}

// Called while the run's own handlers are still in place (SIGINT ignored, SIGTERM and SIGHUP
// noted in ending_signal), so that no signal between the program's end and the hold ends
// boardsim before it has cleaned up; the caller puts the old handlers back afterwards.
void hold_until_told() {
  if (::pipe2(hold_pipe, O_CLOEXEC) != 0) return;
  struct sigaction end {};
  end.sa_handler = end_hold;
  sigemptyset(&end.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &end, nullptr);
  char got;
  while (!ending_signal && ::read(hold_pipe[0], &got, 1) < 0 && errno == EINTR) {
  }
  ::close(hold_pipe[0]);
  ::close(hold_pipe[1]);
}

#ifdef BOARDSIM_SCENARIOS
// The scenario in the file, bound to the board's names; null with the message said.
std::unique_ptr<scenario::Scenario> load_scenario(const std::string &path, const Board &board) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), {});
  if (!in.is_open() || in.bad()) {
    fail("cannot read " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  auto loaded = scenario::load(text, path);
  if (auto *e = std::get_if<scenario::LoadError>(&loaded)) {
    fail(scenario::describe(path, *e));
    return nullptr;
  }
  auto sc = std::make_unique<scenario::Scenario>(std::move(std::get<scenario::Scenario>(loaded)));
  if (auto e = scenario::bind(board, *sc)) {
    fail(scenario::describe(path, *e));
    return nullptr;
  }
  return sc;
}
#endif

// The captures asked for, each following the board from now on; false with the message said.
bool start_captures(Board &board, const RunOptions &o,
                    std::vector<std::unique_ptr<capture::Capture>> &out) {
  using Make = std::unique_ptr<capture::Capture> (*)(Board &, const std::string &, std::string &);
  const std::pair<const std::string *, Make> asked[] = {
      {&o.vcd, capture::vcd}, {&o.pcap, capture::pcap}, {&o.can_log, capture::can_log}};
  for (const auto &[path, make] : asked) {
    if (path->empty()) continue;
    std::string error;
    auto c = make(board, *path, error);
    if (!c) return fail(error), false;
    out.push_back(std::move(c));
  }
  return true;
}

}  // namespace

int fail(const std::string &message) {
  std::fprintf(stderr, "boardsim: %s\n", message.c_str());
  return usage_status;
}

int run(const RunOptions &o) {
  std::string error;
  std::unique_ptr<Board> board = make_board(o.kind, error);
  if (!board) return fail(error);
  // The captures follow the board from its start: the settings below show in them.
  std::vector<std::unique_ptr<capture::Capture>> captures;
  if (!start_captures(*board, o, captures)) return usage_status;
#ifdef BOARDSIM_SCENARIOS
  std::unique_ptr<scenario::Scenario> sc;
  if (!o.scenario.empty() && !(sc = load_scenario(o.scenario, *board))) return usage_status;
#else
  if (!o.scenario.empty())
    return fail(
        "this boardsim was built without yaml-cpp and runs no scenario (a cross build's "
        "host-sim/sim/boardsim does)");
#endif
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
  std::unique_ptr<View> view;
  if (o.has_view) {
    if (!(view = View::open(*board, o.view, error))) return fail(error);
    std::fprintf(stderr, "boardsim: view at %s\n", view->url().c_str());
  }
#ifdef BOARDSIM_SCENARIOS
  // It follows the board before the program starts, so that it misses nothing the program does.
  std::unique_ptr<scenario::Run> steps;
  if (sc) {
    steps = std::make_unique<scenario::Run>(*board, std::move(*sc));
    if (scenario::Result r = steps->prepare(); r.outcome != scenario::Outcome::held)
      return fail(r.message);
  }
#endif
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
  if (view) view->serve();
  int status = 127;
  if (pid > 0) {
    running_program = pid;
    if (ending_signal) ::kill(pid, ending_signal);  // it came while the program started
#ifdef BOARDSIM_SCENARIOS
    if (steps)
      steps->start(
          [pid](int sig) {
            if (running_program == pid) ::kill(pid, sig);
          },
          end_grace);
#endif
    status = wait_ending(pid);
    running_program = 0;
  }
  // With --hold, an interrupt from now on ends the hold (below), not boardsim.
  const bool hold = view && o.hold;
  if (!hold) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
  }
  if (pid <= 0)
    std::fprintf(stderr, "boardsim: cannot run %s: %s\n", o.program[0].c_str(),
                 std::strerror(spawn_error));
#ifdef BOARDSIM_SCENARIOS
  // The steps may still wait for the board (a watchdog that expires after the program ended).
  if (steps && pid > 0) {
    steps->program_ended(status);
    if (ending_signal) steps->cancel();
    const scenario::Result r = steps->finish();
    if (r.outcome == scenario::Outcome::held) {
      status = 0;
    } else if (r.outcome != scenario::Outcome::cancelled) {
      std::fprintf(stderr, "boardsim: %s\n", r.message.c_str());
      status = r.outcome == scenario::Outcome::timed_out ? timeout_status : failed_status;
    }
  }
#endif
  server.sync();
  if (view) view->finish(status);
  if (!o.state.empty()) {
    if (std::string e = write_file(o.state, board->state_json()); !e.empty()) {
      std::fprintf(stderr, "boardsim: cannot write %s: %s\n", o.state.c_str(), e.c_str());
      if (status == 0) status = usage_status;
    }
  }
  for (auto &c : captures) {
    if (std::string e = c->finish(); !e.empty()) {
      std::fprintf(stderr, "boardsim: %s\n", e.c_str());
      if (status == 0) status = usage_status;
    }
  }
  // Told to end while the program ran: no holding on.
  if (hold && !ending_signal) {
    std::fprintf(stderr, "boardsim: the program ended; the view stays until Ctrl-C\n");
    hold_until_told();
  }
  if (view) view->close(true);
  if (hold) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
  }
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  return status;
}

}  // namespace boardsim::tool
