// SPDX-License-Identifier: MIT
// Board detection from "/etc/hostname", and the pelk operations reaching the pelk driver (what
// every kind does with every operation is dispatch_test's table).
#include <unistd.h>

#include "kernel/regular_file.hpp"
#include "morvek.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

class Dispatch : public PelkBoard {
 protected:
  void hostname_file(const std::string &content) {
    // The cast gives null when the path is absent or is no regular file, and the assertion then
    // leaves this helper, not the test that called it.
    auto file = std::dynamic_pointer_cast<RegularFile>(board.board().find("/etc/hostname"));
    ASSERT_TRUE(file);
    file->set_content(content);
  }
};

TEST_F(Dispatch, DetectsTheBoardFromTheWholeHostName) {
  // The row without a file must stay last: it removes the file, and hostname_file() can only
  // refill one that exists. The comparison takes the name whole, less its newline, so a carriage
  // return or a capital letter makes it unknown.
  const struct {
    const char *content;  // of "/etc/hostname"; null: no such file
    int32_t result, board;
    const char *out, *err;
  } cases[] = {
      {"pelk\n", 0, BOARD_PELK, "Hostname: pelk\nboard_flag:1\n", ""},
      {"kylinos\n", 0, BOARD_BRASK, "Hostname: kylinos\nboard_flag:6\n", ""},
      {"pelk\r\n", -1, BOARD_NONE, "Hostname: pelk\r\n", ""},
      {"Pelk\n", -1, BOARD_NONE, "Hostname: Pelk\n", ""},
      {"", -1, BOARD_NONE, "", "Error reading from file\n"},
      {nullptr, -1, BOARD_NONE, "", "Error opening file: No such file or directory\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    if (c.content)
      hostname_file(c.content);
    else
      board.vanish("/etc/hostname");
    int32_t r = 0;
    Printed p = printed([&] { r = morvekInit(); });
    EXPECT_EQ(r, c.result);
    // A failed detection must leave BOARD_NONE even after rows that found a board.
    EXPECT_EQ(board_flag, c.board);
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, c.err);
    // Closes what a successful row opened before the next row starts.
    morvekExit();
  }
}

TEST_F(Dispatch, PelkKeepsItsKindWhenTheControllerLineIsMissing) {
  board.vanish("/dev/ttyS0");
  EXPECT_EQ(morvekInit(), -1);
  // The kind is set although init fails, so operations still go to the pelk driver and fail there
  // for want of a line.
  EXPECT_EQ(board_flag, BOARD_PELK);
  EXPECT_EQ(morvekGpioOutSet(2, 1, 1), -1);
}

TEST_F(Dispatch, PelkOperationsReachTheDriver) {
  board.set_input(98, 1);
  ASSERT_EQ(morvekInit(), 0);
  EXPECT_EQ(morvekGpioOutSet(2, 1, 1), 0);
  uint32_t outputs = 0, inputs = 0;
  EXPECT_EQ(morvekGpioOutGet(255, &outputs, 1), 0);
  EXPECT_EQ(outputs, 0x04u);
  EXPECT_EQ(morvekGpioInGet(255, &inputs, 1), 0);
  EXPECT_EQ(inputs, 0x1u);
  EXPECT_EQ(morvekGpioLedSet(2, 1), 0);
  EXPECT_EQ(board.line(58).value, 1);
  // Just two frames, for the output write and the read of all outputs, so the inputs and the LED
  // do not go over this line. The last byte is the low byte of a sum: 0xA1 + 0xFF + 0xFF = 0x29F,
  // sent as 0x9F.
  EXPECT_EQ(board.serial("/dev/ttyS0").written(),
            bytes({0xA0, 0x02, 0x01, 0xA3, 0xA1, 0xFF, 0xFF, 0x9F}));

  int port = morvekComInit("/dev/ttyS2", B9600);
  ASSERT_GE(port, 0);
  EXPECT_EQ(morvekComSend(port, "ping", 999), 0);  // the length is not used
  EXPECT_EQ(board.serial("/dev/ttyS2").written(), "ping");
  board.serial("/dev/ttyS2").send("pong");
  char buf[8];
  EXPECT_EQ(morvekComReceive(port, buf, sizeof buf), 0);
  // The comparison needs a closing NUL, which the receive call has to add, as only four bytes were
  // sent.
  EXPECT_STREQ(buf, "pong");
  // The port belongs to the caller, who closes it; the exit below is checked for the controller
  // line.
  close(port);

  EXPECT_EQ(morvekExit(), 0);
  EXPECT_EQ(board.serial("/dev/ttyS0").descriptors(getpid()), 0);
  // Exit closes the line but keeps the detected kind.
  EXPECT_EQ(board_flag, BOARD_PELK);
}

}  // namespace
}  // namespace morvek_test
