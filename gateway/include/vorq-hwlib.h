// SPDX-License-Identifier: MIT
/*
 * vorq-hwlib: the gateway board's hardware library. This header brings in the whole call
 * surface: board information (below), digital I/O with edge notification (kelvar-dio.h), user
 * LEDs (kelvar-led.h), IRIG-B time synchronisation (kelvar-irigb.h) and the hardware watchdog
 * (kelvar-watchdog.h).
 *
 * Nothing runs when the library is loaded; each part is set up by its own open or init call.
 */
#ifndef VORQ_HWLIB_H
#define VORQ_HWLIB_H

#include "kelvar-dio.h"
#include "kelvar-irigb.h"
#include "kelvar-led.h"
#include "kelvar-watchdog.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Reads the carrier board's type and version from the device tree. Only a text still empty is
 * read, so a later call retries what failed before. Returns 0, or the failure of the first
 * attribute that could not be read: -1 (missing, unreadable or failed read) or a negated errno
 * (open failed). Call it once at start, before other threads query the texts.
 */
int vorq_hwlib_init(void);

/* The library's version text, "1.0.1". */
const char *vorq_hwlib_version(void);

/*
 * The carrier board's type and version texts (at most 31 bytes each), empty until
 * vorq_hwlib_init has read them. The texts belong to the library and live as long as the
 * process.
 */
const char *get_board_type(void);
const char *get_board_version(void);

#ifdef __cplusplus
}
#endif

#endif
