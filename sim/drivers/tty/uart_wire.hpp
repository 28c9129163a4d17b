// SPDX-License-Identifier: MIT
// The wire between two UARTs. A receiver set up as the sender is gets every character intact;
// one at another speed, character size, parity or stop bits samples the sender's bit stream at
// its own bit times and sees what a real one would: wrong characters, framing and parity
// errors, a break (all bits low) where a much slower sender's start bit lasts a whole
// character, or nothing at all.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boardsim {

struct UartFormat {
  int64_t rate = 9600;  // bit/s; 0 (B0): the line is hung up and nothing crosses
  int data_bits = 8;    // 5 to 8
  char parity = 'N';    // N, E, O, M (mark), S (space)
  int stop_bits = 1;    // 1 or 2

  bool operator==(const UartFormat &) const = default;
  // "115200 8N1"
  std::string text() const;
  // "115200-8N1", "115200 8N1" or "115200" (8N1); nullopt on anything else.
  static std::optional<UartFormat> parse(std::string_view text);
};

// The bit rate of a termios speed code, -1 for a code that has none.
int64_t bits_per_second(speed_t code);

// One character as the receiver's UART took it in.
struct UartChar {
  uint8_t value = 0;  // the data bits sampled (masked to the receiver's character size)
  bool framing_error = false;
  bool parity_error = false;
  bool brk = false;  // every bit low, stop bit included
};

// What a receiver in format `rx` takes in when `bytes` are sent back to back in format `tx`
// and the line then idles.
std::vector<UartChar> uart_transfer(std::string_view bytes, const UartFormat &tx,
                                    const UartFormat &rx);

// The characters' data bytes, errors and all, as a microcontroller's firmware reads them.
std::string uart_data(const std::vector<UartChar> &chars);

}  // namespace boardsim
