// SPDX-License-Identifier: MIT
/**
 * @file
 * libmorvek brask board driver (host names "brask-desktop" and "kylinos"): the eight I/O lines
 * behind the "/dev/GPIO" device nodes through the line functions of morvek_tollen.h, the
 * buzzer (GPIO 106), "/dev/watchdog", serial ports. No LEDs. The I/O functions report success
 * with 1. Callers serialise their use of the driver.
 *
 * DO channel n is line n, DI channel c is line c + 1; channel 255 stands for lines 1 to 8 (bit
 * n - 1 for line n).
 */
#ifndef MORVEK_BRASK_H
#define MORVEK_BRASK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Does nothing.
 *
 * @return 0.
 */
int32_t brask_init(void);

/**
 * Does nothing.
 *
 * @return 0.
 */
int32_t brask_exit(void);

/**
 * Drives outputs, each checked by reading the line back, as tollen_GPIO_output does.
 *
 * @param channel  The line, or 255 for lines 1 to 8.
 * @param value    1 high, 0 low.
 * @return 1 done and checked, 0 a check failed; 1 for any other value, nothing run.
 */
int32_t brask_gpio_out(uint8_t channel, uint8_t value);

/**
 * Reads outputs back, their direction left as it is. Channel 0 names a line without nodes and
 * reads 0.
 *
 * @param channel  0 to 8, or 255 for lines 1 to 8.
 * @param result   Receives 1 when the line reads "1", else 0 (or the mask).
 * @return 1; 0 for channels 9 to 254 and a null result (result untouched).
 */
int32_t brask_do_get(uint8_t channel, uint32_t *result);

/**
 * Reads inputs, each line made an input first, as tollen_GPIO_input does.
 *
 * @param channel  The input (line channel + 1), or 255 for lines 1 to 8.
 * @param result   Receives 1 when the line reads "1", else 0 (or the mask).
 * @return 1, or 0 for a null result.
 */
int32_t brask_gpio_in(uint8_t channel, uint32_t *result);

/**
 * Plays the buzzer chirp on GPIO 106.
 *
 * @return 0, or 1 when a file cannot be opened.
 */
int32_t brask_buzzer_set(void);

/**
 * The watchdog sequence, as pelk_wdt does.
 *
 * @param enable   0 stops the watchdog, anything else starts it.
 * @param timeout  Seconds.
 * @return 0, or -1.
 */
int32_t brask_wdt(uint8_t enable, int32_t timeout);

/**
 * Opens a serial port; a read waits for its first byte.
 *
 * @param path        The tty device.
 * @param speed_code  A termios speed code.
 * @return The descriptor, or -1.
 */
int32_t brask_OpenUart(const char *path, int32_t speed_code);

/**
 * Applies the raw set-up; a read waits for its first byte.
 *
 * @param port        An open tty.
 * @param speed_code  A termios speed code.
 * @return 0, or -1 (tcsetattr's result).
 */
int32_t brask_SetOpt(int32_t port, int32_t speed_code);

/**
 * Writes the text up to its zero in one write.
 *
 * @param port  The port.
 * @param text  The text.
 * @return 0, or -1 for a null text.
 */
int32_t brask_send_data(int32_t port, const char *text);

/**
 * Reads until length - 1 bytes came or a read failed, and zero-terminates them.
 *
 * @param port    The port.
 * @param buffer  Receives the bytes.
 * @param length  The buffer's size.
 * @return 0, or -1 for a length below 1 or a null buffer.
 */
int32_t brask_receive_data(int32_t port, char *buffer, int32_t length);

#ifdef __cplusplus
}
#endif

#endif
