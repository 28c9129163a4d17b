// SPDX-License-Identifier: MIT
// spidev and the SPI flash on the sarn board: the set-up requests, the message rules of the
// kernel, and what the flash answers.
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>

#include <cstring>

#include "board_fixture.hpp"
#include "drivers/spi/spi_flash.hpp"
#include "drivers/spi/spidev.hpp"

namespace boardsim::testing {
namespace {

using namespace std::string_literals;

constexpr const char *dev_path = "/dev/spidev0.0";

// The board is a member, so it is built before SetUp opens the device and torn down only after
// TearDown has closed it. Each test gets a fresh board and one open descriptor, whose settings
// carry over from one request to the next within the test.
class Spi : public ::testing::Test {
 protected:
  void SetUp() override {
    dev = open(dev_path, O_RDWR);
    ASSERT_GE(dev, 0);
  }
  void TearDown() override { close(dev); }
  Spidev &device() { return *std::dynamic_pointer_cast<Spidev>(board.board().find(dev_path)); }
  // The cast is unchecked: it relies on the sarn board having a SpiFlash behind this device.
  SpiFlash &flash() { return static_cast<SpiFlash &>(device().peripheral()); }

  // One message of one transfer: the ioctl's result, errno on failure.
  int exchange(const std::string &out, std::string *in = nullptr, uint8_t bits = 0) {
    // Zeroed fields fall back on the device's settings, so a `bits` of 0 means the word size last
    // set.
    spi_ioc_transfer t{};
    t.tx_buf = reinterpret_cast<uintptr_t>(out.data());
    if (in) {
      // The filler is neither 0x00 nor 0xff, so bytes the driver failed to write stand out from
      // the flash's answers.
      in->assign(out.size(), '\x55');
      t.rx_buf = reinterpret_cast<uintptr_t>(in->data());
    }
    t.len = uint32_t(out.size());
    t.bits_per_word = bits;
    int r = ioctl(dev, SPI_IOC_MESSAGE(1), &t);
    return r < 0 ? -errno : r;
  }
  // T must have the size encoded in the request code, as the driver copies that many bytes from
  // `value`. Failure gives a positive errno here, where exchange gives a negative one.
  template <class T>
  int request(unsigned long code, T value) {
    return ioctl(dev, code, &value) < 0 ? errno : 0;
  }

