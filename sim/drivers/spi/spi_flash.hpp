// SPDX-License-Identifier: MIT
// A serial NOR flash on an SPI bus, with the common 25-series commands: READ ID (0x9F) answers
// the identification bytes, READ STATUS (0x05), WRITE ENABLE (0x06) and WRITE DISABLE (0x04),
// READ (0x03) from a 24-bit address, PAGE PROGRAM (0x02) within a 256-byte page and SECTOR
// ERASE (0x20) of 4 KiB. A program or an erase needs write enable first and takes effect when
// chip select rises. The chip answers in SPI modes 0 and 3 with its chip select active low;
// otherwise, and while no command drives its output, the line reads 0xFF.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "drivers/spi/spidev.hpp"

namespace boardsim {

class SpiFlash : public SpiPeripheral {
 public:
  // Manufacturer, memory type and capacity (a 64 Mbit part); the size in bytes.
  explicit SpiFlash(std::string id = std::string("\xef\x40\x17", 3), uint32_t size = 8u << 20);

  void select(const SpiBus &bus) override;
  uint8_t clock(uint8_t mosi) override;
  void deselect() override;
  void state(Json &j) const override;

  const std::string &id() const { return id_; }
  uint8_t byte_at(uint32_t address) const;
  bool write_enabled() const { return write_enabled_; }

 private:
  // The address bytes after the command, most significant first: true while they come in.
  bool take_address(size_t index, uint8_t byte);

  std::string id_;
  uint32_t size_;
  std::map<uint32_t, uint8_t> memory_;  // what is not here is erased (0xFF)
  bool write_enabled_ = false;
  // The command under way, between select and deselect.
  bool listening_ = false;
  size_t clocked_ = 0;
  uint8_t command_ = 0;
  uint32_t address_ = 0;
  std::map<uint32_t, uint8_t> page_;  // bytes to program when chip select rises
};

}  // namespace boardsim
