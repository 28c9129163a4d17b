// SPDX-License-Identifier: MIT
// The corvelo board (host name "nuvastra-desktop"): the light controller behind "/dev/ttyS0",
// the line the application opens with morvekComInit; `--set light.path=PATH` puts it at
// another path as well.
#include "common_parts.hpp"
#include "drivers/tty/mcu/corvelo_light.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

constexpr const char *controller_line = "/dev/ttyS0";

void build(Board &board) {
  add_controller_line(board, controller_line, std::make_shared<CorveloLight>(),
                      "corvelo light controller: light, triggers, LED, outputs, saved parameters",
                      {"state", "version"});
  board.setting("light.", [&board](std::string_view key, std::string_view value) -> std::string {
    std::string path(value);
    if (key != "path") return "the light setting is path=PATH";
    if (path.rfind("/dev/", 0) != 0 || board.exists(path))
      return "light.path is a free path under /dev/, not \"" + path + "\"";
    board.symlink(path, controller_line);
    return {};
  });
}

}  // namespace

extern const BoardKind board_corvelo = {
    "corvelo", "nuvastra-desktop",
    "light controller on /dev/ttyS0 (light.path=PATH links another path to it)", build};

}  // namespace boardsim
