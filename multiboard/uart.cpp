// SPDX-License-Identifier: MIT
// Serial layer: the raw line set-up, the uart unit of the mirt and tollen controller lines, and
// the text loops of the application ports.
#include "morvek_uart.h"
#include "serial_line.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

extern "C" {
int32_t speed = 2;
}

namespace morvek {

std::optional<speed_t> speed_of_index(int32_t index) {
  switch (index) {
    case 0: return B38400;
    case 1: return B57600;
    case 2: return B115200;
    case 3: return B230400;
    case 4: return B9600;
    default: return std::nullopt;
  }
}

int apply_raw_line(int fd, std::optional<speed_t> rate, ReadMode mode) {
  // All-zero modes: no input translation, no output processing, no echo, no signals,
  // non-canonical; every control character 0.
  termios tio{};
  tio.c_cflag = CREAD | CLOCAL | CS8;
  if (rate) {
    // Skipped without a rate: cfsetispeed(B0) would also set a flag in the input modes.
    cfsetispeed(&tio, *rate);
    cfsetospeed(&tio, *rate);
  }
  tio.c_cc[VMIN] = mode == ReadMode::blocking ? 1 : 0;
  tio.c_cc[VTIME] = mode == ReadMode::blocking ? 0 : 1;
  tcflush(fd, TCIFLUSH);
  return tcsetattr(fd, TCSANOW, &tio);
}

int open_raw_line(const char *path, std::optional<speed_t> rate, ReadMode mode) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const int fd = open(path, O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  apply_raw_line(fd, rate, mode);
  return fd;
}

int32_t send_text(int fd, const char *text) {
  if (text == nullptr) {
    errno = EINVAL;
    return -1;
  }
  [[maybe_unused]] const ssize_t written = write(fd, text, std::strlen(text));
  return 0;
}

int32_t receive_text(int fd, char *buffer, int32_t length) {
  if (buffer == nullptr || length < 1) {
    errno = EINVAL;
    return -1;
  }
  int32_t total = 0;
  while (total < length - 1) {
    const ssize_t got = read(fd, buffer + total, static_cast<size_t>(length - 1 - total));
    if (got <= 0) break;
    total += static_cast<int32_t>(got);
  }
  buffer[total] = '\0';
  return 0;
}

}  // namespace morvek

namespace {

// Waits up to one second for the line to become readable; false on a time-out or a failed
// wait. select cannot watch a descriptor beyond its set: such a one fails as a refused wait.
bool byte_within_a_second(int fd) {
  if (fd < 0 || fd >= FD_SETSIZE) {
    errno = EBADF;
    return false;
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  timeval timeout{1, 0};
  return select(fd + 1, &readable, nullptr, nullptr, &timeout) > 0;
}

}  // namespace

using namespace morvek;

extern "C" {

void SetOpt(int32_t fd) { apply_raw_line(fd, speed_of_index(speed), ReadMode::blocking); }

int32_t OpenUart(const char *path) {
  return open_raw_line(path, speed_of_index(speed), ReadMode::blocking);
}

int32_t UartSend(int32_t fd, const uint8_t *bytes, uint64_t count) {
  // The result is a 32-bit count, so one call writes at most INT32_MAX bytes.
  const uint64_t n = count < INT32_MAX ? count : INT32_MAX;
  return static_cast<int32_t>(write(fd, bytes, static_cast<size_t>(n)));
}

int32_t UartRead(int32_t fd, uint8_t *buffer, uint64_t count) {
  uint64_t received = 0;
  for (; count != 0; --count) {
    if (!byte_within_a_second(fd)) return 1;
    const ssize_t got = read(fd, buffer + received, 1);
    if (got < 0) return 1;
    received += static_cast<uint64_t>(got);
  }
  return 0;
}

int32_t corvela_UartRead(int32_t fd, uint8_t *buffer, uint64_t count) {
  // Bounded as UartRead is, although its line waits for every byte: a reply that stops short
  // ends the call with the bytes stored so far, which the caller counts as a bad reply.
  int32_t received = 0;
  for (; count != 0 && received < INT32_MAX; --count) {
    if (!byte_within_a_second(fd)) break;
    const ssize_t got = read(fd, buffer + received, 1);
    if (got > 0) received += static_cast<int32_t>(got);
  }
  return received;
}

void UartClose(int32_t fd) { close(fd); }

}  // extern "C"
