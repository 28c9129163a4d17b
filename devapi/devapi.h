// SPDX-License-Identifier: MIT
/*
 * Common device API: digital outputs and inputs, the run line, the system lamp and the hardware
 * watchdog, with one call surface on every board. An application links exactly one build:
 * qzlib, libqz_arm (character-device or ioctl build) or the ombrel unit inside libmorvek.
 *
 * Results: 0 (or a non-negative value or handle) is success, -1 is failure. Channels count from
 * 0. The API is called from one application thread; nothing here locks.
 *
 * The contract functions are provided by every build unless marked otherwise. Functions that
 * only some builds define are marked with the builds that provide them; calling one that the
 * linked build lacks is a link error.
 */
#ifndef DEVAPI_H
#define DEVAPI_H

#ifdef __cplusplus
extern "C" {
#endif

/* Digital I/O. The handle comes from kavri_open_dido and goes back to its family. */
int kavri_open_dido(void);
int kavri_set_do(int handle, int channel, int value);
int kavri_get_di(int handle, int channel);
int kavri_close_dido(int handle);

/* System lamp. */
int kavri_sys_led_on(void);
int kavri_sys_led_off(void);

/* Hardware watchdog: arm once, then feed well inside the timeout. */
int kavri_watchdog_init(void);
int kavri_watchdog_keep_alive(void);

/* Device handle family: run line and outputs. Not provided by the ombrel unit except the run
 * line functions. */
int QZ_OpenDevice(void);
int QZ_SetDo(int handle, int channel, int value);
int QZ_GetRun(int handle, int *run);
int QZ_SetRun(int handle, int run);
int QZ_CloseDevice(int handle);

/* ombrel unit: board detection and driver set-up; the first call of all. */
int kavri_init(void);

/* ombrel unit: the buffer, warning and time lamps. */
int kavri_buff_led_on(void);
int kavri_buff_led_off(void);
int kavri_warn_led_on(void);
int kavri_warn_led_off(void);
int kavri_time_led_on(void);
int kavri_time_led_off(void);

/* Character-device build: stops the watchdog and closes it. */
int kavri_watchdog_close(int handle);

/* Character-device build: the function (alarm) lamp line and the run lamp line. */
int QZ_OpenFuncLed(void);
int QZ_OpenRunLed(void);
int QZ_CloseFuncLed(int handle);
int QZ_CloseRunLed(int handle);
int QZ_GetAlarm(int handle, int *state);
int QZ_SetAlarm(int handle, int state);
int QZ_GetFuncLed(int handle, int *state);
int QZ_SetFuncLed(int handle, int state);
int QZ_GetRunLed(int handle, int *state);
int QZ_SetRunLed(int handle, int state);

/* ioctl build: one bit of the driver's input word. */
int QZ_GetDi(int handle, int channel);

#ifdef __cplusplus
}
#endif

#endif
