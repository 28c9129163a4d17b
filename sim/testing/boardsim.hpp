// SPDX-License-Identifier: MIT
// The board simulator for tests: a simulated board served from the test process, and
// assertions on what the board saw that read as a scenario.
//
//   boardsim::TestBoard board("qzlib");
//   board.set_input(132, 0);
//   EXPECT_EQ(kavri_get_di(0, 0), 1);
//   EXPECT_TRUE(board.saw({wrote("/sys/class/gpio/export", "203"),
//                          wrote("/sys/class/gpio/gpio203/direction", "out")}));
//
// A test executable that uses it is made with boardsim_test() in CMake: the interposer is
// linked into it, and its main refuses to run unless platform paths are held off the host.
// One TestBoard at a time; while it lives, this process and the children it starts (system,
// popen) are on the board.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/board.hpp"
#include "drivers/net/can/can_bus.hpp"
#include "drivers/tty/controller.hpp"
#include "drivers/gpio/gpio_sysfs.hpp"
#include "drivers/tty/serial_line.hpp"
#include "drivers/tty/serial_peer.hpp"
#include "drivers/watchdog/watchdog.hpp"

namespace boardsim {

class Server;

// A step of a scenario: an event to find in the log. Unset fields match anything.
struct Step {
  std::string path;
  std::string op;
  std::optional<std::string> data;
  std::optional<uint32_t> request;
  std::optional<int64_t> result;
  std::optional<uint64_t> argument{};

  // The call failed with this errno.
  Step fails(int error) const;
  // The call returned this.
  Step returns(int64_t value) const;
  // An ioctl with this argument (a number, or 0 for a null pointer).
  Step with_argument(uint64_t value) const;
  // An ioctl whose driver copied in these bytes from the caller.
  Step with_data(std::string bytes) const;
  // An open with exactly these flags, as the log writes them: "O_WRONLY", "O_RDWR|O_CLOEXEC".
  Step with_flags(std::string flags) const { return with_data(std::move(flags)); }
  bool matches(const Event &e) const;
  std::string describe() const;
};

Step opened(std::string path);
Step wrote(std::string path, std::string data);
Step read_from(std::string path);
Step ioctl_on(std::string path, uint32_t request);
Step lseek_on(std::string path);
Step closed(std::string path);
Step reset_of(std::string path);
// Bytes the far end of a serial line sent.
Step answered(std::string path, std::string data);

class EventLog : public std::vector<Event> {
 public:
  using std::vector<Event>::vector;
  EventLog(std::vector<Event> events) : std::vector<Event>(std::move(events)) {}

  // The events of one path, or of one operation.
  EventLog on(std::string_view path) const;
  EventLog only(std::string_view op) const;
  // (path, bytes) of each write, in order.
  std::vector<std::pair<std::string, std::string>> writes() const;
  // The paths opened successfully in this log and not closed since, in the order opened.
  std::vector<std::string> left_open() const;
  // One line per event, for failure messages.
  std::string describe() const;
};

// What a shell command prints on its standard output; its exit status in *status.
std::string command_output(const std::string &command, int *status = nullptr);
// A file's text without its blanks and line feeds, to compare a JSON state with an expectation
// written without them.
std::string compact_file(const std::string &path);

// The steps happen in this order, other events between them allowed.
::testing::AssertionResult in_order(const EventLog &log, std::initializer_list<Step> steps);
// The log is exactly these steps.
::testing::AssertionResult exactly(const EventLog &log, std::initializer_list<Step> steps);

// Polls until `done` holds; false when `limit` passes first. For what happens on the board's
// timers (a watchdog's expiry) or in another thread or process.
bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds limit);

class TestBoard {
 public:
  explicit TestBoard(std::string_view kind);
  ~TestBoard();
  TestBoard(const TestBoard &) = delete;
  TestBoard &operator=(const TestBoard &) = delete;

  Board &board() { return *board_; }

  // Inputs and state (read once everything done so far has reached the board)
  void set_input(int line, int level);
  LineState line(int line) const;
  Watchdog &watchdog(std::string_view path = "/dev/watchdog") const;
  // A serial line, whose far end the test scripts or reads (far_end_as<SerialPeer>(), a
  // controller's plans).
  SerialLine &serial(std::string_view path) const;
  // The board's CAN interfaces; the test is the other node on the bus.
  CanBus &can() const;
  // The recorded level changes of a traced line (a buzzer).
  std::vector<GpioController::Edge> edges(int line) const;
  // The kernel object at a path, as its own type (a board's driver).
  template <class T>
  T &device(std::string_view path) const {
    auto node = std::dynamic_pointer_cast<T>(board_->find(path));
    if (!node) throw std::runtime_error("boardsim: no such device at " + std::string(path));
    return *node;
  }
  void set_hostname(std::string_view name) { board_->set_hostname(name); }
  std::string set(std::string_view key, std::string_view value) { return board_->set(key, value); }
  std::string state_json();

  // Faults
  void vanish(std::string_view path) { board_->remove(path); }
  void fail_next_read(std::string_view path, int error = EIO, int times = 1);
  void fail_next_write(std::string_view path, int error = EIO, int times = 1);
  void refuse_open(std::string_view path, int error = EACCES, int times = 1);
  void short_write(std::string_view path, size_t bytes, int times = 1);
  // The next `times` reads of the path return these bytes in place of what it shows.
  void next_read_gives(std::string_view path, std::string bytes, int times = 1) {
    board_->read_gives(path, std::move(bytes), times);
  }
  // The next `times` ioctls of `request` on the path fail with `error`.
  void fail_next_ioctl(std::string_view path, uint32_t request, int error = EIO, int times = 1);

  // The log, once everything done so far has reached the board (closes by ended children
  // included): the calls and what the devices noted, without the signals' changes (those are
  // in board().events(), and their values in board().signals()).
  EventLog events();
  // Forgets the log of everything done so far (once it has reached the board).
  void clear_events();
  ::testing::AssertionResult saw(std::initializer_list<Step> steps) {
    return in_order(events(), steps);
  }

  // Runs a program on the board (the interposer preloaded) and returns its exit status.
  int run(const std::vector<std::string> &argv);
  // The processes whose interposer reached the board.
  std::vector<Board::Process> processes() const { return board_->processes(); }

 private:
  std::unique_ptr<Board> board_;
  std::unique_ptr<Server> server_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

}  // namespace boardsim
