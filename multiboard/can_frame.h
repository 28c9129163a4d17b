// SPDX-License-Identifier: MIT
// CAN frame layout and the receive monitor's line: the parts of the CAN access that touch
// no socket.
#ifndef MORVEK_CAN_FRAME_H
#define MORVEK_CAN_FRAME_H

#include <array>
#include <cstdint>

#include <linux/can.h>

namespace morvek {

static_assert(sizeof(can_frame) == 16, "classic SocketCAN frame");

// The kernel's interface request record holds the name with its terminating zero.
constexpr std::size_t can_name_max = 15;

// True for a name that fits; otherwise reports on standard error and returns false.
bool can_name_fits(const char *name);

// The frame for an identifier word (kept as given, flags included) and 0 to 8 data bytes,
// everything else zero. False, with a report on standard error, for another length or for
// missing data.
bool build_can_frame(uint32_t id, int32_t length, const uint8_t *data, can_frame &frame);

// "Received data: " and every data byte as "%02x " (as many as the frame's length, at most 8),
// then a line feed, zero-terminated.
using ReceivedLine = std::array<char, 48>;
ReceivedLine received_line(const can_frame &frame);

}  // namespace morvek

#endif
