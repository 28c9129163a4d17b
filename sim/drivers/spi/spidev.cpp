// SPDX-License-Identifier: MIT
#include "drivers/spi/spidev.hpp"

#include <linux/spi/spidev.h>
#include <sys/ioctl.h>

#include <bit>
#include <cerrno>
#include <climits>

#include "kernel/json.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {
namespace {

// The misc-style major that spidev registers.
constexpr uint32_t spidev_major = 153;

// The mode bits spidev lets a program set (drivers/spi/spidev.c).
constexpr uint32_t spidev_mode_mask = SPI_MODE_X_MASK | SPI_CS_HIGH | SPI_LSB_FIRST | SPI_3WIRE |
                                      SPI_LOOP | SPI_NO_CS | SPI_READY | SPI_TX_DUAL | SPI_TX_QUAD |
                                      SPI_TX_OCTAL | SPI_RX_DUAL | SPI_RX_QUAD | SPI_RX_OCTAL |
                                      SPI_RX_CPHA_FLIP;
// Requests for extra data wires, which setup() drops when the controller lacks them instead of
// refusing the mode.
constexpr uint32_t multi_wire =
    SPI_TX_DUAL | SPI_TX_QUAD | SPI_TX_OCTAL | SPI_RX_DUAL | SPI_RX_QUAD | SPI_RX_OCTAL;

// spidev's bounce buffers hold each transfer at the kmalloc alignment of the boards' arm64
// kernels, so several short transfers take more of bufsiz than their lengths.
constexpr uint64_t kmalloc_minalign = 128;

// Rounds up to a multiple of 128: 1 gives 128, 128 stays and 129 gives 256. Zero stays zero, so
// empty transfers use none of bufsiz.
uint64_t aligned(uint64_t len) {
  return (len + kmalloc_minalign - 1) / kmalloc_minalign * kmalloc_minalign;
}

// A transfer's wires: 1 (or 0, meaning 1), or 2 and 4 where the mode allows them.
bool valid_nbits(uint8_t nbits, uint32_t mode, uint32_t dual, uint32_t quad) {
  if (nbits == 0 || nbits == 1) return true;
  // Two wires are also accepted when the mode has just the quad bit.
  if (nbits == 2) return mode & (dual | quad);
  if (nbits == 4) return mode & quad;
  return false;
}

}  // namespace

Spidev::Spidev(std::shared_ptr<SpiPeripheral> peripheral, SpidevOptions options, uint32_t minor)
    : CharDevice(spidev_major, minor), peripheral_(std::move(peripheral)), options_(options) {
  // Used by each transfer that names no speed of its own, until SPI_IOC_WR_MAX_SPEED_HZ replaces
  // it.
  state_.speed_hz = options.device_speed_hz;
}

std::shared_ptr<Spidev> Spidev::install(Board &board, const std::string &path,
                                        std::shared_ptr<SpiPeripheral> peripheral,
                                        SpidevOptions options, std::string setting_prefix) {
  auto dev = std::make_shared<Spidev>(std::move(peripheral), options);
  board.add(path, dev);
  // Both callbacks hold a shared pointer, so the device lives at least as long as the board keeps
  // them.
  board.setting(std::move(setting_prefix), [dev](std::string_view key, std::string_view value) {
    return dev->setting(dev->board(), key, value);
  });
  board.section("spi", [dev](Json &j) { dev->write_state(j[dev->path()]); });
  return dev;
}

SpidevOptions Spidev::options() const {
  Board::Lock hold(board());
  return options_;
}

void Spidev::set_options(const SpidevOptions &o) {
  Board::Lock hold(board());
  options_ = o;
}

SpidevState Spidev::state() const {
  Board::Lock hold(board());
  return state_;
}

