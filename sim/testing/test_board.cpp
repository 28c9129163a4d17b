// SPDX-License-Identifier: MIT
#include <dlfcn.h>
#include <stdlib.h>

#include <stdexcept>

#include "boardsim.hpp"
#include "../boards/registry.hpp"
#include "launch/launch.hpp"
#include "server/protocol.hpp"
#include "server/server.hpp"

namespace boardsim {
namespace {

// Looks the function up at run time and gives null when the process has no such symbol, so callers
// test the pointer before the call.
template <class Fn>
Fn interposer(const char *name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

// Both checks throw before the environment is changed, because the destructor does not run for an
// object whose constructor threw.
TestBoard::TestBoard(std::string_view kind) {
  std::string error;
  board_ = make_board(kind, error);
  if (!board_) throw std::runtime_error("boardsim: " + error);
  server_ = std::make_unique<Server>(*board_);
  if (!server_->ok()) throw std::runtime_error("boardsim: cannot serve the board");
  // Children inherit the board through the environment; this process through its linked
  // interposer.
  for (const std::string &entry : board_environment(*board_, {})) {
    // The names produced from an empty environment are the only ones set below and put back by the
    // destructor.
    std::string name = entry.substr(0, entry.find('='));
    const char *old = getenv(name.c_str());
    // The old value is copied, as setenv may invalidate what getenv returned. An empty optional
    // marks a variable that was not set, which differs from one set to an empty string.
    saved_env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  for (const std::string &entry : board_environment(*board_, current_environment())) {
    // Splits at the first '=', so "A=b=c" sets A to "b=c".
    size_t eq = entry.find('=');
    std::string name = entry.substr(0, eq);
    for (const auto &saved : saved_env_)
      if (saved.first == name) setenv(name.c_str(), entry.c_str() + eq + 1, 1);
  }
  if (auto attach = interposer<void (*)(const char *)>("boardsim_interposer_attach"))
    attach(board_->socket_path().c_str());
}

// Undoes the constructor in reverse: this process leaves the board first, then the environment is
// restored, and the server goes before the board it holds a reference to.
TestBoard::~TestBoard() {
  if (auto detach = interposer<void (*)()>("boardsim_interposer_detach")) detach();
  for (const auto &[name, value] : saved_env_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  server_.reset();
  board_.reset();
}

void TestBoard::set_input(int line, int level) {
  auto *gpio = board_->component<GpioController>();
  // Records a test failure without throwing, so the test goes on.
  if (!gpio || !gpio->set_input(line, level))
    ADD_FAILURE() << "no GPIO line " << line << " on board " << board_->kind();
}

LineState TestBoard::line(int line) const {
  server_->sync();  // bytes a child wrote through stdio straight to a descriptor included
  auto *gpio = board_->component<GpioController>();
  auto s = gpio ? gpio->state(line) : std::nullopt;
  if (!s) ADD_FAILURE() << "no GPIO line " << line << " on board " << board_->kind();
  // After a recorded failure the caller still gets a default LineState.
  return s.value_or(LineState{});
}

Watchdog &TestBoard::watchdog(std::string_view path) const { return device<Watchdog>(path); }

SerialLine &TestBoard::serial(std::string_view path) const {
  // The cast gives null both for a missing device and for one of another type, so both throw. The
  // returned reference relies on the board keeping the device.
  auto line = std::dynamic_pointer_cast<SerialLine>(board_->find(path));
  if (!line) throw std::runtime_error("boardsim: no serial line at " + std::string(path));
  return *line;
}

CanBus &TestBoard::can() const {
  auto *bus = board_->component<CanBus>();
  if (!bus) throw std::runtime_error("boardsim: no CAN on board " + board_->kind());
  return *bus;
}

// Throws on a board without GPIO, where line() only records a failure.
std::vector<GpioController::Edge> TestBoard::edges(int line) const {
  server_->sync();
  auto *gpio = board_->component<GpioController>();
  if (!gpio) throw std::runtime_error("boardsim: no GPIO on board " + board_->kind());
  return gpio->edges(line);
}

std::string TestBoard::state_json() {
  server_->sync();
  return board_->state_json();
}

void TestBoard::fail_next_read(std::string_view path, int error, int times) {
  board_->fail(path, FaultOp::read, error, times);
}

void TestBoard::fail_next_write(std::string_view path, int error, int times) {
  board_->fail(path, FaultOp::write, error, times);
}

void TestBoard::refuse_open(std::string_view path, int error, int times) {
  board_->fail(path, FaultOp::open, error, times);
}

// Also hands over the request number, which the read, write and open faults do not have.
void TestBoard::fail_next_ioctl(std::string_view path, uint32_t request, int error, int times) {
  board_->fail(path, FaultOp::ioctl, error, times, request);
}

void TestBoard::short_write(std::string_view path, size_t bytes, int times) {
  board_->short_write(path, bytes, times);
}

EventLog TestBoard::events() {
  server_->sync();
  EventLog log(board_->events());
  // Filters the copy only, so the board keeps its signal events while tests using exactly() need
  // not list them.
  std::erase_if(log, [](const Event &e) { return e.op == "signal"; });
  return log;
}

void TestBoard::clear_events() {
  // Syncs before clearing, so that events from earlier actions do not turn up after the clear.
  server_->sync();
  board_->clear_events();
}

int TestBoard::run(const std::vector<std::string> &argv) {
  int status = run_on_board(*board_, argv);
  // Syncs once the program has ended, so that what it did is in the board before the test looks.
  server_->sync();
  return status;
}

}  // namespace boardsim
