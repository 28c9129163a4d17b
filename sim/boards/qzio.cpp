// SPDX-License-Identifier: MIT
// The board of the ioctl build: outputs, inputs, run state and watchdog all in the
// "/dev/qzio" driver.
#include "common_parts.hpp"
#include "drivers/platform/qzio_device.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

void build(Board &board) {
  QzioDevice::install(board);
  board.describe(PanelItem("do", "output", "output word (bit i: output channel i)")
                     .shows({"do"})
                     .at("/dev/qzio"));
  board.describe(PanelItem("di", "input", "input word (bit i: input channel i)")
                     .shows({"di"})
                     .set_by("qzio.input")
                     .at("/dev/qzio"));
  board.describe(PanelItem("run", "run", "run state, the system lamp")
                     .shows({"run"})
                     .set_by("qzio.run")
                     .at("/dev/qzio"));
  describe_watchdog(board, "/dev/qzio", "the driver's watchdog (3 s after the last feed)");
}

}  // namespace

extern const BoardKind board_qzio = {
    "qzio", "qzio", "/dev/qzio (output word, input word, run state, watchdog)", build};

}  // namespace boardsim
