// SPDX-License-Identifier: MIT
/**
 * @file
 * libmorvek mirt board driver (host name "pelk-lan2"): digital outputs, inputs and analogue
 * inputs through the I/O controller on "/dev/ttyS0" (55 AA frames with an inverted XOR
 * checksum; the line opened with OpenUart, at the rate of speed), LEDs and the buzzer on sysfs
 * GPIO lines, "/dev/watchdog", serial ports.
 *
 * A request waits up to one second for each reply byte, and first discards what an earlier reply
 * left in the line after its request gave up; the controller line carries one request at a
 * time, so callers serialise their use of the driver.
 */
#ifndef MORVEK_PELK_LAN2_H
#define MORVEK_PELK_LAN2_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Descriptor of the controller line: -1 until mirt_init opens it and after mirt_exit. */
extern int32_t fd;

/** LED lines by channel: 56 to 60. */
extern const int32_t gpios[5];

/**
 * Opens the controller line at the rate of speed; prints "open fail !" when it cannot.
 *
 * @return 0, always.
 */
int32_t mirt_init(void);

/**
 * Closes the controller line; controller requests are refused until mirt_init again.
 *
 * @return 0.
 */
int32_t mirt_exit(void);

/**
 * Writes outputs: command 0x10 (0x11 for channel 255), payload channel and value; no reply.
 *
 * @param channel  The output, or 255 for all (value a mask).
 * @param value    The value.
 * @return 0 when the frame went out; -1 when the line is not open or the frame could not be
 *         written whole.
 */
int32_t mirt_gpio_out(uint8_t channel, uint8_t value);

/**
 * Reads outputs back: command 0x08 (0x09), a 7-byte reply decoded by mirt_read.
 *
 * @param channel  The output, or 255 for all.
 * @param result   Receives the state, only when the reply is valid.
 * @return 0 when a whole reply came (also a garbled one); 1 when it did not, at once when the
 *         line is not open, and for a null result.
 */
int32_t mirt_do_get(uint8_t channel, uint32_t *result);

/**
 * Reads inputs: command 0x13 (0x14), a 7-byte reply (9 for channel 255) decoded by mirt_read.
 *
 * @param channel  The input, or 255 for all (24 input bits).
 * @param result   Receives the levels, only when the reply is valid.
 * @return 0 when a whole reply came; 1 when it did not or the line is not open, and for a null
 *         result.
 */
int32_t mirt_gpio_in(uint8_t channel, uint32_t *result);

/**
 * Reads analogue inputs: command 0x20 (0x21), an 8-byte reply (14 for channel 255) decoded by
 * mirt_adc_read.
 *
 * @param channel  The input, or 255 for all.
 * @param result   Receives one 16-bit reading, or for 255 eight bytes as one big-endian
 *                 number, only when the reply is valid.
 * @return 0 when a whole reply came; -1 when it did not or the line is not open, and for a null
 *         result.
 */
int32_t mirt_adc_get(uint8_t channel, uint64_t *result);

/**
 * Decodes an output or input reply: 0x08 or 0x09 and 0x13 with length 2 (byte 5), 0x14 with
 * length 4 (bytes 5 to 7, most significant first), each only when its checksum matches; any of
 * these forms answers any output or input request.
 *
 * @param reply   The reply bytes.
 * @param result  Receives the value, only for a reply that passes every test.
 * @return 1 for a wrong header (or a null pointer), else 0.
 */
int32_t mirt_read(const uint8_t *reply, uint32_t *result);

/**
 * Decodes an analogue reply: 0x20 with length 3 (bytes 5 and 6, high byte first) or 0x21 with
 * length 9 (bytes 5 to 12, big-endian), only when its checksum matches.
 *
 * @param reply   The reply bytes.
 * @param result  Receives the reading, only for a reply that passes every test.
 * @return 1 for a wrong header or any other reply form, else 0.
 */
int32_t mirt_adc_read(const uint8_t *reply, uint64_t *result);

/**
 * The controller's checksum.
 *
 * @param bytes  The bytes (the header included).
 * @param count  Their count.
 * @return The XOR of the bytes, inverted.
 */
uint8_t check_sum(const uint8_t *bytes, int32_t count);

/**
 * Sets LEDs (channels 0 to 4, lines of gpios), as pelk_led does.
 *
 * @param channel  The LED, or 255 for all.
 * @param value    The value.
 * @return 0, or 1 on a failure.
 */
int32_t mirt_led(uint8_t channel, uint8_t value);

/**
 * Plays the buzzer chirp on GPIO 21, as pelk_buzzer_set does.
 *
 * @return 0, or 1 on a failure.
 */
int32_t mirt_buzzer_set(void);

/**
 * The watchdog sequence, as pelk_wdt does.
 *
 * @param enable   0 stops the watchdog, anything else starts it.
 * @param timeout  Seconds.
 * @return 0, or -1.
 */
int32_t mirt_wdt(uint8_t enable, int32_t timeout);

/**
 * Opens an application serial port, as pelk_OpenUart does (a read gives up after 0.1 s).
 *
 * @param path        The tty device.
 * @param speed_code  A termios speed code.
 * @return The descriptor, or -1.
 */
int32_t pelk_lan2_OpenUart(const char *path, int32_t speed_code);

/**
 * Applies the raw set-up in the timed read mode, as pelk_SetOpt does.
 *
 * @param port        An open tty.
 * @param speed_code  A termios speed code.
 */
void pelk_lan2_SetOpt(int32_t port, int32_t speed_code);

/**
 * Writes a text, as pelk_send_data does.
 *
 * @param port  The port.
 * @param text  The text.
 * @return 0, or -1 for a null text.
 */
int32_t pelk_lan2_send_data(int32_t port, const char *text);

/**
 * Reads a zero-terminated text, as pelk_receive_data does.
 *
 * @param port    The port.
 * @param buffer  Receives the bytes.
 * @param length  The buffer's size.
 * @return 0, or -1 for a length below 1 or a null buffer.
 */
int32_t pelk_lan2_receive_data(int32_t port, char *buffer, int32_t length);

/**
 * Sleeps; a signal ends it early.
 *
 * @param seconds       Seconds.
 * @param microseconds  Microseconds (select carries a whole second beyond into the seconds).
 */
void set_seconds_delay(int32_t seconds, int32_t microseconds);

/**
 * Sleeps; a signal ends it early.
 *
 * @param milliseconds  Milliseconds.
 */
void set_milli_seconds_delay(uint64_t milliseconds);

/**
 * Sleeps; a signal ends it early.
 *
 * @param microseconds  Microseconds.
 */
void set_micro_seconds_delay(uint64_t microseconds);

#ifdef __cplusplus
}
#endif

#endif
