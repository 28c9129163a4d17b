// SPDX-License-Identifier: MIT
// The mirt I/O controller and the corvelo and corvela light controllers as models: what they
// cannot use is logged and left unanswered, their settings and their state.
#include <termios.h>

#include "board_fixture.hpp"
#include "drivers/tty/mcu/corvela_light.hpp"
#include "drivers/tty/mcu/corvelo_light.hpp"
#include "drivers/tty/mcu/mirt_io.hpp"

namespace boardsim::testing {
namespace {

using namespace std::string_literals;

// The board's controller line, raw at the controllers' 115200 bit/s, with reads that give up
// after a tenth of a second.
class ControllerLine {
 public:
  // The checks here are EXPECT because gtest's ASSERT macros return from the function they stand
  // in, which a constructor does not allow.
  ControllerLine() {
    port_ = ::open("/dev/ttyS0", O_RDWR | O_NOCTTY);
    EXPECT_GE(port_, 0);
    termios t{};
    cfmakeraw(&t);
    cfsetspeed(&t, B115200);
    // With VMIN at 0 and VTIME at 1 a read returns 0 when no byte comes in time, which is what
    // ends the loop in answer().
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 1;
    EXPECT_EQ(tcsetattr(port_, TCSANOW, &t), 0);
  }
  ~ControllerLine() { ::close(port_); }
  // A failed ASSERT leaves only this function; the calling test runs on.
  void send(const std::string &bytes) {
    ASSERT_EQ(::write(port_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // What came back within a tenth of a second of silence.
  std::string answer() {
    std::string got;
    char buf[64];
    // Each read starts a new wait, so replies that follow closely are joined into one string.
    for (ssize_t n; (n = ::read(port_, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    return got;
  }

 private:
  int port_ = -1;
};

Step logged(const char *op, std::string data) {
  return Step{"/dev/ttyS0", op, std::move(data), {}, {}};
}

TEST(ControllerModels, MirtAnswersOnlyTheRequestsItCanUse) {
  TestBoard board("mirt");
  // Declared after the board, so the port opens once the board exists and closes before it goes.
  ControllerLine line;
  // The check byte is the XOR of the bytes after 55 AA: here 13^01^02 is 10, not 00. The s suffix
  // keeps the zero bytes, at which a plain literal would end.
  line.send("\x55\xAA\x13\x01\x02\x00"s);      // wrong checksum
  line.send("\x55\xAA\x13\x02\x02\x00\x13"s);  // a length input reads do not take
  line.send("\x55\xAA\x13\x01\x18\x0A"s);      // input 24: none
  line.send("\x55\xAA\x30\x01\x00\x31"s);      // no such command
  line.send("\x42\x55\xAA\x08\x01\x07\x0E"s);  // a stray byte, then output 7
  EXPECT_EQ(line.answer(), "\x55\xAA\x08\x02\x07\x00\x0D"s);
  EXPECT_TRUE(in_order(board.events(), {logged("bad-checksum", "\x55\xAA\x13\x01\x02\x00"s),
                                        logged("bad-length", "\x55\xAA\x13\x02\x02\x00\x13"s),
                                        logged("unknown-channel", "\x55\xAA\x13\x01\x18\x0A"s),
                                        logged("unknown-command", "\x55\xAA\x30\x01\x00\x31"s),
                                        logged("dropped", "\x42"),
                                        answered("/dev/ttyS0", "\x55\xAA\x08\x02\x07\x00\x0D"s)}));

  // Bits 0 and 23 are the lowest and highest of 24 inputs; 0x1000000 below would set bit 24 and is
  // refused.
  EXPECT_EQ(board.set("ttyS0.inputs", "0x800001"), "");
  EXPECT_EQ(board.set("ttyS0.adc3", "65535"), "");
  EXPECT_NE(board.set("ttyS0.inputs", "0x1000000"), "");
  EXPECT_NE(board.set("ttyS0.adc4", "1"), "");
  EXPECT_NE(board.set("ttyS0.adc0", "-1"), "");
  EXPECT_EQ(board.set("ttyS0.reply", "silent"), "");
  // The check byte is right (14^01^FF = EA), so the silence does not come from a bad checksum.
  line.send("\x55\xAA\x14\x01\xFF\xEA"s);
  EXPECT_EQ(line.answer(), "");
  std::string state = board.state_json();
  EXPECT_NE(state.find("\"inputs\": 8388609"), std::string::npos) << state;
  EXPECT_NE(state.find("\"reply\": \"silent\""), std::string::npos) << state;
}

TEST(ControllerModels, CorveloTakesItsCommandsAndAnswersItsQueries) {
  TestBoard board("corvelo");
  ControllerLine line;
  // Here the check byte is the inverted XOR of the three bytes after 57: AB^50^FF is 04, inverted
  // FB.
  line.send("\x57\xAB\x50\xFF\x00"s);  // wrong check byte
  line.send("\x57\x77\x01\x02\x8B"s);  // no such command
  line.send("\x57\xAB\x50\xFF\xFB"s);
  line.send("\x57\x01\xFF\xFF\xFE"s);
  // Only the version query is answered; the brightness command before it is taken without a reply.
  EXPECT_EQ(line.answer(), "\x57\x01\x02\x03\x04\xFB"s);
  EXPECT_TRUE(in_order(board.events(), {logged("bad-checksum", "\x57\xAB\x50\xFF\x00"s),
                                        logged("unknown-command", "\x77\x01\x02"s)}));
  auto &light = board.serial("/dev/ttyS0").far_end_as<CorveloLight>();
  EXPECT_EQ(light.live().brightness, 0x50);

  EXPECT_EQ(board.set("ttyS0.version", "0x0A0B0C0D"), "");
  EXPECT_EQ(board.set("ttyS0.state", "3"), "");
  EXPECT_NE(board.set("ttyS0.state", "256"), "");
  line.send("\x57\x01\xFF\xFF\xFE"s);
  line.send("\x57\xA2\xFF\xFF\x5D"s);
  // Both queries go out before the read, so two six-byte replies arrive joined: the version set
  // above, then the state in the last byte before the check byte.
  EXPECT_EQ(line.answer(), "\x57\x0A\x0B\x0C\x0D\xFF\x57\xA2\x00\x00\x03\x5E"s);

  EXPECT_NE(board.set("light.path", "/dev/ttyS0"), "");  // taken
  EXPECT_NE(board.set("light.route", "/dev/ttyUSB0"), "");
  EXPECT_EQ(board.set("light.path", "/dev/ttyACM0"), "");
  EXPECT_EQ(::access("/dev/ttyACM0", F_OK), 0);
}

TEST(ControllerModels, CorvelaCountsItsOpeningsAndKeepsTheLastCommand) {
  TestBoard board("tollen");
  ControllerLine line;
  line.send("\x57\xFF\xFF\xFF\x00"s);
  line.send("\x57\xAB\x50\xFF\xFB"s);
  EXPECT_EQ(board.set("ttyS0.light", "0102030405060708090a0b0c0d0e0f1011121314"), "");
  EXPECT_NE(board.set("ttyS0.light", "0102030405060708090a0b0c0d0e0f101112131415"), "");
  EXPECT_NE(board.set("ttyS0.state", "2"), "");
  line.send("\x57\xB1\xFF\xFF\x4E"s);
  std::string info = line.answer();
  // This must stop the test, since substr throws when its start lies past the end of a short
  // answer.
  ASSERT_EQ(info.size(), 26u);
  EXPECT_EQ(info.substr(0, 2), "\x57\xB1"s);
  EXPECT_EQ(info.substr(2, 20),
            "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14"s);
  // The last byte is the check over B1 and the data: 01 to 14 XOR to 14, B1^14 is A5, inverted 5A.
  EXPECT_EQ(info.substr(22), "\0\0\0\x5A"s);
  auto &corvela = board.serial("/dev/ttyS0").far_end_as<CorvelaLight>();
  EXPECT_EQ(corvela.opens(), 1);
  // The B1 query sent later does not replace the stored command, which is kept without the leading
  // 57 and the check byte.
  EXPECT_EQ(corvela.last_command(), "\xAB\x50\xFF"s);
  std::string state = board.state_json();
  EXPECT_NE(state.find("\"last_command\": \"ab50ff\""), std::string::npos) << state;
}

}  // namespace
}  // namespace boardsim::testing
