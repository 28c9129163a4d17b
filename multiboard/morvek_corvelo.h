// SPDX-License-Identifier: MIT
/**
 * @file
 * libmorvek corvelo light controller driver (host name "nuvastra-desktop"): five-byte command
 * frames ("W", command, two parameters, check byte) to the controller on the line that
 * corvelo_OpenUart opens (morvekComInit), fixed-length replies read with 0.1 s allowed for each
 * byte; a request with a reply first discards what waits in the line. Nothing is printed.
 *
 * The controller line carries one request at a time, so callers serialise their use of the
 * driver.
 */
#ifndef MORVEK_CORVELO_H
#define MORVEK_CORVELO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Does nothing: the line is opened by corvelo_OpenUart.
 *
 * @return 0.
 */
int32_t corvelo_init(void);

/**
 * Closes the controller line (the output image stays).
 *
 * @return 0.
 */
int32_t corvelo_exit(void);

/**
 * Opens the controller line at 115200 bit/s, in the timed read mode, whatever speed code is
 * given.
 *
 * @param path                The tty device.
 * @param ignored_speed_code  Not used.
 * @return 0 (not the descriptor, which the driver keeps), or -1.
 */
int32_t corvelo_OpenUart(const char *path, int32_t ignored_speed_code);

/**
 * Sends "W", command, the two parameters and the check byte in one write.
 *
 * @param command  The command code.
 * @param first    First parameter (0xFF when unused).
 * @param second   Second parameter (0xFF when unused).
 * @return 0 when all 5 bytes went, -1 otherwise (also while the line is not open).
 */
int32_t corvelo_command_send(uint8_t command, uint8_t first, uint8_t second);

/**
 * The check byte of a frame.
 *
 * @param frame  The frame.
 * @return The inverted XOR of bytes 1 to 3 (0xFF for a null pointer).
 */
uint8_t check(const uint8_t *frame);

/**
 * count single-byte reads of the controller line, 0.1 s allowed for each; every byte gets its
 * attempt, so a silent controller costs count times 0.1 s.
 *
 * @param buffer  Receives the bytes.
 * @param count   How many.
 * @return The number of bytes stored, or -1 (nothing read) while the line is not open, for a
 *         null buffer or a count above INT32_MAX.
 */
int32_t corvelo_receive_data(uint8_t *buffer, uint64_t count);

/**
 * Trigger control, command 0x21.
 *
 * @param value  The command's value.
 * @return 0 when the frame went, -1 otherwise.
 */
int32_t corvelo_control_tri(uint8_t value);

/**
 * Trigger LED timer, command 0xA3.
 *
 * @param time  Sent high byte first; the controller defines the unit.
 * @return 0 when the frame went, -1 otherwise.
 */
int32_t corvelo_trigger_led_tmr(uint16_t time);

/**
 * LED timer, command 0xA4.
 *
 * @param time  Sent high byte first.
 * @return 0 when the frame went, -1 otherwise.
 */
int32_t corvelo_led_tmr(uint16_t time);

/**
 * Brightness, command 0xAB.
 *
 * @param level  The level.
 * @return 0 when the frame went, -1 otherwise.
 */
int32_t corvelo_set_brightness(uint8_t level);

/**
 * Software trigger, command 0xAF.
 *
 * @param count  Trigger count; 0 triggers once.
 * @return 0 when the frame went, -1 otherwise.
 */
int32_t corvelo_software_trigger(uint8_t count);

/**
 * Makes the controller store its parameters, command 0xB3.
 *
 * @return 0 when the frame went, -1 otherwise.
 */
int32_t corvelo_save_param(void);

/**
 * The LED, command 0xC1.
 *
 * @param value  The value.
 * @return 0 when the frame went, -1 otherwise.
 */
int32_t corvelo_led(uint8_t value);

/**
 * Updates the output image and sends it whole (command 0xD1, 0xFF, the image); the image, 0xFF
 * at load, stays updated when the send fails.
 *
 * @param channel  255: value is the whole image; 0 to 7: one bit; any other: the image as it is.
 * @param value    For one bit: not 0 sets it, 0 clears it.
 * @return 0 when the frame went, -1 otherwise.
 */
int32_t corvelo_set_do(uint8_t channel, uint8_t value);

/**
 * Trigger delay, command 0xEA.
 *
 * @param time  Sent high byte first.
 * @return 0 when the frame went, -1 otherwise.
 */
int32_t corvelo_trigger_delay(uint16_t time);

/**
 * Trigger timer, command 0xEB.
 *
 * @param time  Sent high byte first.
 * @return 0 when the frame went, -1 otherwise.
 */
int32_t corvelo_trigger_tmr(uint16_t time);

/**
 * The controller's version, command 0x01 with a 6-byte reply.
 *
 * @param version  Receives bytes 1 to 4 of the reply, byte 1 most significant.
 * @return 0, or -1 for a reply shorter than 6 bytes or a null pointer.
 */
int32_t corvelo_get_version(uint32_t *version);

/**
 * The controller's state, command 0xA2 with a 6-byte reply.
 *
 * @return The state byte (byte 4 of the reply, 0 to 255), or -1 when the reply stopped before
 *         it.
 */
int32_t corvelo_get_state(void);

/**
 * The light information block, command 0xB1 with a 26-byte reply.
 *
 * @param buffer  At least 26 bytes; receives what arrived.
 * @return 0 when the block came whole and echoes the command in byte 1, else -1.
 */
int32_t corvelo_read_light_info(uint8_t *buffer);

/**
 * The parameter block, command 0xB2 with a 26-byte reply.
 *
 * @param buffer  At least 26 bytes; receives what arrived.
 * @return 0 when the block came whole and echoes the command in byte 1, else -1.
 */
int32_t corvelo_read_param(uint8_t *buffer);

#ifdef __cplusplus
}
#endif

#endif
