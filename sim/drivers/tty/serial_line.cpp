// SPDX-License-Identifier: MIT
#include "drivers/tty/serial_line.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "kernel/json.hpp"
#include "server/protocol.hpp"
#include "drivers/tty/serial_peer.hpp"

namespace boardsim {
namespace {

// Serial lines are the 8250's character devices: ttyS<N> is 4, 64 + N.
constexpr uint32_t tty_major = 4, ttys_minor = 64;

// Takes "ttyS" and one to three digits, so "/dev/ttyS3" gives 67. Other names get the first line's
// minor, 64. The length limit keeps the number at 999 or below.
uint32_t minor_of(const std::string &path) {
  std::string name = path.substr(path.rfind('/') + 1);
  if (name.rfind("ttyS", 0) != 0 || name.size() == 4 || name.size() > 7) return ttys_minor;
  uint32_t n = 0;
  for (char c : name.substr(4)) {
    if (c < '0' || c > '9') return ttys_minor;
    n = n * 10 + uint32_t(c - '0');
  }
  return ttys_minor + n;
}

// Whether parity is on comes as an argument, because the terminal itself does not keep that flag.
// CMSPAR turns odd and even into mark and space.
char parity_of(const termios &t, bool enabled) {
  if (!enabled) return 'N';
  if (t.c_cflag & CMSPAR) return (t.c_cflag & PARODD) ? 'M' : 'S';
  return (t.c_cflag & PARODD) ? 'O' : 'E';
}

std::string spaced_hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// What the caller's tty layer makes of characters its UART flagged, with the input flags it
// set: a parity or framing error counts only with INPCK and is then dropped (IGNPAR) or read
// as 0; a break is dropped (IGNBRK, BRKINT) or read as 0.
std::string caller_input(const std::vector<UartChar> &chars, const termios &t) {
  std::string out;
  for (const UartChar &c : chars) {
    // Handled before the error flags, so INPCK has no say in what becomes of a break.
    if (c.brk) {
      if (!(t.c_iflag & (IGNBRK | BRKINT))) out += '\0';
      continue;
    }
    if ((c.framing_error || c.parity_error) && (t.c_iflag & INPCK)) {
      if (!(t.c_iflag & IGNPAR)) out += '\0';
      continue;
    }
    // A character with an error also gets here while INPCK is off, and is read as it was received.
    out += char(c.value);
  }
  return out;
}

}  // namespace

std::string LineModel::setting(std::string_view key, std::string_view value) {
  if (key == "line") {
    if (value == "caller") {
      // Without a format of its own the far end gets and sends bytes unchanged, whatever the
      // caller's settings.
      set_uart(std::nullopt);
      return {};
    }
    auto f = UartFormat::parse(value);
    if (!f)
      return "line takes RATE-8N1 (size 5 to 8, parity N E O M S, 1 or 2 stop bits) or caller, "
             "not \"" +
             std::string(value) + "\"";
    set_uart(*f);
    return {};
  }
  return "no setting \"" + std::string(key) + "\" for this line's far end";
}

void LineModel::set_uart(std::optional<UartFormat> own) {
  // Before install() has set line_ there is no board whose lock could be taken.
  if (line_) {
    Board::Lock hold(line_->board());
    uart_ = own;
  } else {
    uart_ = own;
  }
}

// Makes a pseudo-terminal pair: the far end works on the master, callers open the slave. If a step
// fails the constructor just returns, and descriptor() answers -EIO as long as held_ is negative.
SerialLine::SerialLine(uint32_t minor) : CharDevice(tty_major, minor, 0660) {
  Bypass bypass;
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[64];
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0)
    return;
  ::fcntl(master_, F_SETFL, O_NONBLOCK);
  slave_ = name;
  // One slave descriptor stays open for the line's lifetime. It keeps the master from seeing a
  // hang-up when the last caller closes, and settings() reads the terminal through it.
  held_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios t{};
  if (held_ >= 0 && ::tcgetattr(held_, &t) == 0) {
    t.c_cflag |= HUPCL | CLOCAL;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ::tcsetattr(held_, TCSANOW, &t);
  }
}

SerialLine::~SerialLine() {
  Bypass bypass;
  if (held_ >= 0) ::close(held_);
  if (master_ >= 0) ::close(master_);
}

