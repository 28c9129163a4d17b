// SPDX-License-Identifier: MIT
// The sarn SPI driver on the sarn board's spidev, with the flash on the far end: set-up and its
// four results, the transfer layout of a send and of a command with its reply, the lengths
// refused before any transfer, close.
#include <linux/spi/spidev.h>

#include <sys/ioctl.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "board_support.hpp"
#include "drivers/spi/spi_flash.hpp"
#include "drivers/spi/spidev.hpp"
#include "morvek.h"

namespace {

using namespace boardsim;
using namespace morvek_test;
using namespace std::string_literals;

// Runs the sarn SPI calls against a simulated board and checks three views of each exchange: what
// the caller gets back, the transfers the device recorded and the board's event log. The library
// keeps its open descriptor in the global spi_fd, so sarn_init_SPI has to come before a send or
// receive, and sarn_close_SPI puts it back to -1. Command and reply share one full-duplex message,
// whose length is the sum of both and may not pass 4096 bytes.
constexpr const char *dev_path = "/dev/spidev0.0";

class Sarn : public ::testing::Test {
 protected:
  // The shared pointer from the cast is a temporary, so the reference is good only while the board
  // itself keeps the device.
  Spidev &device() { return *std::dynamic_pointer_cast<Spidev>(board.board().find(dev_path)); }
  std::vector<SpiTransfer> transfers() { return device().state().transfers; }
  // Clears the log after the set-up, so that a test's exact event lists start with its own
  // transfers. The 1 MHz set here is the clock that transfers are later expected to run at.
  void open_device() {
    ASSERT_EQ(sarn_init_SPI(dev_path, SPI_MODE_0, 8, 1'000'000), 0);
    board.clear_events();
  }
  TestBoard board{"sarn"};
};

TEST_F(Sarn, SetUpPassesModeWordSizeAndClockToTheDevice) {
  EXPECT_EQ(sarn_init_SPI(dev_path, SPI_MODE_3, 16, 2'000'000), 0);
  EXPECT_GE(spi_fd, 0);
  // These requests write the mode, the bits per word and the maximum speed, in that order. The
  // upper half of each holds the argument size: one byte for the first two, four for the speed.
  EXPECT_TRUE(exactly(board.events(), {opened(dev_path), ioctl_on(dev_path, 0x40016B01).returns(0),
                                       ioctl_on(dev_path, 0x40016B03).returns(0),
                                       ioctl_on(dev_path, 0x40046B04).returns(0)}));
  SpidevState s = device().state();
  EXPECT_EQ(s.mode, uint32_t(SPI_MODE_3));
  EXPECT_EQ(s.bits_per_word, 16);
  EXPECT_EQ(s.speed_hz, 2'000'000u);
}

TEST_F(Sarn, SetUpResultsNameTheStepThatFailed) {
  // The results follow the order of the steps: -1 for the open, -2 for the mode, -3 for the word
  // size and -4 for the clock. A case that fails at a later step has therefore passed the earlier
  // ones.
  const struct {
    const char *what;
    const char *path;
    uint8_t mode, bits;
    uint32_t hz;
    const char *refuse;
    int32_t result;
    const char *message;
  } cases[] = {
      {"no device", "/dev/spidev9.0", 0, 8, 1000, "none", -1,
       "can't open device: No such file or directory\n"},
      {"loopback, which the controller lacks", dev_path, SPI_LOOP, 8, 1000, "none", -2,
       "can't set spi mode: Invalid argument\n"},
      {"7-bit words", dev_path, 0, 7, 1000, "none", -3,
       "can't set bits per word: Invalid argument\n"},
      {"no clock", dev_path, 0, 8, 0, "none", -4, "can't set max speed hz: Invalid argument\n"},
      {"a clock the controller refuses", dev_path, 0, 8, 1000, "speed", -4,
       "can't set max speed hz: Invalid argument\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Set for every case, "none" included, so that no refusal carries over from the case before.
    ASSERT_EQ(board.set("spi.refuse", c.refuse), "");
    board.clear_events();
    Printed printed;
    EXPECT_EQ(printing(printed, [&] { return sarn_init_SPI(c.path, c.mode, c.bits, c.hz); }),
              c.result);
    EXPECT_EQ(printed.err, c.message);
    // After a refused setting the device stays open until it is closed.
    EXPECT_EQ(spi_fd >= 0, c.result != -1);
    // Closing also returns 0 after a failed open, when there is nothing to close and no close is
    // logged.
    EXPECT_EQ(sarn_close_SPI(), 0);
    EXPECT_EQ(board.events().only("close").size(), c.result == -1 ? 0u : 1u);
  }
}

TEST_F(Sarn, ReplyComesAfterTheCommandInOneTransfer) {
  open_device();
  uint8_t reply[3] = {0, 0, 0};
  const uint8_t read_id = 0x9F;
  // One command byte and three reply bytes clock 1 + 3 = 4 bytes. The 0xFF that comes in under the
  // command is dropped, and the reply starts at the second byte.
  EXPECT_EQ(sarn_receive_SPI(&read_id, 1, reply, 3), 0);
  EXPECT_EQ(std::string(reply, reply + 3), "\xef\x40\x17"s);
  const std::vector<SpiTransfer> t = transfers();
  ASSERT_EQ(t.size(), 1u);
  // The s suffix keeps the zero bytes; as a plain C string the literal would end after 0x9F.
  EXPECT_EQ(t[0].mosi, "\x9f\0\0\0"s);
  EXPECT_EQ(t[0].miso, "\xff\xef\x40\x17"s);
  // One record: both buffers, every other field zero, so the set-up's word size and clock.
  EXPECT_TRUE(t[0].tx_buf && t[0].rx_buf);
  EXPECT_EQ(t[0].speed_hz + t[0].bits_per_word + t[0].delay_usecs + t[0].cs_change + t[0].tx_nbits +
                t[0].rx_nbits + t[0].word_delay_usecs + t[0].pad,
            0u);
  EXPECT_EQ(t[0].clocked_hz, 1'000'000u);
  EXPECT_TRUE(exactly(board.events(), {Step{dev_path, "mosi", "\x9f\0\0\0"s, {}, {}},
                                       Step{dev_path, "miso", "\xff\xef\x40\x17"s, {}, {}},
                                       ioctl_on(dev_path, SPI_IOC_MESSAGE(1)).returns(4)}));
}

TEST_F(Sarn, LengthsAtTheEdges) {
  open_device();
  // No command: zeros clocked out, everything clocked in is the reply.
  uint8_t reply[4] = {1, 2, 3, 4};
  // A null command is accepted because its length is 0. The reply starts as 1, 2, 3, 4, so the
  // 0xFF bytes must have come from the line.
  EXPECT_EQ(sarn_receive_SPI(nullptr, 0, reply, 4), 0);
  EXPECT_EQ(transfers().back().mosi, std::string(4, '\0'));
  EXPECT_EQ(std::string(reply, reply + 4), "\xff\xff\xff\xff"s);

  // Nothing at all: an empty transfer, which the kernel answers with 0.
  Printed printed;
  // A transfer of no bytes counts as a failure, so the result is 1, though nothing is printed.
  EXPECT_EQ(printing(printed, [] { return sarn_receive_SPI(nullptr, 0, nullptr, 0); }), 1);
  EXPECT_EQ(printed.err, "");
  EXPECT_TRUE(board.saw({ioctl_on(dev_path, SPI_IOC_MESSAGE(1)).returns(0)}));

  // The longest exchange one message takes: a read of 4092 bytes after a 4-byte command,
  // of bytes programmed before.
  const uint8_t write_enable = 0x06;
  const uint8_t program[] = {0x02, 0x00, 0x00, 0x00, 'h', 'i'};
  // The write enable goes out as a message of its own, since a flash ignores a program command
  // that does not follow one.
  ASSERT_EQ(sarn_send_SPI(&write_enable, 1), 0);
  ASSERT_EQ(sarn_send_SPI(program, sizeof program), 0);
  const uint8_t read[] = {0x03, 0x00, 0x00, 0x00};
  std::vector<uint8_t> data(4092, 0);
  // 4 + 4092 = 4096 bytes, exactly the limit. The last byte was never programmed and reads as
  // 0xFF, the erased state.
  EXPECT_EQ(sarn_receive_SPI(read, 4, data.data(), 4092), 0);
  EXPECT_EQ(transfers().back().mosi.size(), 4096u);
  EXPECT_EQ(data[0], 'h');
  EXPECT_EQ(data[1], 'i');
  EXPECT_EQ(data[4091], 0xFF);
}

TEST_F(Sarn, LengthsOneMessageCannotTakeAreRefusedBeforeAnyTransfer) {
  open_device();
  const uint8_t command[2] = {0x9F, 0x00};
  // Filled with 7 to show afterwards that no refused exchange wrote to it.
  uint8_t reply[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  // 1 + 4096 is one byte too many, and 255 + INT32_MAX would not fit a signed 32-bit sum, so the
  // length check must not overflow. A missing buffer is refused only with a length that needs it:
  // a null command of 2 bytes or a null reply of 3.
  const struct {
    const uint8_t *command;
    uint8_t command_length;
    uint8_t *reply;
    int32_t reply_length;
    const char *message;
  } cases[] = {
      {command, 1, reply, -1,
       "SPI exchange of 1 command and -1 reply bytes refused: one message takes 0 to 4096 "
       "bytes\n"},
      {command, 2, reply, INT32_MIN,
       "SPI exchange of 2 command and -2147483648 reply bytes refused: one message takes 0 "
       "to 4096 bytes\n"},
      {command, 1, reply, 4096,
       "SPI exchange of 1 command and 4096 reply bytes refused: one message takes 0 to 4096 "
       "bytes\n"},
      {command, 255, reply, INT32_MAX,
       "SPI exchange of 255 command and 2147483647 reply bytes refused: one message takes 0 "
       "to 4096 bytes\n"},
      {command, 1, nullptr, 3, "SPI exchange refused: command or reply buffer missing\n"},
      {nullptr, 2, reply, 3, "SPI exchange refused: command or reply buffer missing\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    Printed printed;
    EXPECT_EQ(
        printing(
            printed,
            [&] { return sarn_receive_SPI(c.command, c.command_length, c.reply, c.reply_length); }),
        1);
    EXPECT_EQ(printed.err, c.message);
  }
  EXPECT_EQ(std::string(reply, reply + 8), std::string(8, '\7'));
  Printed printed;
  EXPECT_EQ(printing(printed, [] { return sarn_send_SPI(nullptr, 2); }), 1);
  EXPECT_EQ(printed.err, "tx: can't send spi message: Invalid argument\n");
  // Covers all the refusals above at once: not one of them reached the device.
  EXPECT_TRUE(board.events().empty()) << board.events().describe();

  // A device with a smaller buffer refuses in the kernel: 1 without a message.
  ASSERT_EQ(board.set("spi.bufsiz", "64"), "");
  // 1 + 100 = 101 bytes pass the library's own limit of 4096 but not the device's 64.
  std::vector<uint8_t> big(100, 0);
  EXPECT_EQ(printing(printed, [&] { return sarn_receive_SPI(command, 1, big.data(), 100); }), 1);
  EXPECT_EQ(printed.err, "");
  EXPECT_TRUE(board.saw({ioctl_on(dev_path, SPI_IOC_MESSAGE(1)).fails(EMSGSIZE)}));
}

TEST_F(Sarn, SendClocksOutTheBytesAndDropsWhatComesIn) {
  open_device();
  const uint8_t data[] = {0x06, 0x00, 0xAB};
  EXPECT_EQ(sarn_send_SPI(data, 3), 0);
  const SpiTransfer t = transfers().back();
  EXPECT_EQ(t.mosi, "\x06\x00\xab"s);
  // The message carries a receive buffer even though the caller gets nothing from it.
  EXPECT_TRUE(t.rx_buf);
  EXPECT_TRUE(board.saw({ioctl_on(dev_path, SPI_IOC_MESSAGE(1)).returns(3)}));

  Printed printed;
  // An empty send also returns 1, but with a message, unlike the empty receive. Only the start of
  // the text is compared, which leaves the reason open.
  EXPECT_EQ(printing(printed, [&] { return sarn_send_SPI(data, 0); }), 1);
  EXPECT_EQ(printed.err.rfind("tx: can't send spi message: ", 0), 0u) << printed.err;
}

TEST_F(Sarn, CloseClosesWhatIsOpenOnce) {
  // Closing before any open succeeds and leaves no event.
  EXPECT_EQ(sarn_close_SPI(), 0);
  EXPECT_TRUE(board.events().empty());
  open_device();
  EXPECT_EQ(sarn_close_SPI(), 0);
  EXPECT_EQ(spi_fd, -1);
  EXPECT_EQ(sarn_close_SPI(), 0);
  EXPECT_TRUE(exactly(board.events(), {closed(dev_path)}));

  // Closed: the request goes to the kernel, whose refusal is reported (EBADF; qemu-user
  // answers an SPI request ENOSYS before it looks at the descriptor).
  errno = 0;
  // Makes the same request on a bad descriptor to learn the error text this system gives, which
  // the send below must repeat.
  ioctl(-1, SPI_IOC_MESSAGE(1), nullptr);
  const std::string refusal = std::strerror(errno);
  const uint8_t byte = 0;
  uint8_t reply = 0x55;
  Printed printed;
  EXPECT_EQ(printing(printed, [&] { return sarn_send_SPI(&byte, 1); }), 1);
  EXPECT_EQ(printed.err, "tx: can't send spi message: " + refusal + "\n");
  // The receive fails silently where the send prints, and leaves the reply at 0x55.
  EXPECT_EQ(printing(printed, [&] { return sarn_receive_SPI(&byte, 1, &reply, 1); }), 1);
  EXPECT_EQ(printed.err, "");
  EXPECT_EQ(reply, 0x55);
}

}  // namespace