std::string Spidev::setting(Board &board, std::string_view key, std::string_view value) {
  std::string v(value);
  if (key == "refuse") {
    // Works on a copy with the three flags cleared: the new list replaces the old one, "none" or
    // an empty value refuses nothing, and an unknown word returns with options_ unchanged.
    SpidevOptions o = options_;
    o.refuse_mode = o.refuse_bits = o.refuse_speed = false;
    // In "mode,speed" the words span 0 to 4 and 5 to 10; start then becomes 11 and ends the loop.
    // Capping end at the size handles the last word, which has no comma after it.
    for (size_t start = 0; start <= v.size();) {
      size_t end = std::min(v.find(',', start), v.size());
      std::string_view word = std::string_view(v).substr(start, end - start);
      if (word == "mode")
        o.refuse_mode = true;
      else if (word == "bits")
        o.refuse_bits = true;
      else if (word == "speed")
        o.refuse_speed = true;
      else if (!word.empty() && word != "none")
        return "spi.refuse takes mode, bits and speed, not \"" + std::string(word) + "\"";
      start = end + 1;
    }
    set_options(o);
    return {};
  }
  if (key == "path") {
    if (v.rfind("/dev/", 0) != 0 || board.exists(v))
      return "spi.path is a free path under /dev/, not \"" + v + "\"";
    board.symlink(v, path());
    return {};
  }
  uint32_t n;
  if (parse_u32(value, n) != 0)
    return "spi." + std::string(key) + " takes a number, not \"" + v + "\"";
  SpidevOptions o = options_;
  // A bufsiz of 0 matches no branch and ends in the error below, while a max_speed_hz of 0 is
  // accepted and means no limit in run().
  if (key == "bufsiz" && n > 0)
    o.bufsiz = size_t(n);
  else if (key == "max_speed_hz")
    o.max_speed_hz = n;
  else if (key == "mode_bits")
    o.mode_bits = n;
  else
    return "no SPI setting \"" + std::string(key) + "\" taking \"" + v + "\"";
  set_options(o);
  return {};
}

void Spidev::write_state(Json &j) const {
  j = {{"opens", state_.opens},
       {"mode", state_.mode},
       {"bits_per_word", int(state_.bits_per_word)},
       {"speed_hz", state_.speed_hz},
       {"transfers", Json::array()}};
  for (const SpiTransfer &t : state_.transfers)
    j["transfers"].push_back(
        {{"mosi", hex(t.mosi)}, {"miso", hex(t.miso)}, {"clocked_hz", t.clocked_hz}});
  // The assignment creates an empty object first, so a peripheral that adds no members still shows
  // up as one.
  peripheral_->state(j["peripheral"] = Json::object());
}

int Spidev::open(OpenFile &) {
  ++state_.opens;
  return 0;
}

// The SPI core's spi_setup(): mode combinations, mode bits the controller lacks (the dual and
// quad ones are only dropped), the word size (0 means 8); then the controller's own set-up.
int Spidev::setup(Asked asked, uint32_t &mode, uint8_t &bits) const {
  // Dual and quad exclude each other within one direction, but sending and receiving may differ.
  if (std::popcount(mode & (SPI_TX_DUAL | SPI_TX_QUAD)) > 1 ||
      std::popcount(mode & (SPI_RX_DUAL | SPI_RX_QUAD)) > 1)
    return -EINVAL;
  if ((mode & SPI_3WIRE) && (mode & multi_wire)) return -EINVAL;
  uint32_t bad = mode & ~options_.mode_bits;
  // Changes the caller's mode, so the reduced value is what gets stored. With the default options
  // SPI_TX_DUAL is silently removed here, while SPI_LSB_FIRST fails on the next line.
  mode &= ~(bad & multi_wire);
  if (bad & ~multi_wire) return -EINVAL;
  if (bits == 0)
    bits = 8;
  else if (bits > 32 || !(options_.bits_per_word_mask & spi_bpw(bits)))
    return -EINVAL;
  // Each flag refuses its own kind of request, so refusing mode changes still lets the word size
  // and speed be set.
  bool refused = (asked == Asked::mode && options_.refuse_mode) ||
                 (asked == Asked::bits && options_.refuse_bits) ||
                 (asked == Asked::speed && options_.refuse_speed);
  return refused ? -EINVAL : 0;
}

