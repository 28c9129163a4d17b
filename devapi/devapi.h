// SPDX-License-Identifier: MIT
/**
 * @file
 * Common device API: digital outputs and inputs, the run line, the system lamp and the hardware
 * watchdog, with one call surface on every board. An application links exactly one build:
 * qzlib, libqz_arm (character-device or ioctl build) or the ombrel unit inside libmorvek; the
 * manual pages qzlib(3), libqz_arm(3) and libmorvek(3) tell each build in full.
 *
 * Results: 0 (or a non-negative value or handle) is success, -1 is failure; no call sets errno
 * for the caller. Channels count from 0. The API is called from one application thread: nothing
 * here locks. The character-device build refreshes its input snapshot from a SIGIO handler, the
 * ioctl build feeds its watchdog from a thread of its own.
 *
 * The handle: ignored by qzlib and the ombrel unit (their open calls return 0); 0 on the
 * character-device build, which fails every call given another handle; the descriptor of
 * "/dev/qzio" on the ioctl build, owned by the caller until its close call.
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

/**
 * Prepares the digital input and output lines.
 *
 * qzlib: exports and opens the four input lines (GPIO 132 to 135), then the four output lines
 * (203 to 200); the first failure ends the call. Character-device build: opens "/dev/dido_test",
 * arms SIGIO, configures the eight inputs and reads the first snapshot. ioctl build: opens
 * "/dev/qzio". ombrel: opens, exporting first where needed, the value files of outputs 144, 5,
 * 138, 81 and inputs 98 to 101 and keeps them open, so that the lines stay exported (messages
 * on standard error).
 *
 * @return The handle: 0 (qzlib, character-device build, ombrel) or the descriptor (ioctl
 *         build); -1 on failure.
 */
int kavri_open_dido(void);

/**
 * Switches a digital output.
 *
 * qzlib: a value above 0 writes 1, anything else 0. Character-device build: value exactly 0 or
 * 1, else -1 and nothing sent. ioctl build: read-modify-write of bit channel of the output word;
 * value exactly 0 or 1. ombrel: channel and value taken modulo 256 and written unchanged;
 * channel 255 sets all four outputs from the mask value.
 *
 * @param handle   From kavri_open_dido.
 * @param channel  0 to 3 (ioctl build: 0 to 31).
 * @param value    1 on, 0 off.
 * @return 0, or -1 for a channel out of range (nothing touched) or a failed write.
 */
int kavri_set_do(int handle, int channel, int value);

/**
 * Reads a digital input.
 *
 * qzlib and the character-device build read inverted (a line level of 0 gives 1); the
 * character-device build answers from the snapshot that SIGIO refreshes. The ioctl build gives
 * the input word's bit, the ombrel unit the line level as read, neither inverted; ombrel
 * channel 255 gives all four inputs as a mask.
 *
 * @param handle   From kavri_open_dido.
 * @param channel  0 to 3 (character-device build 0 to 7, ioctl build 0 to 31).
 * @return 0 or 1; -1 for a channel out of range or a failed read.
 */
int kavri_get_di(int handle, int channel);

/**
 * Releases what kavri_open_dido opened: the lines' value files (qzlib, ombrel), the device
 * (character-device and ioctl builds). qzlib leaves the run and lamp lines open and unexports
 * nothing; its lines reopen on their next use.
 *
 * @param handle  From kavri_open_dido.
 * @return 0; -1 for a handle other than 0 (character-device build) or a failed close (ioctl
 *         build).
 */
int kavri_close_dido(int handle);

/**
 * Lights the system lamp.
 *
 * qzlib: GPIO 141 driven low. Character-device build: the function lamp, GPIO 103, set to 1
 * (active-low); it fails until QZ_OpenDevice has exported the line. ioctl build: run state 1
 * on a descriptor of its own. ombrel: lamp 3, GPIO 148, written 0.
 *
 * @return 0, or -1.
 */
int kavri_sys_led_on(void);

