// SPDX-License-Identifier: MIT
#include <devapi.h>
#include <qzlib.h>

#include "board_api.h"

// Links three functions by address; returns 0 when kavri_open_dido is bound.
NEEDS((any_function)kavri_open_dido, (any_function)kavri_watchdog_keep_alive,
      (any_function)QZ_SetRun)
