// SPDX-License-Identifier: MIT
// The live view of a board (boardsim run --view): an HTTP server on a local address that
// serves one page drawn from the board's front panel, pushes the board's changes to it as
// Server-Sent Events, answers GET /state with the state as JSON, and takes a click on an
// input as a setting. Every request carries the run's token.
#pragma once

#include <memory>
#include <string>

#include "kernel/board.hpp"

namespace boardsim {

class View {
 public:
  virtual ~View() = default;
  // Starts serving the board at "[HOST:]PORT" (HOST 127.0.0.1 unless given, PORT 0 for a free
  // port); null with the error when it cannot. The board's server must run already: a click
  // is applied there, as the board.
  static std::unique_ptr<View> open(Board &board, const std::string &address, std::string &error);
  // "http://HOST:PORT/?token=TOKEN", with the port really bound. Connections wait from the
  // start; they are taken once serve() is called (after the program was started, so that it
  // inherits none of them).
  virtual std::string url() const = 0;
  virtual void serve() = 0;
  // The program ended with this exit status; everything it did is on the board.
  virtual void finish(int status) = 0;
  // Stops serving; with `drain`, first gives the pages connected a moment to get what is
  // still theirs (the final state).
  virtual void close(bool drain) = 0;
};

}  // namespace boardsim