/**
 * Darkens the system lamp: the opposite of kavri_sys_led_on on the same line.
 *
 * @return 0, or -1.
 */
int kavri_sys_led_off(void);

/**
 * Arms the hardware watchdog; call it once, then kavri_watchdog_keep_alive well inside the
 * timeout.
 *
 * qzlib: "/dev/watchdog" with 60 s (WDIOC_SETTIMEOUT), kept open for the rest of the process.
 * Character-device build: "/dev/watchdog" stopped, set to 8 s and started with the board
 * driver's requests. ioctl build: starts the keep-alive thread, waits 3 s and enables the
 * watchdog of "/dev/qzio". ombrel: "/dev/watchdog" with 10 s, kept open.
 *
 * @return A positive value: the timeout in effect (qzlib, 60 unless the driver rounds it), 8
 *         (character-device build), 5, the seconds allowed between keep-alives (ioctl build),
 *         11 (ombrel); -1 on failure, with a message on qzlib and the ombrel unit.
 */
int kavri_watchdog_init(void);

/**
 * Feeds the watchdog: a one-byte write (qzlib, ombrel), the board driver's feed request
 * (character-device build); the ioctl build resets the counter of its keep-alive thread, which
 * stops feeding for good after 5 s without a call.
 *
 * @return 0; -1 before kavri_watchdog_init succeeded (ioctl build: while no keep-alive thread
 *         runs) or when the feed fails.
 */
int kavri_watchdog_keep_alive(void);

/**
 * Opens the device handle family (not on the ombrel unit).
 *
 * qzlib: does nothing. Character-device build: prepares both lamp lines (GPIO 103 and 83) with
 * shell commands. ioctl build: opens "/dev/qzio".
 *
 * @return 0 (qzlib, character-device build) or the descriptor (ioctl build); -1 on failure.
 */
int QZ_OpenDevice(void);

/**
 * Switches a digital output through the device handle (not on the ombrel unit).
 *
 * qzlib: does nothing and returns 0. Character-device build and ioctl build: kavri_set_do.
 *
 * @param handle   From QZ_OpenDevice.
 * @param channel  As kavri_set_do.
 * @param value    1 on, 0 off.
 * @return 0, or -1.
 */
int QZ_SetDo(int handle, int channel, int value);

/**
 * Reads the run state.
 *
 * qzlib: the state last written successfully by QZ_SetRun (the line is not read back; -1
 * before the first). Character-device build: the run lamp line, GPIO 83. ioctl build: the
 * driver's QZIO_GET_RUN request. ombrel: GPIO 148, the system lamp's line (message on
 * standard error when it cannot be read).
 *
 * @param handle  From QZ_OpenDevice (ignored by qzlib and the ombrel unit).
 * @param run     Receives 0 or 1; untouched on failure.
 * @return 0, or -1 (also for a null run).
 */
int QZ_GetRun(int handle, int *run);

/**
 * Sets the run state.
 *
 * qzlib: GPIO 140, any value above 0 writes 1. Character-device build: GPIO 83, 0 or 1 only.
 * ioctl build: QZIO_SET_RUN. ombrel: run 0 lights the system lamp, run 1 darkens it, any other
 * value fails.
 *
 * @param handle  From QZ_OpenDevice (ignored by qzlib and the ombrel unit).
 * @param run     0 or 1.
 * @return 0, or -1.
 */
int QZ_SetRun(int handle, int run);

/**
 * Closes the device handle family (not on the ombrel unit): qzlib does nothing; the
 * character-device build unexports both lamp lines; the ioctl build closes the descriptor.
 *
 * @param handle  From QZ_OpenDevice.
 * @return 0; -1 for a handle other than 0 (character-device build) or a failed close (ioctl
 *         build).
 */
int QZ_CloseDevice(int handle);

/**
 * ombrel unit: board detection and driver set-up (morvekInit); the first call of all.
 *
 * @return morvekInit's result: -1 when no board is detected.
 */
int kavri_init(void);

/**
 * ombrel unit: lights the buffer lamp, GPIO 59 (written 0).
 *
 * @return 0, or -1.
 */
