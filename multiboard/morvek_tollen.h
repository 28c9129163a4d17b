// SPDX-License-Identifier: MIT
/*
 * libmorvek tollen board: the line functions on the eight "/dev/GPIO" device nodes (run through
 * the shell; the brask board uses them too), the tollen board functions, and the corvela light
 * controller on "/dev/ttyS0". No morvek operation reaches these: the application calls them.
 * Get_Value's text and the controller line are process-wide; callers serialise their use.
 */
#ifndef MORVEK_TOLLEN_H
#define MORVEK_TOLLEN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Line functions: "echo out > /dev/GPIO<line>_Set" then "echo 1 > /dev/GPIO<line>_Value"
 * (GPIO_OUT1) or "echo 0 > ..." (GPIO_OUT0); "echo in > /dev/GPIO<line>_Set" (GPIO_IN). 0. */
int32_t GPIO_OUT1(int32_t line);
int32_t GPIO_OUT0(int32_t line);
int32_t GPIO_IN(int32_t line);
/* The last line that "cat /dev/GPIO<line>_Value" printed (empty when it printed nothing), in
 * a buffer valid until the next call; null when the command could not be started. */
char *Get_Value(int32_t line);

/* Descriptor of the controller line; negative while it is not open. */
extern int32_t MyUartFd;
/* "/dev/ttyS0", the controller's line. */
extern const char *CORVELA_COM;

/* tollen_init opens the controller line (corvela_uart_open), tollen_exit closes it; 0. */
int32_t tollen_init(void);
int32_t tollen_exit(void);
/* DO channel n is line n, DI channel c is line c + 1; 255 is lines 1 to 8 (bit n - 1 for line
 * n). Value 1 drives high, 0 low, each checked by reading the line back: 1 done and checked,
 * 0 a check failed; 1 for any other value, nothing run. The reads give 1 (0 for a null
 * result); the DI read makes each line an input first. */
int32_t tollen_GPIO_output(uint8_t channel, int8_t value);
int32_t tollen_GPIO_output_get(uint8_t channel, uint32_t *result);
int32_t tollen_GPIO_input(uint8_t channel, uint32_t *result);
/* Buzzer on GPIO 106: 0, or 1. Watchdog: 0, or -1. */
int32_t tollen_buzzer_set(void);
int32_t tollen_wdt(uint8_t enable, int32_t timeout);
/* Serial ports; a read waits for its first byte. tollen_SetOpt gives 0, or -1. */
int32_t tollen_OpenUart(const char *path, int32_t speed_code);
int32_t tollen_SetOpt(int32_t port, int32_t speed_code);
int32_t tollen_send_data(int32_t port, const char *text);
int32_t tollen_receive_data(int32_t port, char *buffer, int32_t length);

/* Controller. The check byte of a frame: the inverted XOR of the count bytes after byte 0. */
uint8_t Check(int32_t count, const uint8_t *frame);
/* Opens the line and sends the open frame 57 FF FF FF 00: 1, or -1. */
int32_t corvela_uart_open(void);
/* Sends a command frame (codes A3 to AE wait 100 ms and print a trace line): 3, or -1. */
int32_t corvela_cmd_send(uint8_t command, uint8_t first, uint8_t second);
/* Queries; a reply byte is awaited for at most one second, and a short reply is a bad one (what
 * it left in the line after is discarded before the next query).
 * corvela_gpio_in: 2 with the input word; corvela_get_state: the state 1 or 0;
 * corvela_light_info_get: 20 with the 20 bytes of light information. -2 when the query could
 * not be written, -1 for a bad reply (result and buffer untouched). */
int32_t corvela_gpio_in(uint32_t *result);
int32_t corvela_get_state(void);
int32_t corvela_light_info_get(uint8_t *buffer);
/* Closes the controller line: 0, or -1 (also when it was not open). */
int32_t corvela_uart_close(void);

#ifdef __cplusplus
}
#endif

#endif
