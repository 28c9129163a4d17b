// SPDX-License-Identifier: MIT
#include <devapi.h>
#include <morvek.h>

#include "board_api.h"

// Takes the addresses of three library functions and prints their count.
NEEDS((any_function)morvekInit, (any_function)morvekGpioOutSet, (any_function)kavri_set_do)
