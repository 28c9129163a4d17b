// SPDX-License-Identifier: MIT
/**
 * @file
 * libmorvek dovan board driver: digital outputs, inputs and LEDs on sysfs GPIO lines, the
 * buzzer (GPIO 21), "/dev/watchdog", serial ports. The output and input lines must be exported
 * and set to their directions before use (kavri_open_dido does it on the ombrel unit); the LED
 * lines are exported by the driver on first use. Callers serialise their use of the driver.
 */
#ifndef MORVEK_DOVAN_H
#define MORVEK_DOVAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Output lines by channel: GPIO 144, 5, 138, 81. */
extern const int32_t do_gpios_1[4];
/** Input lines by channel: GPIO 98 to 101. */
extern const int32_t di_gpios[4];
/** LED lines by channel: GPIO 58, 57, 59, 148. */
extern const int32_t gpio_led[4];

/**
 * Does nothing.
 *
 * @return 0.
 */
int32_t dovan_init(void);

/**
 * Does nothing.
 *
 * @return 0.
 */
int32_t dovan_exit(void);

/**
 * Writes outputs to their value files ("Failed to open value file", "Failed to write value to
 * file" when the kernel refuses the value).
 *
 * @param channel  0 to 3, or 255 for all four (bit i to output i, in table order).
 * @param value    The value; a single output is written the whole value.
 * @return 0, or -1 for any other channel (nothing touched) and on a file failure.
 */
int32_t dovan_gpio_out(uint8_t channel, uint8_t value);

/**
 * Reads outputs back ("Failed to open value file", "Failed to read value from file").
 *
 * @param channel  0 to 3, or 255 for all four (bit 0 of each level at bit i).
 * @param result   Receives the level's low 8 bits, or the mask.
 * @return 0, or -1 for any other channel, a null result and on a file failure.
 */
int32_t dovan_do_get(uint8_t channel, uint32_t *result);

/**
 * Reads inputs, as dovan_do_get does the outputs.
 *
 * @param channel  0 to 3, or 255 for all four (each level shifted to bit i).
 * @param result   Receives the level as read, or the mask.
 * @return 0, or -1 for any other channel, a null result and on a file failure.
 */
int32_t dovan_gpio_in(uint8_t channel, uint32_t *result);

/**
 * Sets LEDs, each line exported and made an output on its first write; only the all-LED form
 * reports a failed export ("Failed to open export file").
 *
 * @param channel  0 to 3, or 255 for all four (bit i to LED i, bits 4 to 7 ignored).
 * @param value    The value; a single LED is written the whole value.
 * @return 0, or -1 for any other channel and on a file failure.
 */
int32_t dovan_led(uint8_t channel, uint8_t value);

/**
 * Plays the buzzer chirp on GPIO 21.
 *
 * @return 0, or 1 when a file cannot be opened.
 */
int32_t dovan_buzzer_set(void);

/**
 * Sets the timeout and prints "watchdog timeout set to N seconds"; enable not 0 feeds the
 * watchdog and closes without the magic character, so that it keeps running (the caller then
 * feeds it with further calls); enable 0 stops it with the magic close.
 *
 * @param enable   0 stops the watchdog, anything else starts it.
 * @param timeout  Seconds.
 * @return 0 ("Watchdog started", "Watchdog stopped"), or -1 after "Failed to open watchdog
 *         device", "Failed to set watchdog timeout", or "Failed to start watchdog: ERRNO" or
 *         "Failed to stop watchdog: ERRNO" on standard error.
 */
int32_t dovan_wdt(uint8_t enable, int32_t timeout);

/**
 * Opens a serial port in the timed read mode (a read gives up after 0.1 s without a byte).
 *
 * @param path        The tty device.
 * @param speed_code  A termios speed code.
 * @return The descriptor, or -1.
 */
int32_t dovan_OpenUart(const char *path, int32_t speed_code);

/**
 * Applies the raw set-up in the timed read mode.
 *
 * @param port        An open tty.
 * @param speed_code  A termios speed code.
 */
void dovan_SetOpt(int32_t port, int32_t speed_code);

/**
 * Writes the text up to its zero in one write.
 *
 * @param port  The port.
 * @param text  The text.
 * @return 0, or -1 for a null text.
 */
int32_t dovan_send_data(int32_t port, const char *text);

/**
 * Reads up to length - 1 bytes, until 0.1 s of silence, and zero-terminates them.
 *
 * @param port    The port.
 * @param buffer  Receives the bytes.
 * @param length  The buffer's size.
 * @return 0, or -1 for a length below 1 or a null buffer.
 */
int32_t dovan_receive_data(int32_t port, char *buffer, int32_t length);

#ifdef __cplusplus
}
#endif

#endif