long Spidev::ioctl(OpenFile &f, uint32_t request, IoctlArg arg) {
  if (_IOC_TYPE(request) != SPI_IOC_MAGIC) return -ENOTTY;
  // Working copies: the cases change these, and state_ takes them over at the end once setup() has
  // accepted them. A refused request therefore leaves the settings as they were.
  uint32_t mode = state_.mode;
  uint8_t bits = state_.bits_per_word;
  uint8_t byte = 0;
  uint32_t word = 0;
  switch (request) {
    case SPI_IOC_RD_MODE: return arg.put(uint8_t(state_.mode & spidev_mode_mask));
    case SPI_IOC_RD_MODE32: return arg.put(uint32_t(state_.mode & spidev_mode_mask));
    case SPI_IOC_RD_LSB_FIRST: return arg.put(uint8_t(state_.mode & SPI_LSB_FIRST ? 1 : 0));
    case SPI_IOC_RD_BITS_PER_WORD: return arg.put(state_.bits_per_word);
    case SPI_IOC_RD_MAX_SPEED_HZ: return arg.put(state_.speed_hz);
    case SPI_IOC_WR_MODE:
    case SPI_IOC_WR_MODE32:
      if (int r = request == SPI_IOC_WR_MODE ? arg.get(byte) : arg.get(word)) return r;
      // The short request carries one byte, so it also clears the mode bits above the low eight,
      // such as the dual and quad ones.
      if (request == SPI_IOC_WR_MODE) word = byte;
      if (word & ~spidev_mode_mask) return -EINVAL;
      mode = word;
      if (int r = setup(Asked::mode, mode, bits)) return r;
      break;
    case SPI_IOC_WR_LSB_FIRST:
      if (int r = arg.get(byte)) return r;
      // Any non-zero byte selects LSB first. The change goes through setup() as a mode request, so
      // refuse_mode applies to it too.
      mode = byte ? mode | SPI_LSB_FIRST : mode & ~uint32_t(SPI_LSB_FIRST);
      if (int r = setup(Asked::mode, mode, bits)) return r;
      break;
    case SPI_IOC_WR_BITS_PER_WORD:
      if (int r = arg.get(byte)) return r;
      bits = byte;
      if (int r = setup(Asked::bits, mode, bits)) return r;
      break;
    case SPI_IOC_WR_MAX_SPEED_HZ:
      if (int r = arg.get(word)) return r;
      if (word == 0) return -EINVAL;
      // Mode and word size are unchanged here; the call lets the controller refuse the speed.
      if (int r = setup(Asked::speed, mode, bits)) return r;
      state_.speed_hz = word;  // as asked: a transfer is clocked at most at the controller's limit
      break;
    default: {
      // SPI_IOC_MESSAGE(N): the size field holds N records.
      if (_IOC_NR(request) != 0 || _IOC_DIR(request) != _IOC_WRITE) return -ENOTTY;
      size_t size = _IOC_SIZE(request);
      if (size % sizeof(spi_ioc_transfer) != 0) return -EINVAL;
      // Returns directly, since a message does not change the device's mode or word size.
      return message(f, size / sizeof(spi_ioc_transfer), arg);
    }
  }
  state_.mode = mode;
  state_.bits_per_word = bits;
  return 0;
}

long Spidev::message(OpenFile &f, size_t count, IoctlArg arg) {
  if (count == 0) return 0;
  std::vector<spi_ioc_transfer> records(count);
  if (arg.user.copy_from(arg.value, records.data(), count * sizeof(spi_ioc_transfer)) != 0)
    return -EFAULT;
  std::vector<SpiTransfer> transfers;
  uint64_t total = 0, tx_total = 0, rx_total = 0;
  // Every record is checked and its transmit data copied in before run() starts, so a bad record
  // or address fails the message with nothing clocked.
  for (const spi_ioc_transfer &u : records) {
    SpiTransfer t;
    total += u.len;
    // The sum is 64 bits wide and is tested after each record, so it can't wrap, and the byte
    // count returned at the end fits a positive int.
    if (total > INT_MAX || u.len > INT_MAX) return -EMSGSIZE;
    if (u.rx_buf) {
      // Receive and transmit space are counted separately, in rounded lengths. With a bufsiz of
      // 4096, 32 one-byte receive records fit exactly and a 33rd makes 4224, which is EMSGSIZE.
      rx_total += aligned(u.len);
      if (rx_total > options_.bufsiz) return -EMSGSIZE;
    }
    t.mosi.assign(u.len, '\0');  // no transmit buffer: the controller clocks out zeros
    if (u.tx_buf) {
      tx_total += aligned(u.len);
      if (tx_total > options_.bufsiz) return -EMSGSIZE;
      if (u.len && arg.user.copy_from(u.tx_buf, t.mosi.data(), u.len) != 0) return -EFAULT;
    }
    t.tx_buf = u.tx_buf != 0;
    t.rx_buf = u.rx_buf != 0;
    t.speed_hz = u.speed_hz;
    t.bits_per_word = u.bits_per_word;
    t.delay_usecs = u.delay_usecs;
    t.cs_change = u.cs_change;
    t.tx_nbits = u.tx_nbits;
    t.rx_nbits = u.rx_nbits;
    t.word_delay_usecs = u.word_delay_usecs;
    t.pad = u.pad;
    transfers.push_back(std::move(t));
  }
  if (long r = run(f, transfers)) return r;
  // Copied back after the whole message has run, so an EFAULT from here comes when the bytes have
  // already been clocked and logged.
  for (size_t i = 0; i < count; ++i) {
    const std::string &in = transfers[i].miso;
    if (records[i].rx_buf && !in.empty() &&
        arg.user.copy_to(records[i].rx_buf, in.data(), in.size()) != 0)
      return -EFAULT;
  }
  // A record with both buffers counts once: two records of 4 bytes return 8.
  return long(total);
}

