// SPDX-License-Identifier: MIT
// Stand-in commands first on the PATH of the board's processes, and the socket families the
// board claims.
#include "kernel/board.hpp"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace boardsim {

void Board::link_standin(const std::string &name) {
  const char *client = getenv("BOARDSIM_STANDIN");
  std::error_code ec;
  fs::create_symlink(client && *client ? client : BOARDSIM_STANDIN_PATH, standin_dir() + "/" + name,
                     ec);
}

void Board::command(std::string name, Command run) {
  Lock hold(*this);
  link_standin(name);
  commands_[std::move(name)] = std::move(run);
}

int Board::run_command(const std::vector<std::string> &argv, std::string &out, std::string &err) {
  Lock hold(*this);
  if (argv.empty()) return 127;
  std::string name = fs::path(argv[0]).filename();
  auto it = commands_.find(name);
  std::string line;
  for (size_t i = 1; i < argv.size(); ++i) line += (i > 1 ? " " : "") + argv[i];
  log(name, "exec", line);
  // The exec event is logged before this check, so an unknown command shows in the events too; 127
  // is the shell's status for a command not found.
  if (it == commands_.end()) {
    err = "boardsim: no stand-in for " + name + "\n";
    return 127;
  }
  return it->second(std::vector<std::string>(argv.begin() + 1, argv.end()), out, err);
}

void Board::claim_family(int family, SocketFactory make) {
  Lock hold(*this);
  families_[family] = std::move(make);
}

std::vector<int> Board::families() const {
  Lock hold(*this);
  std::vector<int> out;
  for (const auto &f : families_) out.push_back(f.first);
  return out;
}

}  // namespace boardsim
