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

// The major and minor of the first 8250 UART, as "/dev/ttyS0" has them.
constexpr uint32_t tty_major = 4, ttys_minor = 64;

int64_t bits_per_second(speed_t code) {
  static constexpr struct {
    speed_t code;
    int64_t rate;
  } rates[] = {{B0, 0},           {B1200, 1200},     {B2400, 2400},     {B4800, 4800},
               {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
               {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
  for (const auto &r : rates)
    if (r.code == code) return r.rate;
  return -1;
}

}  // namespace

std::string LineModel::setting(std::string_view key, std::string_view) {
  return "no setting \"" + std::string(key) + "\" for this line's far end";
}

SerialLine::SerialLine() : CharDevice(tty_major, ttys_minor, 0660) {
  Bypass bypass;
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[64];
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0)
    return;
  ::fcntl(master_, F_SETFL, O_NONBLOCK);
  slave_ = name;
  held_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

SerialLine::~SerialLine() {
  Bypass bypass;
  if (held_ >= 0) ::close(held_);
  if (master_ >= 0) ::close(master_);
}

std::shared_ptr<SerialLine> SerialLine::install(Board &board, const std::string &path,
                                                std::shared_ptr<LineModel> far_end) {
  auto line = std::make_shared<SerialLine>();
  line->far_ = far_end ? std::move(far_end) : std::make_shared<SerialPeer>();
  line->far_->line_ = line.get();
  board.add(path, line);
  line->far_->attached();
  std::weak_ptr<SerialLine> weak = line;
  board.watch(line->master_, [weak] {
    if (auto l = weak.lock()) l->take_in();
  });
  std::string name = path.substr(path.rfind('/') + 1);
  board.setting(name + ".", [weak](std::string_view key, std::string_view value) {
    auto l = weak.lock();
    if (!l) return std::string("the line is gone");
    std::string error = l->far_->setting(key, value);
    l->far_->settings_changed();
    return error;
  });
  board.section("serial", [weak](Json &j) {
    if (auto l = weak.lock()) l->write_state(j);
  });
  return line;
}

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
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return;
    std::string_view bytes(buf, size_t(n));
    written_.append(bytes);
    board().log(path(), "write", bytes, 0, n);
    far_->receive(*this, bytes);
  }
}

void SerialLine::put(std::string_view bytes) {
  Board::Lock hold(board());
  ssize_t n = bytes.empty() ? 0 : ::write(master_, bytes.data(), bytes.size());
  std::string_view sent = bytes.substr(0, n > 0 ? size_t(n) : 0);
  answered_.append(sent);
  board().log(path(), "answer", sent, 0, n < 0 ? -errno : n);
}

void SerialLine::send(std::string_view bytes, Pacing pacing) {
  Board::Lock hold(board());
  if (pacing.delay == Clock::duration::zero() && pacing.gap == Clock::duration::zero()) {
    put(bytes);
    return;
  }
  std::weak_ptr<SerialLine> weak = std::static_pointer_cast<SerialLine>(shared_from_this());
  size_t step =
      pacing.gap == Clock::duration::zero() ? bytes.size() : std::max<size_t>(pacing.chunk, 1);
  Clock::duration at = pacing.delay;
  for (size_t i = 0; i < bytes.size(); i += step, at += pacing.gap) {
    board().after(at, [weak, part = std::string(bytes.substr(i, step))] {
      if (auto l = weak.lock()) l->put(part);
    });
  }
}

std::string SerialLine::written() {
  Board::Lock hold(board());
  // The master's poll flushes what the slave's writes still have on their way.
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, 0) == 1) take_in();
  return written_;
}

std::string SerialLine::answered() const {
  Board::Lock hold(board());
  return answered_;
}

termios SerialLine::settings() const {
  Board::Lock hold(board());
  termios t{};
  ::tcgetattr(held_, &t);
  return t;
}

int SerialLine::descriptors(int pid) const {
  Board::Lock hold(board());
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR *d = ::opendir(dir.c_str());
  if (!d) return 0;
  int count = 0;
  while (dirent *e = ::readdir(d)) {
    char target[256];
    std::string link = dir + "/" + e->d_name;
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    bool own = pid == ::getpid() && std::atoi(e->d_name) == held_;
    if (slave_ == target && !own) ++count;
  }
  ::closedir(d);
  return count;
}

void SerialLine::write_state(Json &j) const {
  termios t = settings();
  Json &line = j[path()] = {{"written", hex(written_)}, {"answered", hex(answered_)}};
  line["settings"] = {{"speed", bits_per_second(cfgetospeed(&t))},
                      {"data_bits", (t.c_cflag & CSIZE) == CS8   ? 8
                                    : (t.c_cflag & CSIZE) == CS7 ? 7
                                                                 : 6},
                      {"parity", (t.c_cflag & PARENB) != 0},
                      {"two_stop_bits", (t.c_cflag & CSTOPB) != 0},
                      {"canonical", (t.c_lflag & ICANON) != 0},
                      {"echo", (t.c_lflag & ECHO) != 0},
                      {"output_processing", (t.c_oflag & OPOST) != 0},
                      {"vmin", int(t.c_cc[VMIN])},
                      {"vtime", int(t.c_cc[VTIME])}};
  far_->state(line["far_end"] = Json::object());
}

}  // namespace boardsim
