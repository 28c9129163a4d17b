// SPDX-License-Identifier: MIT
// A simulated board for a fuzz target over the simulator's own inputs: a real board of one of
// the kinds, made fresh for each input (its tree on tmpfs, so that making it costs no disk
// flush), and its state checked as a consumer reads it.
#ifndef FUZZ_SIM_BOARD_H
#define FUZZ_SIM_BOARD_H

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "boards/registry.hpp"
#include "invariant.h"
#include "kernel/board.hpp"
#include "state_schema.h"

// Boards make their directories under TMPDIR: /dev/shm where there is one.
inline void PutBoardsOnTmpfs() {
  struct stat st;
  if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) setenv("TMPDIR", "/dev/shm", 1);
}

// The board of the kind that `pick` names (modulo the number of kinds).
inline std::unique_ptr<boardsim::Board> MakeBoard(uint8_t pick) {
  auto kinds = boardsim::board_kinds();
  std::string error;
  auto board = boardsim::make_board(kinds[pick % kinds.size()]->name, error);
  FUZZ_EXPECT(board != nullptr);
  return board;
}

inline const StateSchema &TheStateSchema() {
  static const StateSchema schema(RTU_SOURCE_DIR "/sim/state.schema.json");
  return schema;
}

// What a target over a board does once, in LLVMFuzzerInitialize: boards on tmpfs, the schema
// compiled.
inline void SetUpBoardTarget() {
  PutBoardsOnTmpfs();
  TheStateSchema();
}

// The state without its log: what must stay as it was when the board is asked something it
// refuses. Cut out of the state's text (the log is the member between "events" and
// "signals"), which costs much less than parsing it.
inline std::string StateBesideTheLog(const boardsim::Board &board) {
  std::string state = board.state_json();
  std::size_t from = state.find("\n  \"events\": ");
  std::size_t to = state.find("\n  \"signals\": ", from);
  FUZZ_EXPECT(from != std::string::npos && to != std::string::npos);
  return state.erase(from, to - from);
}

#endif
