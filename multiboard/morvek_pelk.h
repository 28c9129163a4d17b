// SPDX-License-Identifier: MIT
/**
 * @file
 * libmorvek pelk board driver: digital outputs through the I/O controller on "/dev/ttyS0"
 * (9600 bit/s; frames command, channel, value, CRC_8_T), digital inputs (GPIO 98 to 104, 109,
 * 116, 117), LEDs (GPIO 56 to 60) and the buzzer (GPIO 21) on sysfs GPIO lines,
 * "/dev/watchdog", serial ports.
 *
 * Calls block their thread (an output read-back up to 0.1 s, the buzzer about 0.43 s); the
 * controller line carries one request at a time, so callers serialise their use of the driver.
 */
#ifndef MORVEK_PELK_H
#define MORVEK_PELK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Descriptor of the file the buzzer chirp is writing; -1 between chirps. */
extern int32_t fd0;

/**
 * Opens the controller line.
 *
 * @return 0, or -1 when it cannot be opened.
 */
int32_t pelk_init(void);

/**
 * Closes the controller line; controller requests fail with -1 until pelk_init again.
 *
 * @return 0.
 */
int32_t pelk_exit(void);

/**
 * Writes outputs: sends 0xA0, channel, value, checksum, one byte per write.
 *
 * @param channel  The output, or 255 for all (value a mask).
 * @param value    The value.
 * @return 0, or -1 when a byte cannot be written or the line is not open.
 */
int32_t pelk_gpio_out(uint8_t channel, uint8_t value);

/**
 * Reads outputs back: discards what waits in the line, sends 0xA1, channel, 0xFF, checksum and
 * reads the one reply byte.
 *
 * @param channel  The output, or 255 for all.
 * @param result   Receives the reply byte; untouched on failure.
 * @return 0, or -1 when the frame cannot be written, no byte comes within 0.1 s, or result is
 *         null.
 */
int32_t pelk_do_get(uint8_t channel, uint32_t *result);

/**
 * Reads inputs (channels 0 to 9) from their value files ("Failed to open value file", "Failed
 * to read value from file").
 *
 * @param channel  The input, or 255 for all (line i at bit i).
 * @param result   Receives the level or the mask (the lines read so far after a failure).
 * @return 0, or 1 for a null result, a channel from 10 to 254, or a file failure.
 */
int32_t pelk_gpio_in(uint8_t channel, uint32_t *result);

/**
 * Sets LEDs (channels 0 to 4); each line is exported and made an output on its first write in
 * this process ("Failed to open export file", "... direction file", "... value file").
 *
 * @param channel  The LED, or 255 for all (bit i to LED i, bits 5 to 7 ignored).
 * @param value    The value (the whole value for one LED).
 * @return 0, or 1 for a channel from 5 to 254 or a file failure.
 */
int32_t pelk_led(uint8_t channel, uint8_t value);

/**
 * Plays the buzzer chirp on GPIO 21: "Buzzer test start...", three rising tones (about
 * 0.43 s), "Buzzer test okay!".
 *
 * @return 0, or 1 when a file cannot be opened ("ERR: Buzzer control pin ... open failed.").
 */
int32_t pelk_buzzer_set(void);

/**
 * The watchdog sequence: opens "/dev/watchdog", sets the timeout (which also feeds it), prints
 * "Watchdog timeout set to N seconds", starts or stops it ("Watchdog started", "Watchdog
 * stopped") and closes it without the magic character. For a stop, a refused timeout also
 * writes the magic close character, so that the timer the open started does not run on.
 *
 * @param enable   0 stops the watchdog, anything else starts it.
 * @param timeout  Seconds.
 * @return 0, or -1 after perror "Failed to open watchdog device", "Failed to set watchdog
 *         timeout", "Failed to start watchdog" or "Failed to stop watchdog".
 */
int32_t pelk_wdt(uint8_t enable, int32_t timeout);

/**
 * Opens an application serial port in the timed read mode (a read gives up after 0.1 s without
 * a byte).
 *
 * @param path        The tty device.
 * @param speed_code  A termios speed code (B9600, ...).
 * @return The descriptor, or -1.
 */
int32_t pelk_OpenUart(const char *path, int32_t speed_code);

/**
 * Applies the raw set-up in the timed read mode.
 *
 * @param fd          An open tty.
 * @param speed_code  A termios speed code.
 */
void pelk_SetOpt(int32_t fd, int32_t speed_code);

/**
 * Writes the text up to its zero in one write (its result is not looked at).
 *
 * @param fd    The port.
 * @param text  The text.
 * @return 0, or -1 for a null text.
 */
int32_t pelk_send_data(int32_t fd, const char *text);

/**
 * Reads up to length - 1 bytes, until 0.1 s of silence, and zero-terminates them.
 *
 * @param fd      The port.
 * @param buffer  Receives the bytes.
 * @param length  The buffer's size.
 * @return 0, or -1 for a length below 1 or a null buffer, which are left untouched.
 */
int32_t pelk_receive_data(int32_t fd, char *buffer, int32_t length);

/**
 * The controller's additive checksum.
 *
 * @param bytes  The bytes.
 * @param count  Their count.
 * @return The byte sum modulo 256 (0 for a null pointer).
 */
uint8_t CRC_8_T(const uint8_t *bytes, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
