// SPDX-License-Identifier: MIT
// The raw line set-up that every serial line of the library gets, and the text send and receive
// loops that the drivers' application ports share.
#ifndef MORVEK_SERIAL_LINE_H
#define MORVEK_SERIAL_LINE_H

#include <cstdint>
#include <optional>

#include <termios.h>

namespace morvek {

enum class ReadMode {
  blocking,  // VMIN 1, VTIME 0: a read waits for its first byte without limit
  timed,     // VMIN 0, VTIME 1: a read returns 0 after 0.1 s without a byte
};

// The termios code of a rate index (the library-wide speed); none outside 0 to 4.
std::optional<speed_t> speed_of_index(int32_t index);

// Raw 8N1 set-up at the given rate (none leaves the rate field zero), pending input discarded,
// applied at once. The result of tcsetattr; drivers that do not report it ignore it.
int apply_raw_line(int fd, std::optional<speed_t> rate, ReadMode mode);

// Opens read-write without becoming the controlling terminal and applies the raw set-up; the
// descriptor, or -1 when the open fails or the path is null (EINVAL, nothing opened).
int open_raw_line(const char *path, std::optional<speed_t> rate, ReadMode mode);

// A speed code as the open functions take it (the value cfsetispeed takes).
inline speed_t speed_code(int32_t code) { return static_cast<speed_t>(code); }

// One write of the text up to its terminating zero, result ignored: 0, or -1 for a null text.
int32_t send_text(int fd, const char *text);

// Reads until length - 1 bytes are stored or a read returns 0 or less (0.1 s of silence on a
// timed line), then zero-terminates: 0, or -1 without touching anything when there is no room
// for the terminating zero (length below 1) or no buffer.
int32_t receive_text(int fd, char *buffer, int32_t length);

}  // namespace morvek

#endif
