// SPDX-License-Identifier: MIT
#include "drivers/tty/uart_wire.hpp"

#include <bit>
#include <cctype>
#include <cstdio>

namespace boardsim {
namespace {

// Works out what a receiver reads from a sender whose format may differ. Waveform gives the
// sender's line level at any moment, and uart_transfer() walks along it as a receiver does: it
// finds a start bit, samples the middle of each bit at its own rate, records the errors and looks
// for the next start. Times are whole numbers throughout, so no rounding builds up over a long
// transfer. The rest turns formats and speed codes into the values this needs.
constexpr struct {
  speed_t code;
  int64_t rate;
} rates[] = {{B0, 0},           {B50, 50},         {B75, 75},         {B110, 110},
             {B134, 134},       {B150, 150},       {B200, 200},       {B300, 300},
             {B600, 600},       {B1200, 1200},     {B1800, 1800},     {B2400, 2400},
             {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
             {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
             {B500000, 500000}, {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}};

// The sender's line level over time, in units of 1 / (2 * tx rate * rx rate) seconds so
// that both bit times and half a receiver's bit are whole numbers.
class Waveform {
 public:
  Waveform(std::string_view bytes, const UartFormat &tx, int64_t bit_time)
      : bytes_(bytes), tx_(tx), bit_(bit_time) {
    // Start bit, data, optional parity, stop bits: 8N1 and 7E1 both make 10 bits, 8E2 makes 12.
    frame_bits_ = 1 + tx.data_bits + (tx.parity != 'N') + tx.stop_bits;
    end_ = int64_t(bytes.size()) * frame_bits_ * bit_;
  }

  int64_t end() const { return end_; }
  int64_t bit_time() const { return bit_; }

  // Idle (high) before the first start bit and after the last stop bit.
  bool level(int64_t t) const {
    if (t < 0 || t >= end_) return true;
    int64_t bit = t / bit_;
    size_t frame = size_t(bit / frame_bits_);
    int pos = int(bit % frame_bits_);
    // Bits above the sender's character size never reach the line: 0xC1 sent with 7 data bits goes
    // out as 0x41.
    unsigned data = uint8_t(bytes_[frame]) & ((1u << tx_.data_bits) - 1);
    if (pos == 0) return false;
    // Data goes lowest bit first, so 0x41 in 8 bits is sent as 1,0,0,0,0,0,1,0.
    if (pos <= tx_.data_bits) return (data >> (pos - 1)) & 1;
    if (tx_.parity != 'N' && pos == tx_.data_bits + 1) return parity_bit(tx_.parity, data);
    return true;
  }

  // Even parity makes the total of ones even: 0x41 has two ones, so E gives 0 and O gives 1. M is
  // constantly 1, and S falls to the default, 0.
  static bool parity_bit(char parity, unsigned data) {
    bool odd_ones = std::popcount(data) & 1;
    switch (parity) {
      case 'E': return odd_ones;
      case 'O': return !odd_ones;
      case 'M': return true;
      default: return false;
    }
  }

 private:
  std::string_view bytes_;
  UartFormat tx_;
  int64_t bit_;
  int frame_bits_;
  int64_t end_;
};

}  // namespace

std::string UartFormat::text() const {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld %d%c%d", static_cast<long long>(rate), data_bits, parity,
                stop_bits);
  return buf;
}

std::optional<UartFormat> UartFormat::parse(std::string_view text) {
  UartFormat f;
  size_t i = 0;
  f.rate = 0;
  // The bound stops the rate from overflowing. Digits left over after it then fail the length or
  // separator check below, so an overlong number is refused, not cut short.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && f.rate < 100000000)
    f.rate = f.rate * 10 + (text[i++] - '0');
  if (i == 0 || f.rate == 0) return std::nullopt;
  if (i == text.size()) return f;
  if (text.size() != i + 4 || (text[i] != '-' && text[i] != ' ')) return std::nullopt;
  char size = text[i + 1], parity = char(std::toupper(text[i + 2])), stop = text[i + 3];
  if (size < '5' || size > '8' || (stop != '1' && stop != '2')) return std::nullopt;
  if (parity != 'N' && parity != 'E' && parity != 'O' && parity != 'M' && parity != 'S')
    return std::nullopt;
  f.data_bits = size - '0';
  f.parity = parity;
  f.stop_bits = stop - '0';
  return f;
}

int64_t bits_per_second(speed_t code) {
  for (const auto &r : rates)
    if (r.code == code) return r.rate;
  return -1;
}

std::vector<UartChar> uart_transfer(std::string_view bytes, const UartFormat &tx,
                                    const UartFormat &rx) {
  std::vector<UartChar> out;
  // Also keeps the divisions by the bit time below from dividing by zero; a speed code without a
  // rate gives -1 and ends here too.
  if (tx.rate <= 0 || rx.rate <= 0) return out;
  // In the shared time unit each side's bit is twice the other side's rate. With 9600 sending to
  // 19200, a sender's bit is 38400 units, a receiver's bit 19200 and half of that 9600.
  const int64_t rx_bit = 2 * tx.rate, half = tx.rate;
  Waveform line(bytes, tx, 2 * rx.rate);
  const int64_t tx_bit = line.bit_time();
  const int parity_bits = rx.parity != 'N';
  // The first moment at or after t at which the line is low: the receiver's start bit.
  auto next_low = [&](int64_t t) -> int64_t {
    if (!line.level(t)) return t;
    // The level changes only at the sender's bit edges, so testing the edges after t is enough.
    for (int64_t b = (t / tx_bit + 1) * tx_bit; b < line.end(); b += tx_bit)
      if (!line.level(b)) return b;
    return -1;
  };
  auto next_high = [&](int64_t t) {
    while (t < line.end() && !line.level(t)) t = (t / tx_bit + 1) * tx_bit;
    return t;
  };
  for (int64_t cursor = 0;;) {
    int64_t start = next_low(cursor);
    if (start < 0) break;
    if (line.level(start + half)) {  // a glitch, not a start bit
      cursor = start + half;
      continue;
    }
    // Bit 0 is the start bit, so data begins at bit 1; adding half a bit puts each sample in the
    // middle, furthest from the edges.
    auto sample = [&](int bit) { return line.level(start + bit * rx_bit + half); };
    UartChar c;
    for (int i = 0; i < rx.data_bits; ++i)
      if (sample(1 + i)) c.value = uint8_t(c.value | 1u << i);
    // Stays true when the receiver has no parity bit, so that such a format can still report a
    // break.
    bool parity_low = true;
    if (parity_bits) {
      bool p = sample(1 + rx.data_bits);
      parity_low = !p;
      c.parity_error = p != Waveform::parity_bit(rx.parity, c.value);
    }
    // One stop bit is checked even if the format has two. The search for the next start resumes
    // from the middle of that bit, ahead of the edge where a back-to-back character begins.
    int stop_at = 1 + rx.data_bits + parity_bits;
    c.framing_error = !sample(stop_at);
    // A sender at 300 holds its start bit for 32 bits of a 9600 receiver, so every sample is low
    // and this is a break. Waiting for a high level afterwards keeps that one start bit from being
    // counted as several characters.
    c.brk = c.framing_error && c.value == 0 && parity_low;
    out.push_back(c);
    cursor = start + stop_at * rx_bit + half;
    // After a framing error the receiver waits for the line to idle again.
    if (c.framing_error) cursor = next_high(cursor);
  }
  return out;
}

std::string uart_data(const std::vector<UartChar> &chars) {
  std::string out;
  for (const UartChar &c : chars) out += char(c.value);
  return out;
}

}  // namespace boardsim
