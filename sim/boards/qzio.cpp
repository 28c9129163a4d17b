// SPDX-License-Identifier: MIT
// The board of the ioctl build: outputs, inputs, run state and watchdog all in the
// "/dev/qzio" driver.
#include "drivers/platform/qzio_device.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

void build(Board &board) { QzioDevice::install(board); }

}  // namespace

extern const BoardKind board_qzio = {
    "qzio", "qzio", "/dev/qzio (output word, input word, run state, watchdog)", build};

}  // namespace boardsim