  TestBoard board{"sarn"};
  int dev = -1;
};

TEST_F(Spi, SetUpRequestsFollowTheCoreAndTheController) {
  struct Case {
    const char *what;
    unsigned long code;
    uint32_t value;
    int error;
  } cases[] = {
      {"mode 3", SPI_IOC_WR_MODE, SPI_MODE_3, 0},
      {"LSB first: the controller lacks it", SPI_IOC_WR_MODE, SPI_LSB_FIRST, EINVAL},
      {"a bit spidev does not know", SPI_IOC_WR_MODE32, SPI_CS_WORD, EINVAL},
      {"dual receive: dropped, not refused", SPI_IOC_WR_MODE32, SPI_MODE_1 | SPI_RX_DUAL, 0},
      {"7 bits", SPI_IOC_WR_BITS_PER_WORD, 7, EINVAL},
      {"40 bits", SPI_IOC_WR_BITS_PER_WORD, 40, EINVAL},
      {"0 bits, meaning 8", SPI_IOC_WR_BITS_PER_WORD, 0, 0},
      {"0 Hz", SPI_IOC_WR_MAX_SPEED_HZ, 0, EINVAL},
      {"beyond the controller", SPI_IOC_WR_MAX_SPEED_HZ, 100'000'000, 0},
  };
  // The order matters: all the cases act on one descriptor, and the values read back below are
  // those left by the last accepted requests.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The mode and word size requests carry one byte, the other two carry four.
    int error = c.code == SPI_IOC_WR_MODE || c.code == SPI_IOC_WR_BITS_PER_WORD
                    ? request(c.code, uint8_t(c.value))
                    : request(c.code, c.value);
    EXPECT_EQ(error, c.error);
  }
  uint32_t mode = 0, hz = 0;
  uint8_t bits = 0;
  ASSERT_EQ(ioctl(dev, SPI_IOC_RD_MODE32, &mode), 0);
  ASSERT_EQ(ioctl(dev, SPI_IOC_RD_BITS_PER_WORD, &bits), 0);
  ASSERT_EQ(ioctl(dev, SPI_IOC_RD_MAX_SPEED_HZ, &hz), 0);
  // Mode 3 was replaced by the later mode 1 request, which was stored without its dual bit.
  EXPECT_EQ(mode, uint32_t(SPI_MODE_1));
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(hz, 100'000'000u);  // as asked; transfers run at the controller's limit
  ASSERT_EQ(exchange("\x9f"s), 1);
  EXPECT_EQ(device().state().transfers.back().clocked_hz, 50'000'000u);
  EXPECT_EQ(ioctl(dev, _IOW('x', 1, uint8_t), &bits), -1);
  EXPECT_EQ(errno, ENOTTY);
}

TEST_F(Spi, ControllerCanBeMadeToRefuseEachSetting) {
  ASSERT_EQ(board.set("spi.refuse", "mode,speed"), "");
  EXPECT_EQ(request(SPI_IOC_WR_MODE, uint8_t(0)), EINVAL);
  EXPECT_EQ(request(SPI_IOC_WR_BITS_PER_WORD, uint8_t(8)), 0);
  EXPECT_EQ(request(SPI_IOC_WR_MAX_SPEED_HZ, uint32_t(1000)), EINVAL);
  // A new list replaces the old one: mode is accepted again and only the word size is refused.
  ASSERT_EQ(board.set("spi.refuse", "bits"), "");
  EXPECT_EQ(request(SPI_IOC_WR_MODE, uint8_t(0)), 0);
  EXPECT_EQ(request(SPI_IOC_WR_BITS_PER_WORD, uint8_t(8)), EINVAL);
  EXPECT_NE(board.set("spi.refuse", "clock"), "");
}

TEST_F(Spi, MessagesFollowTheKernelsLimits) {
  EXPECT_EQ(exchange(std::string(4096, 'a')), 4096);
  EXPECT_EQ(exchange(std::string(4097, 'a')), -EMSGSIZE);
  EXPECT_EQ(exchange(""), 0);                        // accepted, nothing clocked
  EXPECT_EQ(exchange("abc", nullptr, 16), -EINVAL);  // not a whole number of words
  EXPECT_EQ(exchange("abcd", nullptr, 16), 4);

  // Each transfer takes an aligned share of the bounce buffer.
  std::string big(4000, 'b'), one(1, 'c');
  // The lengths add up to only 4001, but 4000 is rounded up to 4096 and leaves no room for the
  // second transfer. With 3968, a multiple of 128, the last byte's 128-byte share just fits; the
  // result counts the real bytes, 3969.
  spi_ioc_transfer two[2]{};
  two[0].tx_buf = reinterpret_cast<uintptr_t>(big.data());
  two[0].len = uint32_t(big.size());
  two[1].tx_buf = reinterpret_cast<uintptr_t>(one.data());
  two[1].len = 1;
  EXPECT_EQ(ioctl(dev, SPI_IOC_MESSAGE(2), two), -1);
  EXPECT_EQ(errno, EMSGSIZE);
  two[0].len = 3968;
  EXPECT_EQ(ioctl(dev, SPI_IOC_MESSAGE(2), two), 3969);

  spi_ioc_transfer quad{};
  quad.tx_buf = reinterpret_cast<uintptr_t>(one.data());
  quad.len = 1;
  // Four data lines need a quad mode set on the device, and none was.
  quad.tx_nbits = 4;
  EXPECT_EQ(ioctl(dev, SPI_IOC_MESSAGE(1), &quad), -1);
  EXPECT_EQ(errno, EINVAL);
  // The size in the code must be a multiple of the 32-byte transfer struct, so 31 is refused
  // whatever the struct holds.
  EXPECT_EQ(ioctl(dev, _IOW(SPI_IOC_MAGIC, 0, char[31]), &quad), -1);
  EXPECT_EQ(errno, EINVAL);

  // The new limit applies to the descriptor already open, and to plain reads as well as messages.
  ASSERT_EQ(board.set("spi.bufsiz", "16"), "");
  EXPECT_EQ(exchange(std::string(17, 'a')), -EMSGSIZE);
  char buf[17];
  EXPECT_EQ(read(dev, buf, sizeof buf), -1);
  EXPECT_EQ(errno, EMSGSIZE);
}

TEST_F(Spi, FlashAnswersItsCommands) {
  std::string in;
  // The bus is full duplex: the first byte comes in while the command goes out, so the three ID
  // bytes start at index 1.
  ASSERT_EQ(exchange("\x9f\0\0\0"s, &in), 4);
  EXPECT_EQ(in, "\xff\xef\x40\x17"s);
  EXPECT_TRUE(board.saw({Step{dev_path, "mosi", "\x9f\0\0\0"s, {}, 4},
                         Step{dev_path, "miso", "\xff\xef\x40\x17"s, {}, 4}}));

  // A program needs write enable, and happens when chip select rises; each message is one
  // chip select period.
  ASSERT_EQ(exchange("\x02\x00\x01\x00xy"s), 6);
  ASSERT_EQ(write(dev, "\x06", 1), 1);
  // The second byte is the status register, where 0x02 is the write enable bit.
  ASSERT_EQ(exchange("\x05\0"s, &in), 2);
  EXPECT_EQ(in[1], '\x02');
  ASSERT_EQ(exchange("\x02\x00\x01\x00xy"s), 6);
  // Programming uses up the write enable, so another program would need a new 0x06.
  EXPECT_FALSE(flash().write_enabled());
  // The read starts at 0x0000ff, one byte before the programmed address 0x000100, so the data
  // shows x and y with an erased byte on either side. The first four bytes received belong to the
  // command and address and are skipped.
  ASSERT_EQ(exchange("\x03\x00\x00\xff\0\0\0\0"s, &in), 8);
  EXPECT_EQ(in.substr(4), "\xffxy\xff"s);

  // Outside modes 0 and 3 the flash does not understand the bus.
  ASSERT_EQ(request(SPI_IOC_WR_MODE, uint8_t(SPI_MODE_1)), 0);
  ASSERT_EQ(exchange("\x9f\0\0\0"s, &in), 4);
  EXPECT_EQ(in, "\xff\xff\xff\xff"s);

  // A read is half duplex: it clocks out zeros.
  ASSERT_EQ(read(dev, in.data(), 2), 2);
  EXPECT_EQ(device().state().transfers.back().mosi, "\0\0"s);
}

TEST(SpiBoard, PathSettingLinksTheDevice) {
  TestBoard board("sarn");
  EXPECT_EQ(board.set("spi.path", "/dev/flash"), "");
  EXPECT_NE(board.set("spi.path", "/tmp/flash"), "");
  // The link may neither lie outside /dev nor take the device's own name.
  EXPECT_NE(board.set("spi.path", "/dev/spidev0.0"), "");
  int dev = open("/dev/flash", O_RDWR);
  EXPECT_GE(dev, 0);
  close(dev);
  // The open went through the link but is counted under the device's own path.
  EXPECT_NE(board.state_json().find("\"/dev/spidev0.0\": {\n      \"opens\": 1"), std::string::npos)
      << board.state_json();
}

}  // namespace
}  // namespace boardsim::testing