// spi_sync(): the SPI core's checks of each transfer, then the message on the bus.
long Spidev::run(OpenFile &f, std::vector<SpiTransfer> &transfers) {
  // Checks every transfer before the first select(), so an invalid one later in the list keeps the
  // whole message off the bus.
  for (SpiTransfer &t : transfers) {
    uint8_t bits = t.bits_per_word ? t.bits_per_word : state_.bits_per_word;
    uint32_t hz = t.speed_hz ? t.speed_hz : state_.speed_hz;
    // Too high a clock is lowered, not refused: 80 MHz asked under the default limit runs at 50
    // MHz.
    if (options_.max_speed_hz && hz > options_.max_speed_hz) hz = options_.max_speed_hz;
    // The range test must come first, because spi_bpw() shifts a 32-bit value by bits - 1.
    if (bits > 32 || !(options_.bits_per_word_mask & spi_bpw(bits))) return -EINVAL;
    // Bytes one word takes in memory: 9 to 16 bits take two and anything wider takes four, so 6
    // bytes of 32-bit words are EINVAL.
    size_t word = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
    if (t.mosi.size() % word != 0) return -EINVAL;
    if (t.tx_buf && !valid_nbits(t.tx_nbits, state_.mode, SPI_TX_DUAL, SPI_TX_QUAD)) return -EINVAL;
    if (t.rx_buf && !valid_nbits(t.rx_nbits, state_.mode, SPI_RX_DUAL, SPI_RX_QUAD)) return -EINVAL;
    t.clocked_bits = bits;
    t.clocked_hz = hz;
  }
  bool selected = false;
  for (size_t i = 0; i < transfers.size(); ++i) {
    SpiTransfer &t = transfers[i];
    // The peripheral learns the word size and clock of the transfer that selects it; later
    // transfers under the same select are not announced.
    if (!selected) peripheral_->select({state_.mode, t.clocked_bits, t.clocked_hz});
    selected = true;
    t.miso.resize(t.mosi.size());
    for (size_t k = 0; k < t.mosi.size(); ++k)
      t.miso[k] = char(peripheral_->clock(uint8_t(t.mosi[k])));
    board().log(f.path, "mosi", t.mosi, 0, int64_t(t.mosi.size()));
    board().log(f.path, "miso", t.miso, 0, int64_t(t.miso.size()));
    // With three transfers and cs_change on the first, the peripheral sees select, first,
    // deselect, select, second, third, deselect. On the last transfer cs_change has no effect.
    if (t.cs_change && i + 1 < transfers.size()) {
      peripheral_->deselect();
      selected = false;
    }
    // Stored as a copy, because message() and read() still take the received bytes from the
    // caller's list. The history grows with each transfer.
    state_.transfers.push_back(t);
  }
  // True after any non-empty list; an empty one never selected the peripheral.
  if (selected) peripheral_->deselect();
  return 0;
}

// Half duplex: a read clocks out zeros, a write drops what comes in.
ssize_t Spidev::read(OpenFile &f, char *buf, size_t count, int64_t &) {
  // Compares the plain count, without the rounding that message() applies, so a full bufsiz is
  // allowed.
  if (count > options_.bufsiz) return -EMSGSIZE;
  std::vector<SpiTransfer> one(1);
  one[0].mosi.assign(count, '\0');
  one[0].rx_buf = true;
  // On failure buf stays untouched, as the copy comes after this check.
  if (long r = run(f, one)) return r;
  std::copy(one[0].miso.begin(), one[0].miso.end(), buf);
  return ssize_t(count);
}

ssize_t Spidev::write(OpenFile &f, const char *buf, size_t count, int64_t &) {
  if (count > options_.bufsiz) return -EMSGSIZE;
  std::vector<SpiTransfer> one(1);
  one[0].mosi.assign(buf, count);
  one[0].tx_buf = true;
  if (long r = run(f, one)) return r;
  return ssize_t(count);
}

}  // namespace boardsim
