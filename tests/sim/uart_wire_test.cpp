// SPDX-License-Identifier: MIT
// The wire between two UARTs: intact at the same settings, garbled as a real receiver samples
// a sender at other ones.
#include "drivers/tty/uart_wire.hpp"

#include <gtest/gtest.h>

namespace boardsim {
namespace {

std::string every_byte() {
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  return all;
}

UartFormat format(const char *text) { return *UartFormat::parse(text); }

TEST(UartWire, SameSettingsCarryEveryByteIntact) {
  for (const char *f : {"9600-8N1", "115200-8E1", "57600-8O2", "300-8N1", "230400-8M1"}) {
    SCOPED_TRACE(f);
    std::vector<UartChar> got = uart_transfer(every_byte(), format(f), format(f));
    ASSERT_EQ(got.size(), 256u);
    EXPECT_EQ(uart_data(got), every_byte());
    for (const UartChar &c : got) EXPECT_FALSE(c.framing_error || c.parity_error || c.brk);
  }
  // Seven bits carry the low seven of each byte.
  std::vector<UartChar> seven = uart_transfer("\xC1\x41", format("9600-7E1"), format("9600-7E1"));
  EXPECT_EQ(uart_data(seven), "AA");
}

// What a receiver at other settings makes of a pelk request (A1 FF FF 9F).
TEST(UartWire, OtherSettingsGarbleWhatArrives) {
  const std::string request = "\xA1\xFF\xFF\x9F";
  const struct {
    const char *tx, *rx;
    bool breaks;  // at least one character all low, stop bit included
  } cases[] = {
      {"9600-8N1", "115200-8N1", true},   // the slow start bit fills a whole character
      {"115200-8N1", "9600-8N1", false},  // a burst seen as a few wide bits
      {"9600-8N1", "4800-8N1", false},   {"9600-8N1", "19200-8N1", false},
      {"9600-8N1", "9600-7N1", false},  // the eighth bit taken for the stop bit
      {"9600-8N1", "9600-8E1", false},  // the stop bit taken for parity
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.tx) + " -> " + c.rx);
    std::vector<UartChar> got = uart_transfer(request, format(c.tx), format(c.rx));
    EXPECT_NE(uart_data(got), request);
    bool brk = false;
    for (const UartChar &ch : got) brk |= ch.brk;
    EXPECT_EQ(brk, c.breaks);
  }
  // A parity receiver takes the sender's stop bit (1) for parity, and the idle line after it
  // for its stop bit: a byte with an even number of ones has a parity error.
  for (auto [byte, error] : {std::pair{'\x03', true}, std::pair{'\x01', false}}) {
    std::vector<UartChar> got =
        uart_transfer(std::string(1, byte), format("9600-8N1"), format("9600-8E1"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].parity_error, error) << int(byte);
    EXPECT_FALSE(got[0].framing_error);
  }
}

// A real receiver checks only the first stop bit: one more or one fewer passes.
TEST(UartWire, StopBitsAloneDoNotGarble) {
  EXPECT_EQ(uart_data(uart_transfer(every_byte(), format("9600-8N2"), format("9600-8N1"))),
            every_byte());
  EXPECT_EQ(uart_data(uart_transfer(every_byte(), format("9600-8N1"), format("9600-8N2"))),
            every_byte());
}

TEST(UartWire, AHungUpLineCarriesNothing) {
  UartFormat hung = format("9600-8N1");
  hung.rate = 0;
  EXPECT_TRUE(uart_transfer("abc", hung, format("9600-8N1")).empty());
  EXPECT_TRUE(uart_transfer("abc", format("9600-8N1"), hung).empty());
}

TEST(UartWire, FormatsParseAndPrint) {
  const struct {
    const char *text;
    const char *shown;  // nullptr: refused
  } cases[] = {
      {"115200-8N1", "115200 8N1"},
      {"9600 7e2", "9600 7E2"},
      {"57600", "57600 8N1"},
      {"9600-9N1", nullptr},
      {"9600-8X1", nullptr},
      {"9600-8N3", nullptr},
      {"0", nullptr},
      {"fast", nullptr},
      {"9600-8N1x", nullptr},
      {"", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    auto f = UartFormat::parse(c.text);
    ASSERT_EQ(f.has_value(), c.shown != nullptr);
    if (f) {
      EXPECT_EQ(f->text(), c.shown);
    }
  }
}

}  // namespace
}  // namespace boardsim
