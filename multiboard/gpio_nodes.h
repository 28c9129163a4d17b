// SPDX-License-Identifier: MIT
// The eight I/O lines that the tollen and brask boards' kernels expose as device nodes
// ("/dev/GPIOn_Set" for the direction, "/dev/GPIOn_Value" for the level), reached through the
// line functions' shell commands: the DO write, DO read-back and DI read both boards share.
#ifndef MORVEK_GPIO_NODES_H
#define MORVEK_GPIO_NODES_H

#include <cstdint>

namespace morvek::nodes {

// DO channel n is line n; DI channel c is line c + 1. In the all-channel forms (channel 255)
// bit n - 1 stands for line n, lines 1 to 8.

// Value 1 drives the line high and checks that it reads back "1", value 0 drives it low and
// checks "0"; channel 255 drives lines 1 to 8 in order and stops at the first failed check.
// 1 done and checked, 0 a check failed; 1 for any other value, with nothing run.
int32_t drive(uint8_t channel, int value);

// Whether each line reads "1" (bit set) or not, its direction left as it is: 1, or 0 for a null
// result.
int32_t read_outputs(uint8_t channel, uint32_t *result);

// The same for inputs, each line made an input first.
int32_t read_inputs(uint8_t channel, uint32_t *result);

}  // namespace morvek::nodes

#endif
