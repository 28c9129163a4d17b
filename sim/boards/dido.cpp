// SPDX-License-Identifier: MIT
// The board of the character-device build: the "/dev/dido_test" digital I/O driver, the run
// lamp and function lamp on sysfs GPIO 83 and 103, and the board watchdog with its own
// requests on "/dev/watchdog".
#include "common_parts.hpp"
#include "drivers/platform/dido_device.hpp"
#include "drivers/watchdog/ti_watchdog.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

// Both lamps are made active-low outputs by the library: a lamp is lit while its pin is low.
constexpr LineSpec lamps[] = {
    {83, "run", "lamp", "run lamp (QZ_SetRun, QZ_SetRunLed)", -1, false, Lit::low},
    {103, "func", "lamp", "function (alarm) lamp (QZ_SetAlarm, kavri_sys_led_on)", -1, false,
     Lit::low},
};

void build(Board &board) {
  DidoDevice::install(board);
  for (int i = 0; i < DidoState::inputs; ++i)
    board.describe(PanelItem("di" + std::to_string(i), "input",
                             "input channel " + std::to_string(i) + " (read inverted)")
                       .shows({"di" + std::to_string(i)})
                       .set_by("di." + std::to_string(i))
                       .at("/dev/dido_test")
                       .on_channel(i));
  for (int i = 0; i < DidoState::outputs; ++i)
    board.describe(
        PanelItem("do" + std::to_string(i), "output", "output channel " + std::to_string(i))
            .shows({"do" + std::to_string(i)})
            .at("/dev/dido_test")
            .on_channel(i));
  add_gpio_lines(board, lamps);
  describe_watchdog(board, "/dev/watchdog", "board watchdog (requests 0x2001 to 0x2004)");
  TiWatchdog::install(board, {"/dev/watchdog"});
}

}  // namespace

extern const BoardKind board_dido = {
    "dido", "dido",
    "/dev/dido_test (8 inputs, 4 outputs, SIGIO); GPIO 83, 103; /dev/watchdog (0x2001-0x2004)",
    build};

}  // namespace boardsim
