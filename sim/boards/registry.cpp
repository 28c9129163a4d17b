// SPDX-License-Identifier: MIT
#include "registry.hpp"

namespace boardsim {

// Expands kinds.def twice, into declarations and then into a table of pointers, which listing,
// lookup by name and board making share.
#define BOARD_KIND(name) extern const BoardKind board_##name;
#include "kinds.def"
#undef BOARD_KIND

namespace {
#define BOARD_KIND(name) &board_##name,
constexpr const BoardKind *kinds[] = {
#include "kinds.def"
};
#undef BOARD_KIND
}  // namespace

std::span<const BoardKind *const> board_kinds() { return kinds; }

const BoardKind *find_board_kind(std::string_view name) {
  for (const BoardKind *k : kinds)
    if (name == k->name) return k;
  return nullptr;
}

std::unique_ptr<Board> make_board(std::string_view name, std::string &error) {
  const BoardKind *kind = find_board_kind(name);
  if (!kind) {
    error = "unknown board kind \"" + std::string(name) + "\" (boardsim boards lists them)";
    return nullptr;
  }
  auto board = std::make_unique<Board>(kind->name);
  if (board->dir().empty()) {
    error = "cannot make the board's directory";
    return nullptr;
  }
  board->set_hostname(kind->hostname);
  // A kind's build may keep a reference to the board in its setting callbacks, as corvelo's does,
  // so the Board must stay at this heap address; returning moves only the pointer.
  kind->build(*board);
  return board;
}

}  // namespace boardsim