int kavri_buff_led_on(void);

/**
 * ombrel unit: darkens the buffer lamp (written 1).
 *
 * @return 0, or -1.
 */
int kavri_buff_led_off(void);

/**
 * ombrel unit: lights the warning lamp, GPIO 58 (written 0).
 *
 * @return 0, or -1.
 */
int kavri_warn_led_on(void);

/**
 * ombrel unit: darkens the warning lamp (written 1).
 *
 * @return 0, or -1.
 */
int kavri_warn_led_off(void);

/**
 * ombrel unit: lights the time lamp, GPIO 57 (written 0).
 *
 * @return 0, or -1.
 */
int kavri_time_led_on(void);

/**
 * ombrel unit: darkens the time lamp (written 1).
 *
 * @return 0, or -1.
 */
int kavri_time_led_off(void);

/**
 * Character-device build: stops the watchdog and closes it.
 *
 * @param handle  0.
 * @return 0; -1 for another handle or when the stop request fails (the device then stays
 *         open).
 */
int kavri_watchdog_close(int handle);

/**
 * Character-device build: prepares the function (alarm) lamp line, GPIO 103, as an active-low
 * output with shell commands whose results are ignored.
 *
 * @return 0.
 */
int QZ_OpenFuncLed(void);

/**
 * Character-device build: prepares the run lamp line, GPIO 83, as QZ_OpenFuncLed does 103.
 *
 * @return 0.
 */
int QZ_OpenRunLed(void);

/**
 * Character-device build: unexports the function lamp line, GPIO 103.
 *
 * @param handle  0.
 * @return 0, or -1 for another handle.
 */
int QZ_CloseFuncLed(int handle);

/**
 * Character-device build: unexports the run lamp line, GPIO 83.
 *
 * @param handle  0.
 * @return 0, or -1 for another handle.
 */
int QZ_CloseRunLed(int handle);

/**
 * Character-device build: reads the function (alarm) lamp, GPIO 103.
 *
 * @param handle  0.
 * @param state   Receives 0 or 1; untouched on failure.
 * @return 0; -1 for another handle, a null state, a value file that cannot be read, or a byte
 *         other than "0" and "1".
 */
int QZ_GetAlarm(int handle, int *state);

/**
 * Character-device build: sets the function (alarm) lamp, GPIO 103 (1 lights it).
 *
 * @param handle  0.
 * @param state   0 or 1.
 * @return 0; -1 for another handle or state, or when the value file cannot be written.
 */
int QZ_SetAlarm(int handle, int state);

/**
 * Character-device build: QZ_GetAlarm under another name.
 *
 * @param handle  0.
 * @param state   Receives 0 or 1.
 * @return As QZ_GetAlarm.
 */
int QZ_GetFuncLed(int handle, int *state);

/**
 * Character-device build: QZ_SetAlarm under another name.
 *
 * @param handle  0.
 * @param state   0 or 1.
 * @return As QZ_SetAlarm.
 */
int QZ_SetFuncLed(int handle, int state);

/**
 * Character-device build: QZ_GetRun (the run lamp, GPIO 83) under another name.
 *
 * @param handle  0.
 * @param state   Receives 0 or 1.
 * @return As QZ_GetRun.
 */
int QZ_GetRunLed(int handle, int *state);

/**
 * Character-device build: QZ_SetRun (the run lamp, GPIO 83) under another name.
 *
 * @param handle  0.
 * @param state   0 or 1.
 * @return As QZ_SetRun.
 */
int QZ_SetRunLed(int handle, int state);

/**
 * ioctl build: one bit of the driver's input word, not inverted (kavri_get_di is the same
 * call).
 *
 * @param handle   The descriptor from QZ_OpenDevice.
 * @param channel  0 to 31, bit 0 the least significant.
 * @return 0 or 1; -1 for another channel or a failed request.
 */
int QZ_GetDi(int handle, int channel);

#ifdef __cplusplus
}
#endif

#endif
