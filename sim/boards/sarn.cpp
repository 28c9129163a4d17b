// SPDX-License-Identifier: MIT
// The sarn board: an SPI flash behind /dev/spidev0.0 (`--set spi.path=PATH` links another path
// to it; spi.refuse, spi.bufsiz and spi.max_speed_hz change the controller).
#include "drivers/spi/spi_flash.hpp"
#include "drivers/spi/spidev.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

void build(Board &board) {
  Spidev::install(board, "/dev/spidev0.0", std::make_shared<SpiFlash>());
  board.describe(PanelItem("spidev0.0", "spi", "SPI bus 0, chip select 0")
                     .at("/dev/spidev0.0")
                     .behind("64 Mbit SPI NOR flash (id ef 40 17)"));
}

}  // namespace

extern const BoardKind board_sarn = {
    "sarn", "sarn", "/dev/spidev0.0 with a 64 Mbit SPI flash (id ef 40 17)", build};

}  // namespace boardsim
