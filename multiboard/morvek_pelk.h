// SPDX-License-Identifier: MIT
/*
 * libmorvek pelk board driver: digital outputs through the I/O controller on "/dev/ttyS0",
 * digital inputs, LEDs and the buzzer on sysfs GPIO lines, "/dev/watchdog", serial ports.
 * Calls block their thread (an output read-back up to 0.1 s, the buzzer about 0.43 s); the
 * controller line carries one request at a time, so callers serialise their use of the driver.
 */
#ifndef MORVEK_PELK_H
#define MORVEK_PELK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Descriptor of the file the buzzer chirp is writing; -1 between chirps. */
extern int32_t fd0;

/* Opens the controller line: 0, or -1 when it cannot be opened. */
int32_t pelk_init(void);
/* Closes the controller line; controller requests fail with -1 until pelk_init again. */
int32_t pelk_exit(void);

/* Outputs through the controller: 0, or -1 on a write failure or when no reply came. */
int32_t pelk_gpio_out(uint8_t channel, uint8_t value);
int32_t pelk_do_get(uint8_t channel, uint32_t *result);

/* Inputs (channels 0 to 9), LEDs (channels 0 to 4) and buzzer: 0, or 1 on a failure. */
int32_t pelk_gpio_in(uint8_t channel, uint32_t *result);
int32_t pelk_led(uint8_t channel, uint8_t value);
int32_t pelk_buzzer_set(void);

/* Sets the timeout (enable 0 stops the watchdog, else starts it): 0, or -1 on a failure. */
int32_t pelk_wdt(uint8_t enable, int32_t timeout);

/* Application serial ports; speed_code is a termios speed code (B9600, ...). A read gives up
 * after 0.1 s without a byte. pelk_send_data writes the text up to its zero in one write and
 * returns 0 (-1 for a null text). */
int32_t pelk_OpenUart(const char *path, int32_t speed_code);
void pelk_SetOpt(int32_t fd, int32_t speed_code);
int32_t pelk_send_data(int32_t fd, const char *text);
/* Reads up to length - 1 bytes until 0.1 s of silence and zero-terminates them; -1 for a
 * length below 1 or a null buffer, which are left untouched. */
int32_t pelk_receive_data(int32_t fd, char *buffer, int32_t length);

/* The controller's additive checksum: the byte sum modulo 256. */
uint8_t CRC_8_T(const uint8_t *bytes, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
