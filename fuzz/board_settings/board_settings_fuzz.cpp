// SPDX-License-Identifier: MIT
// libFuzzer target over the board's settings, as a developer gives them: `--set KEY=VALUE`
// (Board::set, which boardsim run calls for each), `boardsim-set KEY=VALUE...` run by a program
// on the board (the stand-in's command, served as the board's server serves it), and
// `--fault KEY=VALUE` (Board::fault, which takes settings beside its own faults), on a real
// board of every kind with any key and value bytes.
// Input: byte 0 picks the board kind, byte 1 the way in (0 --set, 1 boardsim-set, 2 --fault);
// then the arguments, each ended by a zero byte as on a command line (the last by the input's
// end). --set and --fault take each argument as boardsim run does; boardsim-set takes them
// all in one run.
//
// Checks: each result is "" or an error text (never empty); a refused setting or fault
// changes nothing on the board but its log; boardsim-set exits 0 with nothing on its error
// stream, or 2 with its refusals there, each "boardsim-set: ..." and a line feed; the state parses
// and holds to its schema after all of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "invariant.h"
#include "sim_board.h"

namespace {

std::vector<std::string> Arguments(const uint8_t *data, std::size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char *>(data), size);
  while (!rest.empty()) {
    std::size_t end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return args;
}

void ExpectErrorText(const std::string &error) {
  FUZZ_EXPECT(!error.empty());
  FUZZ_EXPECT(error.find('\0') == std::string::npos);
}

// Applies each argument with `apply` ("" or an error). A refusal may change nothing but the
// log: the state is compared around an input's first refusal (its text before every argument
// would make the target several times slower).
template <class Apply>
void ApplyEach(const std::vector<std::string> &args, const boardsim::Board &board, Apply apply) {
  bool compared = false;
  for (const std::string &a : args) {
    std::string before = compared ? std::string() : StateBesideTheLog(board);
    std::string error = apply(a);
    if (error.empty()) continue;
    ExpectErrorText(error);
    if (!compared) FUZZ_EXPECT(StateBesideTheLog(board) == before);
    compared = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SetUpBoardTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 2) return -1;
  auto board = MakeBoard(data[0]);
  std::vector<std::string> args = Arguments(data + 2, size - 2);
  switch (data[1] % 3) {
    case 0: {  // --set, as boardsim run splits it (and refuses itself one without a key)
      std::vector<std::string> pairs;
      for (const std::string &a : args)
        if (std::size_t eq = a.find('='); eq != 0 && eq != std::string::npos) pairs.push_back(a);
      ApplyEach(pairs, *board, [&](std::string_view a) {
        std::size_t eq = a.find('=');
        return board->set(a.substr(0, eq), a.substr(eq + 1));
      });
      break;
    }
    case 1: {  // boardsim-set, all in one run
      std::vector<std::string> argv{"boardsim-set"};
      argv.insert(argv.end(), args.begin(), args.end());
      std::string out, err;
      int status = board->run_command(argv, out, err);
      FUZZ_EXPECT(out.empty());
      if (args.empty()) {
        FUZZ_EXPECT(status == 2 && err == "usage: boardsim-set KEY=VALUE...\n");
      } else if (status == 0) {
        FUZZ_EXPECT(err.empty());
      } else {
        FUZZ_EXPECT(status == 2);
        ExpectErrorText(err);
        FUZZ_EXPECT(err.compare(0, 14, "boardsim-set: ") == 0 && err.back() == '\n');
      }
      break;
    }
    case 2:  // --fault
      ApplyEach(args, *board, [&](std::string_view a) { return board->fault(a); });
      break;
  }
  TheStateSchema().Expect(board->state_json());
  return 0;
}
