// SPDX-License-Identifier: MIT
/*
 * libmorvek dovan board driver: digital outputs, inputs and LEDs on sysfs GPIO lines, the
 * buzzer, "/dev/watchdog", serial ports. The output and input lines must be exported and set to
 * their directions before use (kavri_open_dido does it on the ombrel unit); the LED lines are
 * exported by the driver on first use. Callers serialise their use of the driver.
 */
#ifndef MORVEK_DOVAN_H
#define MORVEK_DOVAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* GPIO lines by channel: outputs 144, 5, 138, 81; inputs 98 to 101; LEDs 58, 57, 59, 148. */
extern const int32_t do_gpios_1[4];
extern const int32_t di_gpios[4];
extern const int32_t gpio_led[4];

/* Do nothing; 0. */
int32_t dovan_init(void);
int32_t dovan_exit(void);

/* Channels 0 to 3, or 255 for all four (value or result a mask, bit i for channel i): 0, or -1
 * for any other channel (nothing touched) and on a file failure, an output the kernel refuses
 * to switch included. A single output or LED write writes the whole value; a single output
 * read-back gives the level's low 8 bits. */
int32_t dovan_gpio_out(uint8_t channel, uint8_t value);
int32_t dovan_do_get(uint8_t channel, uint32_t *result);
int32_t dovan_gpio_in(uint8_t channel, uint32_t *result);
int32_t dovan_led(uint8_t channel, uint8_t value);

/* 0, or 1 when a file cannot be opened. */
int32_t dovan_buzzer_set(void);

/* Sets the timeout; enable not 0 leaves the watchdog running after the call (the caller then
 * feeds it with further calls), enable 0 stops it with the magic close. 0, or -1. */
int32_t dovan_wdt(uint8_t enable, int32_t timeout);

/* Serial ports; a read gives up after 0.1 s without a byte. */
int32_t dovan_OpenUart(const char *path, int32_t speed_code);
void dovan_SetOpt(int32_t port, int32_t speed_code);
int32_t dovan_send_data(int32_t port, const char *text);
int32_t dovan_receive_data(int32_t port, char *buffer, int32_t length);

#ifdef __cplusplus
}
#endif

#endif