// Ties a line to its board and its far end. The far end knows its line before the board gets the
// device, and attached() runs after that, when the line has its board and path. A null `far_end`
// gives a SerialPeer.
std::shared_ptr<SerialLine> SerialLine::install(Board &board, const std::string &path,
                                                std::shared_ptr<LineModel> far_end) {
  auto line = std::make_shared<SerialLine>(minor_of(path));
  line->far_ = far_end ? std::move(far_end) : std::make_shared<SerialPeer>();
  line->far_->line_ = line.get();
  board.add(path, line);
  line->far_->attached();
  // The callbacks below hold the line weakly, so they do not keep it alive and do nothing to it
  // once it is gone.
  std::weak_ptr<SerialLine> weak = line;
  board.watch(line->master_, [weak] {
    if (auto l = weak.lock()) l->take_in();
  });
  std::string name = path.substr(path.rfind('/') + 1);
  board.setting(name + ".", [weak](std::string_view key, std::string_view value) {
    auto l = weak.lock();
    if (!l) return std::string("the line is gone");
    // The far end sees the key without the line's prefix. settings_changed() follows even when the
    // value was refused.
    std::string error = l->far_->setting(key, value);
    l->far_->settings_changed();
    return error;
  });
  board.claim_terminal(line->slave_, [weak](const TerminalFormat *set) {
    TerminalFormat now;
    if (auto l = weak.lock()) {
      // With a format given it is stored first, so the answer is what the line really keeps; a
      // null `set` only asks.
      if (set) l->note_caller_format(set->data_bits, set->parity);
      now.data_bits = l->caller_bits_;
      now.parity = l->caller_parity_;
    }
    return now;
  });
  board.section("serial", [weak](Json &j) {
    if (auto l = weak.lock()) l->write_state(j);
  });
  return line;
}

