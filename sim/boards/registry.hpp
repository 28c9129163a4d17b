// SPDX-License-Identifier: MIT
// The board kinds: what `boardsim boards` lists and `--board KIND` makes.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kernel/board.hpp"

namespace boardsim {

struct BoardKind {
  const char *name;
  const char *hostname;  // the default content of /etc/hostname, without the line feed
  const char *summary;   // one line for `boardsim boards`
  void (*build)(Board &board);
};

std::span<const BoardKind *const> board_kinds();
const BoardKind *find_board_kind(std::string_view name);

// A board of the kind, built and with its default host name; null (and the error) for a kind
// that does not exist.
std::unique_ptr<Board> make_board(std::string_view kind, std::string &error);

}  // namespace boardsim
