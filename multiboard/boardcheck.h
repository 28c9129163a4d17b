// SPDX-License-Identifier: MIT
// Board detection from the host name.
#ifndef MORVEK_BOARDCHECK_H
#define MORVEK_BOARDCHECK_H

#include <cstdint>

namespace morvek {

// The board kind a host name selects: whole, case-sensitive names; BOARD_NONE for any other.
int32_t board_of_hostname(const char *name);

}  // namespace morvek

#endif
