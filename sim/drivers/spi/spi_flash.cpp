// SPDX-License-Identifier: MIT
#include "drivers/spi/spi_flash.hpp"

#include "kernel/json.hpp"

namespace boardsim {
namespace {

// Models a serial flash as a state machine fed one byte at a time. select() decides whether the
// chip listens and clears the per-command state, clock() takes the first byte as the command and
// answers the later ones by it, and deselect() carries out whatever changes the chip. Contents sit
// in a sparse map, so an erase just removes entries. The write enable flag outlives a single
// command and is cleared by a completed program or erase.
enum Command : uint8_t {
  page_program = 0x02,
  read_data = 0x03,
  write_disable = 0x04,
  read_status = 0x05,
  write_enable = 0x06,
  sector_erase = 0x20,
  read_id = 0x9F,
};

constexpr uint8_t idle = 0xFF;  // nothing drives the data line: the pull-up
constexpr uint32_t page_size = 256;
constexpr uint32_t sector_size = 4096;
constexpr uint8_t status_write_enabled = 0x02;

}  // namespace

SpiFlash::SpiFlash(std::string id, uint32_t size) : id_(std::move(id)), size_(size) {}

uint8_t SpiFlash::byte_at(uint32_t address) const {
  auto it = memory_.find(address % size_);
  return it == memory_.end() ? idle : it->second;
}

void SpiFlash::select(const SpiBus &bus) {
  uint32_t phase = bus.mode & SPI_MODE_X_MASK;
  listening_ = (phase == SPI_MODE_0 || phase == SPI_MODE_3) && !(bus.mode & SPI_CS_HIGH) &&
               !(bus.mode & SPI_NO_CS);
  clocked_ = 0;
  command_ = 0;
  address_ = 0;
  page_.clear();
}

bool SpiFlash::take_address(size_t index, uint8_t byte) {
  if (index > 3) return false;
  // Reducing at each step gives the same result as reducing the full address: with 8 MiB, the
  // bytes 80 00 10 end as 0x10.
  address_ = (address_ << 8 | byte) % size_;
  return true;
}

uint8_t SpiFlash::clock(uint8_t mosi) {
  if (!listening_) return idle;
  size_t index = clocked_++;
  if (index == 0) {
    command_ = mosi;
    return idle;
  }
  switch (command_) {
    case read_id: return index - 1 < id_.size() ? uint8_t(id_[index - 1]) : idle;
    case read_status: return write_enabled_ ? status_write_enabled : 0;
    case read_data: {
      if (take_address(index, mosi)) return idle;
      uint8_t b = byte_at(address_);
      address_ = (address_ + 1) % size_;
      return b;
    }
    case page_program: {
      if (take_address(index, mosi)) return idle;
      // Past the end of the page the address wraps to its start.
      uint32_t base = address_ - address_ % page_size;
      // Index 4 is the first data byte. From address 0x1FE, three bytes land at 0x1FE, 0x1FF and
      // 0x100.
      page_[base + (address_ + uint32_t(index - 4)) % page_size] = mosi;
      return idle;
    }
    case sector_erase: take_address(index, mosi); return idle;
    default: return idle;
  }
}

void SpiFlash::deselect() {
  if (!listening_) return;
  listening_ = false;
  // A command takes effect only when chip select rises right after its last byte.
  if (command_ == write_enable && clocked_ == 1) {
    write_enabled_ = true;
  } else if (command_ == write_disable && clocked_ == 1) {
    write_enabled_ = false;
  } else if (command_ == page_program && clocked_ > 4 && write_enabled_) {
    // Programming can only clear bits: 0x3C over 0xF0 leaves 0x30. The right side of the
    // assignment is evaluated first, so byte_at() sees the old contents before memory_[address]
    // creates an entry.
    for (const auto &[address, byte] : page_) memory_[address] = uint8_t(byte_at(address) & byte);
    write_enabled_ = false;
  } else if (command_ == sector_erase && clocked_ == 4 && write_enabled_) {
    uint32_t base = address_ - address_ % sector_size;
    // The range is half open: address 0x1234 erases 0x1000 to 0x1FFF.
    memory_.erase(memory_.lower_bound(base), memory_.lower_bound(base + sector_size));
    write_enabled_ = false;
  }
}

void SpiFlash::state(Json &j) const {
  j["model"] = "flash";
  j["id"] = hex(id_);
  j["write_enabled"] = write_enabled_;
  j["programmed"] = int64_t(memory_.size());
}

}  // namespace boardsim
