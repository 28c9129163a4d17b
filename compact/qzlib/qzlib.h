// SPDX-License-Identifier: MIT
/**
 * @file
 * qzlib internals that the library exports beside the common device API (devapi.h): the GPIO
 * line records, the watchdog record and the operations on one line. Applications need only
 * devapi.h; these are for inspection and board bring-up. Messages go to standard output.
 *
 * All records are process-wide and unlocked: use them from the one thread that calls the API.
 */
#ifndef QZLIB_H
#define QZLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** One sysfs GPIO line. Closed: init_flag 0 and fd_dev -1. Open: exported, direction written,
 * value file held in fd_dev. */
typedef struct __io_ctl {
  int32_t num;       /**< GPIO number in the sysfs numbering. */
  int32_t mode;      /**< Above 0: output ("out"); 0 or below: input ("in"). */
  int32_t fd_dev;    /**< Descriptor of the line's value file, -1 when none. */
  int32_t init_flag; /**< 1 while the line is open, 0 otherwise. */
  int32_t value;     /**< Last level written to an output (0 or 1), -1 when unknown. */
} io_ctl_t;

/** The watchdog: once armed, fd_dev stays open until the process ends. */
typedef struct __dog_ctl {
  int32_t fd_dev;    /**< Watchdog descriptor, -1 when none. */
  int32_t init_flag; /**< 1 once armed. */
} dog_ctl_t;

extern io_ctl_t g_Run_t;  /**< GPIO 140, run line. */
extern io_ctl_t g_Sys_t;  /**< GPIO 141, system lamp, lit by a low line. */
extern io_ctl_t g_Di1_t;  /**< GPIO 132, input channel 0. */
extern io_ctl_t g_Di2_t;  /**< GPIO 133, input channel 1. */
extern io_ctl_t g_Di3_t;  /**< GPIO 134, input channel 2. */
extern io_ctl_t g_Di4_t;  /**< GPIO 135, input channel 3. */
extern io_ctl_t g_Do1_t;  /**< GPIO 203, output channel 0. */
extern io_ctl_t g_Do2_t;  /**< GPIO 202, output channel 1. */
extern io_ctl_t g_Do3_t;  /**< GPIO 201, output channel 2. */
extern io_ctl_t g_Do4_t;  /**< GPIO 200, output channel 3. */
extern dog_ctl_t g_Dog_t; /**< The watchdog record. */

/** 0 until all_init has filled in the line table, then 1. Every API call except QZ_OpenDevice,
 * QZ_SetDo, QZ_CloseDevice and kavri_close_dido runs all_init first while it is 0. */
extern int all_init_flag;

/**
 * Resets a record to a closed line with the given number and mode (value -1). Drops, without
 * closing, any descriptor the record held.
 *
 * @param self  The record.
 * @param num   GPIO number.
 * @param mode  Above 0 output, else input.
 */
void param_init(io_ctl_t *self, int num, int mode);

/**
 * Fills in the ten line records with their numbers and modes and resets the watchdog record;
 * sets all_init_flag. Meant to run once: records it resets drop their descriptors unclosed.
 *
 * @return 0.
 */
int all_init(void);

/**
 * Exports the line (a line exported already is simply opened), writes its direction and opens
 * its value file, which the record then holds.
 *
 * @param self  The record.
 * @return The value descriptor; -1 after "open export error:N", "open direction error:N",
 *         "write direction error:N" or "open value_dev error:N" (N the GPIO number).
 */
int dev_init(io_ctl_t *self);

/**
 * Opens the line unless it is open already.
 *
 * @param self  The record.
 * @return 0, or -1 after "init gpio fail:N".
 */
int check_init_flag(io_ctl_t *self);

/**
 * Reads the line's level. A failed read prints "read gpio fail:" and closes the line, so that
 * the next use reopens it.
 *
 * @param self  The record.
 * @return 0 or 1; -1 when the line is closed, the read fails or the text is not a level.
 */
int read_gpio_value(io_ctl_t *self);

/**
 * Drives the line and records the level in value. A failed write prints "write gpio fail:",
 * closes the line and sets value to -1.
 *
 * @param self  The record.
 * @param data  Above 0 drives 1, anything else 0.
 * @return 0, or -1 (also when the line is closed).
 */
int write_gpio_value(io_ctl_t *self, int data);

#ifdef __cplusplus
}
#endif

#endif
