// SPDX-License-Identifier: MIT
// sarn SPI driver: one spidev device node, a send, a command and its reply in one transfer.
#include "morvek_sarn.h"
#include "sarn_transfer.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern "C" {
int32_t spi_fd = -1;
}

namespace {

using morvek::sarn::message_limit;

// Unsigned, so that no request code sign-extends on its way to ioctl.
constexpr unsigned int write_mode = 0x40016B01u;
constexpr unsigned int write_bits_per_word = 0x40016B03u;
constexpr unsigned int write_max_speed_hz = 0x40046B04u;
constexpr unsigned int message_of_one = 0x40206B00u;
static_assert(write_mode == SPI_IOC_WR_MODE);
static_assert(write_bits_per_word == SPI_IOC_WR_BITS_PER_WORD);
static_assert(write_max_speed_hz == SPI_IOC_WR_MAX_SPEED_HZ);
static_assert(message_of_one == SPI_IOC_MESSAGE(1));
static_assert(sizeof(spi_ioc_transfer) == 32, "the same record on 32- and 64-bit ARM");

// Sized for the longest message rather than each call, and kept off the stack.
std::array<uint8_t, message_limit> transmit_scratch;
std::array<uint8_t, message_limit> receive_scratch;

// One message of one transfer at the word size and clock set at open: what the kernel returned
// (the bytes transferred, or -1).
int transfer(const void *transmit, void *receive, uint32_t length) {
  spi_ioc_transfer record{};
  record.tx_buf = reinterpret_cast<uintptr_t>(transmit);
  record.rx_buf = reinterpret_cast<uintptr_t>(receive);
  record.len = length;
  return ioctl(spi_fd, message_of_one, &record);
}

}  // namespace

extern "C" {

int32_t sarn_init(void) { return 0; }

int32_t sarn_exit(void) { return 0; }

int32_t sarn_init_SPI(const char *path, uint8_t mode, uint8_t bits, uint32_t max_speed_hz) {
  if (path == nullptr) {
    errno = EINVAL;
    std::perror("can't open device");
    return -1;
  }
  spi_fd = open(path, O_RDWR);
  if (spi_fd < 0) {
    std::perror("can't open device");
    return -1;
  }
  // A refused setting leaves the device open: the caller closes it with sarn_close_SPI.
  if (ioctl(spi_fd, write_mode, &mode) < 0) {
    std::perror("can't set spi mode");
    return -2;
  }
  if (ioctl(spi_fd, write_bits_per_word, &bits) < 0) {
    std::perror("can't set bits per word");
    return -3;
  }
  if (ioctl(spi_fd, write_max_speed_hz, &max_speed_hz) < 0) {
    std::perror("can't set max speed hz");
    return -4;
  }
  return 0;
}

int32_t sarn_send_SPI(const uint8_t *data, uint8_t count) {
  if (data == nullptr && count > 0) {
    errno = EINVAL;
    std::perror("tx: can't send spi message");
    return 1;
  }
  if (transfer(data, receive_scratch.data(), count) <= 0) {
    std::perror("tx: can't send spi message");
    return 1;
  }
  return 0;
}

int32_t sarn_receive_SPI(const uint8_t *command, uint8_t command_length, uint8_t *reply,
                         int32_t reply_length) {
  const std::optional<uint32_t> total = morvek::sarn::exchange_length(command_length, reply_length);
  if (!total) {
    std::fprintf(stderr,
                 "SPI exchange of %u command and %d reply bytes refused: one message takes "
                 "0 to %u bytes\n",
                 static_cast<unsigned>(command_length), reply_length, message_limit);
    errno = reply_length < 0 ? EINVAL : EMSGSIZE;
    return 1;
  }
  if ((command == nullptr && command_length > 0) || (reply == nullptr && reply_length > 0)) {
    std::fputs("SPI exchange refused: command or reply buffer missing\n", stderr);
    errno = EINVAL;
    return 1;
  }
  const auto reply_bytes = static_cast<std::size_t>(reply_length);
  if (command_length > 0) std::memcpy(transmit_scratch.data(), command, command_length);
  std::memset(transmit_scratch.data() + command_length, 0, reply_bytes);
  if (transfer(transmit_scratch.data(), receive_scratch.data(), *total) <= 0) return 1;
  // The bytes clocked in while the command went out are dropped.
  if (reply_bytes > 0) std::memcpy(reply, receive_scratch.data() + command_length, reply_bytes);
  return 0;
}

int32_t sarn_close_SPI(void) {
  if (spi_fd >= 0) {
    close(spi_fd);
    spi_fd = -1;
  }
  return 0;
}

}  // extern "C"
