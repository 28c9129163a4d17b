// SPDX-License-Identifier: MIT
// The texts the digital I/O driver shows: a device line of one '0' or '1' per channel, the
// trigger status beside it, and the word of a trigger mode.
#ifndef GATEWAY_DIO_TEXT_H
#define GATEWAY_DIO_TEXT_H

#include <cstddef>

namespace vorq {

// The channels of a device line of size bytes: its '0' and '1' characters, NUL and newline
// bytes skipped. -1 when any other byte is in it.
int dio_count_channels(const char *line, std::size_t size);

// The level of channel i (0 or 1) when its trigger fired ('1' in the status) and its line
// character is a level; -1 otherwise.
int dio_triggered_level(const char *line, const char *status, int i);

// The trigger mode (0 none, 1 rising, 2 falling, 3 both) whose word starts the NUL-padded text
// of size bytes; -1 for none.
int dio_trigger_mode(const char *text, std::size_t size);

// The word of a trigger mode 0 to 3; null for any other.
const char *dio_trigger_word(int mode);

}  // namespace vorq

#endif
