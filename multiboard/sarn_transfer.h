// SPDX-License-Identifier: MIT
// The sarn command-and-reply exchange: how long its one SPI transfer is, and which lengths one
// spidev message cannot take.
#ifndef MORVEK_SARN_TRANSFER_H
#define MORVEK_SARN_TRANSFER_H

#include <cstdint>
#include <optional>

namespace morvek::sarn {

// spidev's default bufsiz: the most one message may carry.
constexpr uint32_t message_limit = 4096;

// The command bytes, then as many zero bytes as the reply has; none for a negative reply
// length or an exchange longer than one message.
constexpr std::optional<uint32_t> exchange_length(uint8_t command_length, int32_t reply_length) {
  if (reply_length < 0) return std::nullopt;
  const int64_t total = int64_t{command_length} + reply_length;
  if (total > message_limit) return std::nullopt;
  return static_cast<uint32_t>(total);
}

}  // namespace morvek::sarn

#endif
