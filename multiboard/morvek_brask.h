// SPDX-License-Identifier: MIT
/*
 * libmorvek brask board driver (host names "brask-desktop" and "kylinos"): the eight I/O lines
 * behind the "/dev/GPIO" device nodes through the line functions of morvek_tollen.h, the
 * buzzer, "/dev/watchdog", serial ports. No LEDs. Callers serialise their use of the driver.
 */
#ifndef MORVEK_BRASK_H
#define MORVEK_BRASK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Do nothing; 0. */
int32_t brask_init(void);
int32_t brask_exit(void);

/* DO channel n is line n, DI channel c is line c + 1; 255 is lines 1 to 8 (bit n - 1 for line
 * n). brask_gpio_out: value 1 drives high, 0 low, each checked by reading the line back: 1 done
 * and checked, 0 a check failed; 1 for any other value, nothing run. brask_do_get: 1, or 0 for
 * channels 9 to 254 (result untouched). brask_gpio_in makes each line an input first: 1. The
 * reads give 0 for a null result. */
int32_t brask_gpio_out(uint8_t channel, uint8_t value);
int32_t brask_do_get(uint8_t channel, uint32_t *result);
int32_t brask_gpio_in(uint8_t channel, uint32_t *result);

/* Buzzer on GPIO 106: 0, or 1. Watchdog: 0, or -1. */
int32_t brask_buzzer_set(void);
int32_t brask_wdt(uint8_t enable, int32_t timeout);

/* Serial ports; a read waits for its first byte. brask_SetOpt gives 0, or -1. */
int32_t brask_OpenUart(const char *path, int32_t speed_code);
int32_t brask_SetOpt(int32_t port, int32_t speed_code);
int32_t brask_send_data(int32_t port, const char *text);
int32_t brask_receive_data(int32_t port, char *buffer, int32_t length);

#ifdef __cplusplus
}
#endif

#endif