// Opens the slave anew on each call and returns the descriptor or a negative errno. Flags with
// neither read nor write open it for reading.
int SerialLine::descriptor(uint32_t flags) {
  if (held_ < 0) return -EIO;
  int access = (flags & proto::o_read) && (flags & proto::o_write) ? O_RDWR
               : (flags & proto::o_write)                          ? O_WRONLY
                                                                   : O_RDONLY;
  int fd = ::open(slave_.c_str(), access | O_NOCTTY | O_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

void SerialLine::take_in() {
  Board::Lock hold(board());
  char buf[4096];
  // Reads until nothing is left: the master is non-blocking, so an empty queue ends the loop with
  // an error instead of waiting.
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return;
    std::string_view bytes(buf, size_t(n));
    written_.append(bytes);
    traffic_.push_back({board().time_us(), false, std::string(bytes)});
    // Logged before the far end gets the bytes, so a write stands ahead of the answer it causes.
    board().log(path(), "write", bytes, 0, n);
    if (!far_->uart()) {
      far_->receive(*this, bytes);
      continue;
    }
    // written_ and the traffic keep what the program sent; the far end gets what its own UART
    // makes of it, and is not called when nothing arrives.
    std::string arrived = cross(bytes, caller_format(false), *far_->uart(), false);
    if (!arrived.empty()) far_->receive(*this, arrived);
  }
}

UartFormat SerialLine::caller_format(bool receiving) const {
  termios t = settings();
  // An input speed of B0 means the same as the output speed, so that one is used then. `receiving`
  // is set for bytes on their way to the caller.
  speed_t code = receiving && cfgetispeed(&t) != B0 ? cfgetispeed(&t) : cfgetospeed(&t);
  UartFormat f;
  f.rate = std::max<int64_t>(bits_per_second(code), 0);
  f.data_bits = caller_bits_;
  f.parity = parity_of(t, caller_parity_);
  f.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
  return f;
}

// Passes bytes from one UART format to the other and returns what the receiver reads. A difference
// is logged as "garbled" but still delivered.
std::string SerialLine::cross(std::string_view bytes, const UartFormat &from, const UartFormat &to,
                              bool to_caller) {
  std::vector<UartChar> chars = uart_transfer(bytes, from, to);
  std::string arrived = to_caller ? caller_input(chars, settings()) : uart_data(chars);
  // Intact is what the sender's character size carries.
  std::string carried(bytes);
  // Seven data bits carry C1 as 41, so a lost top bit alone is not reported as garbled.
  for (char &c : carried) c = char(uint8_t(c) & ((1u << from.data_bits) - 1));
  if (arrived != carried)
    board().log(path(), "garbled",
                "sent " + spaced_hex(bytes) + " at " + from.text() + ", " +
                    (to_caller ? "the caller" : "the far end") + " got [" + spaced_hex(arrived) +
                    "] at " + to.text());
  return arrived;
}

void SerialLine::put(std::string_view bytes) {
  Board::Lock hold(board());
  std::string arrived(bytes);
  if (far_->uart() && !bytes.empty())
    arrived = cross(bytes, *far_->uart(), caller_format(true), true);
  // Bytes the UARTs lost entirely are not written, since there is nothing to deliver.
  ssize_t n = arrived.empty() ? 0 : ::write(master_, arrived.data(), arrived.size());
  // What the far end sent; a partial write (the caller's input queue full) loses the rest.
  size_t kept = arrived == bytes ? (n > 0 ? size_t(n) : 0) : bytes.size();
  std::string_view sent = bytes.substr(0, kept);
  answered_.append(sent);
  if (!sent.empty()) traffic_.push_back({board().time_us(), true, std::string(sent)});
  board().log(path(), "answer", sent, 0, n < 0 ? -errno : int64_t(sent.size()));
}

// Without pacing the bytes go out within this call; otherwise they are cut up and left to the
// board's timers. Five bytes with chunk 2, delay 100 ms and gap 10 ms leave as 2, 2 and 1 bytes at
// 100, 110 and 120 ms.
void SerialLine::send(std::string_view bytes, Pacing pacing) {
  Board::Lock hold(board());
  if (pacing.delay == Clock::duration::zero() && pacing.gap == Clock::duration::zero()) {
    put(bytes);
    return;
  }
  std::weak_ptr<SerialLine> weak = std::static_pointer_cast<SerialLine>(shared_from_this());
  // No gap means one piece after the delay. A chunk of 0 counts as 1, or the loop below would not
  // advance.
  size_t step =
      pacing.gap == Clock::duration::zero() ? bytes.size() : std::max<size_t>(pacing.chunk, 1);
  Clock::duration at = pacing.delay;
  for (size_t i = 0; i < bytes.size(); i += step, at += pacing.gap) {
    // Each timer owns a copy of its part, because the caller's view may be gone by the time it
    // fires.
    board().after(at, [weak, part = std::string(bytes.substr(i, step))] {
      if (auto l = weak.lock()) l->put(part);
    });
  }
}

std::string SerialLine::written() {
  Board::Lock hold(board());
  // The master's poll flushes what the slave's writes still have on their way.
  pollfd p{master_, POLLIN, 0};
  // Asks without waiting. Taking the bytes in also runs them through the far end, so answers may
  // be sent before this returns.
  if (::poll(&p, 1, 0) == 1) take_in();
  return written_;
}

std::string SerialLine::answered() const {
  Board::Lock hold(board());
  return answered_;
}

// The terminal's own settings with the caller's character size and parity put back: Linux
// pseudo-terminals force eight bits without parity, so both are kept in this object.
termios SerialLine::settings() const {
  Board::Lock hold(board());
  termios t{};
  ::tcgetattr(held_, &t);
  static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  // The index relies on caller_bits_ being 5 to 8: 7 picks sizes[2], CS7.
  t.c_cflag =
      (t.c_cflag & ~(CSIZE | PARENB)) | sizes[caller_bits_ - 5] | (caller_parity_ ? PARENB : 0);
  return t;
}

void SerialLine::note_caller_format(int data_bits, bool parity) {
  Board::Lock hold(board());
  // Clamped because settings() uses it as a table index and cross() as a shift.
  caller_bits_ = std::clamp(data_bits, 5, 8);
  caller_parity_ = parity;
}

// Counts the open descriptors of a process that lead to this line's slave, by reading its links
// under /proc. A process whose directory cannot be opened counts as 0.
int SerialLine::descriptors(int pid) const {
  Board::Lock hold(board());
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR *d = ::opendir(dir.c_str());
  if (!d) return 0;
  int count = 0;
  while (dirent *e = ::readdir(d)) {
    char target[256];
    std::string link = dir + "/" + e->d_name;
    // readlink() adds no terminator, so one byte is left free for it. The "." and ".." entries are
    // not links and drop out on the error.
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    // The line's own held_ is no caller's descriptor, so it is left out when the process asked
    // about is this one.
    bool own = pid == ::getpid() && std::atoi(e->d_name) == held_;
    if (slave_ == target && !own) ++count;
  }
  ::closedir(d);
  return count;
}

Json SerialLine::settings_json() const {
  termios t = settings();
  // The numbers come from the output side, as does the "line" text; a different input speed does
  // not show here.
  return {{"speed", bits_per_second(cfgetospeed(&t))},
          {"data_bits", (t.c_cflag & CSIZE) == CS8   ? 8
                        : (t.c_cflag & CSIZE) == CS7 ? 7
                        : (t.c_cflag & CSIZE) == CS6 ? 6
                                                     : 5},
          {"parity", (t.c_cflag & PARENB) != 0},
          {"two_stop_bits", (t.c_cflag & CSTOPB) != 0},
          {"line", caller_format(false).text()},
          {"canonical", (t.c_lflag & ICANON) != 0},
          {"echo", (t.c_lflag & ECHO) != 0},
          {"output_processing", (t.c_oflag & OPOST) != 0},
          {"vmin", int(t.c_cc[VMIN])},
          {"vtime", int(t.c_cc[VTIME])}};
}

void SerialLine::write_state(Json &j) const {
  Json &line = j[path()] = {{"written", hex(written_)}, {"answered", hex(answered_)}};
  line["settings"] = settings_json();
  Json &traffic = line["traffic"] = Json::array();
  // Both directions share one list in the order they were recorded, which the separate written and
  // answered texts cannot show.
  for (const Piece &p : traffic_)
    traffic.push_back({{"time_us", p.time_us},
                       {"from", p.from_peer ? "peer" : "program"},
                       {"data", hex(p.bytes)}});
  Json &far = line["far_end"] = Json::object();
  far_->state(far);
  // Set after the far end's own state, so it replaces a "line" entry the model may have written.
  far["line"] = far_->uart() ? far_->uart()->text() : "caller";
}

}  // namespace boardsim
