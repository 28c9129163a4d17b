// SPDX-License-Identifier: MIT
// The spidev interface to one SPI device (/dev/spidevB.C), as drivers/spi/spidev.c and the SPI
// core give it: any number of opens; the mode, word size and clock requests, each checked by
// the core's spi_setup() and then by the controller's own set-up; SPI_IOC_MESSAGE(N) with the
// transfer records and their buffers copied from the caller's memory, every transfer clocked
// byte by byte through the peripheral on the far end and logged both ways ("mosi", "miso").
//
// The kernel's rules: more than bufsiz (4096) bytes to send or to receive in one message is
// EMSGSIZE; mode bits spidev does not know, or the controller does not support, a word size it
// does not support, a clock of 0, a length that is not a whole number of words are EINVAL; a
// zero-length transfer is accepted and returns 0. Settings under "spi.": refuse=mode,bits,speed
// (the controller's set-up refuses those requests), bufsiz, max_speed_hz (the controller's
// limit, above which a transfer is clocked slower), path (a link to the device, as a udev rule
// makes one).
#pragma once

#include <linux/spi/spi.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/board.hpp"
#include "kernel/chardev.hpp"

namespace boardsim {

// The bus as the peripheral sees it during one message.
struct SpiBus {
  uint32_t mode;          // SPI_CPHA, SPI_CPOL, SPI_CS_HIGH, ...
  uint8_t bits_per_word;  // of the transfer
  uint32_t speed_hz;      // the clock it runs at
};

// What sits on the far end of the bus: chip select around each message (and between the
// transfers that ask for it), one byte clocked each way at a time.
class SpiPeripheral {
 public:
  virtual ~SpiPeripheral() = default;
  virtual void select(const SpiBus &) {}
  virtual uint8_t clock(uint8_t mosi) = 0;
  virtual void deselect() {}
  // Members of the device's state object.
  virtual void state(Json &) const {}
};

constexpr uint32_t spi_bpw(unsigned bits) { return 1u << (bits - 1); }

struct SpidevOptions {
  uint32_t mode_bits = SPI_CPHA | SPI_CPOL | SPI_CS_HIGH;  // what the controller supports
  uint32_t bits_per_word_mask = spi_bpw(8) | spi_bpw(16) | spi_bpw(32);
  uint32_t max_speed_hz = 50'000'000;    // the controller's limit
  uint32_t device_speed_hz = 1'000'000;  // the device's own maximum, from the device tree
  size_t bufsiz = 4096;                  // spidev's module parameter
  bool refuse_mode = false, refuse_bits = false, refuse_speed = false;
};

// One transfer as the record asked for it and as it was clocked.
struct SpiTransfer {
  std::string mosi, miso;               // the bytes clocked out and in
  bool tx_buf = false, rx_buf = false;  // the record gave the address
  uint32_t speed_hz = 0;                // as asked (0: the device's)
  uint8_t bits_per_word = 0;
  uint16_t delay_usecs = 0;
  uint8_t cs_change = 0, tx_nbits = 0, rx_nbits = 0, word_delay_usecs = 0, pad = 0;
  uint8_t clocked_bits = 0;  // the word size it ran at
  uint32_t clocked_hz = 0;   // and the clock
};

struct SpidevState {
  int opens = 0;
  uint32_t mode = 0;
  uint8_t bits_per_word = 8;
  uint32_t speed_hz = 0;  // what SPI_IOC_RD_MAX_SPEED_HZ reads
  std::vector<SpiTransfer> transfers;
};

class Spidev : public CharDevice {
 public:
  Spidev(std::shared_ptr<SpiPeripheral> peripheral, SpidevOptions options = {}, uint32_t minor = 0);

  // Puts the device at its path, with its settings under setting_prefix and its member of the
  // "spi" state section.
  static std::shared_ptr<Spidev> install(Board &board, const std::string &path,
                                         std::shared_ptr<SpiPeripheral> peripheral,
                                         SpidevOptions options = {},
                                         std::string setting_prefix = "spi.");

  SpidevOptions options() const;
  void set_options(const SpidevOptions &o);
  SpidevState state() const;
  SpiPeripheral &peripheral() const { return *peripheral_; }

  int open(OpenFile &f) override;
  ssize_t read(OpenFile &f, char *buf, size_t count, int64_t &pos) override;
  ssize_t write(OpenFile &f, const char *buf, size_t count, int64_t &pos) override;
  long ioctl(OpenFile &f, uint32_t request, IoctlArg arg) override;

 private:
  enum class Asked { mode, bits, speed };
  // spi_setup(): the core's checks of the device's settings, then the controller's set-up.
  int setup(Asked asked, uint32_t &mode, uint8_t &bits) const;
  long message(OpenFile &f, size_t records, IoctlArg arg);
  // Checks the transfers and clocks them through the peripheral as one message, each logged:
  // 0 or -errno.
  long run(OpenFile &f, std::vector<SpiTransfer> &transfers);
  std::string setting(Board &board, std::string_view key, std::string_view value);
  void write_state(Json &j) const;

  std::shared_ptr<SpiPeripheral> peripheral_;
  SpidevOptions options_;
  SpidevState state_;
};

}  // namespace boardsim
