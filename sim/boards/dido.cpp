// SPDX-License-Identifier: MIT
// The board of the character-device build: the "/dev/dido_test" digital I/O driver, the run
// lamp and function lamp on sysfs GPIO 83 and 103, and the board watchdog with its own
// requests on "/dev/watchdog".
#include "drivers/platform/dido_device.hpp"
#include "drivers/gpio/gpio_sysfs.hpp"
#include "drivers/watchdog/ti_watchdog.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

void build(Board &board) {
  DidoDevice::install(board);
  board.add_component<GpioController>(board, std::vector<int>{83, 103});
  TiWatchdog::install(board, {"/dev/watchdog"});
}

}  // namespace

extern const BoardKind board_dido = {
    "dido", "dido",
    "/dev/dido_test (8 inputs, 4 outputs, SIGIO); GPIO 83, 103; /dev/watchdog (0x2001-0x2004)",
    build};

}  // namespace boardsim
