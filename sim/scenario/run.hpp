// SPDX-License-Identifier: MIT
// Running a scenario's steps against a board while the program runs: actions through the
// board's settings, faults, serial lines and CAN bus (the API --set and the tests use),
// expectations on what the board's event stream showed (watch.hpp). Each step is logged as a
// "step" event, and the outcome of each is the state's "scenario" section.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/board.hpp"
#include "scenario/scenario.hpp"
#include "scenario/watch.hpp"

namespace boardsim::scenario {

enum class Outcome { held, failed, timed_out, cancelled };

struct Result {
  Outcome outcome = Outcome::held;
  std::string message;  // "FILE:LINE: STEP: expected ...; the board saw ..." unless it held
};

class Run {
 public:
  // Follows the board from now on (before the program starts, so that nothing it does is
  // missed). The scenario's names are bound to this board.
  Run(Board &board, Scenario scenario);
  ~Run();
  Run(const Run &) = delete;
  Run &operator=(const Run &) = delete;

  // Applies the set and fault steps that open the list, before the program starts, as --set
  // and --fault are: what the program finds when it starts. Unless it held, nothing runs.
  Result prepare();
  // Runs the other steps on a thread of their own. When a step fails, or the steps are done while
  // the program still runs without an expect-exit, the program is ended with
  // signal_program(SIGTERM), then signal_program(SIGKILL) when it has not ended after `grace`.
  void start(std::function<void(int)> signal_program, Duration grace);
  void program_ended(int status);
  // Stops the steps where they are (boardsim itself was told to end).
  void cancel();
  // Waits for the steps to end.
  Result finish();

 private:
  struct Record {
    const char *outcome = "not run";
    int64_t start_us = -1, end_us = -1;
  };
  // What the state's section shows; it may be written after the run is gone.
  struct Records {
    std::mutex mutex;
    std::string file, name;
    std::vector<const Step *> steps;
    std::vector<Record> records;
    bool done = false;
    Result result;
  };
  void log_step(const Step &s);
  Result run_steps();
  Result step(const Step &s);
  // Whether `holds`: at once for an expect- step, within its timeout for a wait- step (then
  // "expected WHAT" or "waited ... for WHAT", and what `saw` says of the board).
  Result verdict(const Step &s, const std::function<bool(const Watch::View &)> &holds,
                 const std::string &what,
                 const std::function<std::string(const Watch::View &)> &saw);
  Result check_pin(const Step &s);
  Result serial(const Step &s);
  Result frame(const Step &s);
  Result watchdog(const Step &s);
  Result expect_exit(const Step &s);
  Result act(const Step &s);
  // The program is ended; false when it has not ended by SIGKILL's grace either.
  void end_program();
  Result failed(const Step &s, Outcome o, const std::string &text) const;
  static void write_state(Records &r, Json &j);

  Board &board_;
  Scenario scenario_;
  Watch watch_;
  std::function<void(int)> signal_program_;
  Duration grace_{};
  std::thread thread_;
  // Where each wait-serial and wait-frame left off, so that the next one looks further on.
  std::map<std::string, size_t> cursors_;
  std::shared_ptr<Records> records_;
  size_t first_ = 0;  // the first step the thread runs
};

}  // namespace boardsim::scenario
