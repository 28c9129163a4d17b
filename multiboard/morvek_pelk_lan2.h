// SPDX-License-Identifier: MIT
/*
 * libmorvek mirt board driver (host name "pelk-lan2"): digital outputs, inputs and analogue
 * inputs through the I/O controller on "/dev/ttyS0" (55 AA frames with an inverted XOR
 * checksum), LEDs and the buzzer on sysfs GPIO lines, "/dev/watchdog", serial ports.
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

/* Descriptor of the controller line: -1 until mirt_init opens it and after mirt_exit. */
extern int32_t fd;

/* LED lines by channel: 56 to 60. */
extern const int32_t gpios[5];

/* Opens the controller line at the rate of speed; 0 also when it cannot ("open fail !"). */
int32_t mirt_init(void);
/* Closes the controller line; controller requests are refused until mirt_init again. */
int32_t mirt_exit(void);

/* Channel 255 is the all-channel form (value a mask). 0 when the frame went out; -1 when the
 * line is not open or the frame could not be written whole. */
int32_t mirt_gpio_out(uint8_t channel, uint8_t value);
/* 0 when a whole reply came (result set only when the reply is valid), 1 when it did not or
 * the line is not open; mirt_adc_get gives -1 for the latter. */
int32_t mirt_do_get(uint8_t channel, uint32_t *result);
int32_t mirt_gpio_in(uint8_t channel, uint32_t *result);
int32_t mirt_adc_get(uint8_t channel, uint64_t *result);

/* Reply decoders: result set only for a reply that passes every test. mirt_read gives 1 for a
 * wrong header, else 0; mirt_adc_read gives 1 for a wrong header or any other reply form. */
int32_t mirt_read(const uint8_t *reply, uint32_t *result);
int32_t mirt_adc_read(const uint8_t *reply, uint64_t *result);

/* XOR of the count bytes, inverted. */
uint8_t check_sum(const uint8_t *bytes, int32_t count);

/* LEDs (channels 0 to 4) and buzzer: 0, or 1 on a failure. Watchdog: 0, or -1. */
int32_t mirt_led(uint8_t channel, uint8_t value);
int32_t mirt_buzzer_set(void);
int32_t mirt_wdt(uint8_t enable, int32_t timeout);

/* Application serial ports, as the pelk_ ones: a read gives up after 0.1 s without a byte. */
int32_t pelk_lan2_OpenUart(const char *path, int32_t speed_code);
void pelk_lan2_SetOpt(int32_t port, int32_t speed_code);
int32_t pelk_lan2_send_data(int32_t port, const char *text);
int32_t pelk_lan2_receive_data(int32_t port, char *buffer, int32_t length);

/* Sleeps; a signal ends them early. */
void set_seconds_delay(int32_t seconds, int32_t microseconds);
void set_milli_seconds_delay(uint64_t milliseconds);
void set_micro_seconds_delay(uint64_t microseconds);

#ifdef __cplusplus
}
#endif

#endif
