// SPDX-License-Identifier: MIT
/*
 * libmorvek corvelo light controller driver (host name "nuvastra-desktop"): five-byte command
 * frames to the controller on the line that corvelo_OpenUart opens (morvekComInit), fixed-length
 * replies read with 0.1 s allowed for each byte; a request with a reply first discards what
 * waits in the line. The controller line carries one request at a time, so callers serialise
 * their use of the driver.
 */
#ifndef MORVEK_CORVELO_H
#define MORVEK_CORVELO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* corvelo_init does nothing; corvelo_exit closes the controller line. Both return 0. */
int32_t corvelo_init(void);
int32_t corvelo_exit(void);

/* Opens the controller line at 115200 bit/s whatever speed code is given: 0 (not the
 * descriptor, which the driver keeps), or -1. */
int32_t corvelo_OpenUart(const char *path, int32_t ignored_speed_code);

/* Sends "W", command, the two parameters and the check byte in one write: 0 when all 5 bytes
 * went, -1 otherwise (also while the line is not open). */
int32_t corvelo_command_send(uint8_t command, uint8_t first, uint8_t second);
/* The check byte of a frame: the inverted XOR of bytes 1 to 3. */
uint8_t check(const uint8_t *frame);
/* count single-byte reads of the controller line, 0.1 s allowed for each: the number of bytes
 * stored, or -1 (nothing read) while the line is not open or for a count above INT32_MAX. */
int32_t corvelo_receive_data(uint8_t *buffer, uint64_t count);

/* Commands without a reply: 0 when the frame went, -1 otherwise. Times go high byte first. */
int32_t corvelo_control_tri(uint8_t value);
int32_t corvelo_trigger_led_tmr(uint16_t time);
int32_t corvelo_led_tmr(uint16_t time);
int32_t corvelo_set_brightness(uint8_t level);
/* A count of 0 triggers once. */
int32_t corvelo_software_trigger(uint8_t count);
int32_t corvelo_save_param(void);
int32_t corvelo_led(uint8_t value);
/* Updates the output image (channel 255: the whole image; 0 to 7: one bit, set for a value
 * not 0) and sends it; the image stays updated when the send fails. It starts as 0xFF. */
int32_t corvelo_set_do(uint8_t channel, uint8_t value);
int32_t corvelo_trigger_delay(uint16_t time);
int32_t corvelo_trigger_tmr(uint16_t time);

/* Requests with a reply. 0 with the version (bytes 1 to 4 of the reply, byte 1 most
 * significant), or -1 for a reply shorter than 6 bytes. */
int32_t corvelo_get_version(uint32_t *version);
/* The state byte (byte 4 of the reply, 0 to 255), or -1 when the reply stopped before it. */
int32_t corvelo_get_state(void);
/* The 26-byte block in buffer: 0 when it came whole and echoes the command in byte 1, else -1
 * with what arrived in buffer. */
int32_t corvelo_read_light_info(uint8_t *buffer);
int32_t corvelo_read_param(uint8_t *buffer);

#ifdef __cplusplus
}
#endif

#endif
