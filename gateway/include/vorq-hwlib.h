// SPDX-License-Identifier: MIT
/**
 * @file
 * vorq-hwlib: the gateway board's hardware library. This header brings in the whole call
 * surface: board information (below), digital I/O with edge notification (kelvar-dio.h), user
 * LEDs (kelvar-led.h), IRIG-B time synchronisation (kelvar-irigb.h) and the hardware watchdog
 * (kelvar-watchdog.h). The manual page is vorq-hwlib(3).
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

/**
 * Reads the carrier board's type and version from the device tree
 * ("/sys/firmware/devicetree/base/hw_info/carrier_board_type" and "carrier_board_version").
 * Only a text still empty is read, so a later call retries what failed before. Nothing is
 * printed. Call it once at start, before other threads query the texts.
 *
 * @return 0, or the failure of the first attribute that could not be read (the version is not
 *         tried after a failed type): -1 (missing, unreadable or failed read) or a negated
 *         errno (open failed).
 */
int vorq_hwlib_init(void);

/**
 * The library's version text.
 *
 * @return "1.0.1".
 */
const char *vorq_hwlib_version(void);

/**
 * The carrier board's type text (at most 31 bytes), empty until vorq_hwlib_init has read it.
 *
 * @return The text; it belongs to the library and lives as long as the process.
 */
const char *get_board_type(void);

/**
 * The carrier board's version text (at most 31 bytes), empty until vorq_hwlib_init has read it.
 *
 * @return The text; it belongs to the library and lives as long as the process.
 */
const char *get_board_version(void);

#ifdef __cplusplus
}
#endif

#endif
