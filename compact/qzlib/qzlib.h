// SPDX-License-Identifier: MIT
/*
 * qzlib internals that the library exports beside the common device API (devapi.h): the GPIO
 * line records, the watchdog record and the operations on one line. Applications need only
 * devapi.h; these are for inspection and board bring-up.
 *
 * All records are process-wide and unlocked: use them from the one thread that calls the API.
 */
#ifndef QZLIB_H
#define QZLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One sysfs GPIO line. Closed: init_flag 0 and fd_dev -1. Open: exported, direction written,
 * value file held in fd_dev. */
typedef struct __io_ctl {
  int32_t num;       /* GPIO number in the sysfs numbering */
  int32_t mode;      /* above 0: output ("out"); 0 or below: input ("in") */
  int32_t fd_dev;    /* descriptor of the line's value file, -1 when none */
  int32_t init_flag; /* 1 while the line is open, 0 otherwise */
  int32_t value;     /* last level written to an output (0 or 1), -1 when unknown */
} io_ctl_t;

/* The watchdog: once armed, fd_dev stays open until the process ends. */
typedef struct __dog_ctl {
  int32_t fd_dev;    /* watchdog descriptor, -1 when none */
  int32_t init_flag; /* 1 once armed */
} dog_ctl_t;

extern io_ctl_t g_Run_t; /* GPIO 140, run line */
extern io_ctl_t g_Sys_t; /* GPIO 141, system lamp, lit by a low line */
extern io_ctl_t g_Di1_t; /* GPIO 132, input channel 0 */
extern io_ctl_t g_Di2_t; /* GPIO 133, input channel 1 */
extern io_ctl_t g_Di3_t; /* GPIO 134, input channel 2 */
extern io_ctl_t g_Di4_t; /* GPIO 135, input channel 3 */
extern io_ctl_t g_Do1_t; /* GPIO 203, output channel 0 */
extern io_ctl_t g_Do2_t; /* GPIO 202, output channel 1 */
extern io_ctl_t g_Do3_t; /* GPIO 201, output channel 2 */
extern io_ctl_t g_Do4_t; /* GPIO 200, output channel 3 */
extern dog_ctl_t g_Dog_t;

/* 0 until all_init has filled in the line table, then 1. */
extern int all_init_flag;

/* Resets a record to a closed line with the given number and mode. Drops, without closing,
 * any descriptor the record held. */
void param_init(io_ctl_t *self, int num, int mode);

/* Fills in the ten line records and the watchdog record; returns 0. Meant to run once. */
int all_init(void);

/* Exports the line, writes its direction and opens its value file; the value descriptor, or
 * -1 with a message on standard output. */
int dev_init(io_ctl_t *self);

/* Opens the line unless it is open already; 0, or -1. */
int check_init_flag(io_ctl_t *self);

/* The line's level, 0 or 1; -1 when the line is closed or the text is not a level. A failed
 * read closes the line, so the next use reopens it. */
int read_gpio_value(io_ctl_t *self);

/* Drives the line to 1 when data is above 0, else 0; 0, or -1. A failed write closes the line. */
int write_gpio_value(io_ctl_t *self, int data);

#ifdef __cplusplus
}
#endif

#endif
