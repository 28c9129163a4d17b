// SPDX-License-Identifier: MIT
/**
 * @file
 * libmorvek tollen board: the line functions on the eight "/dev/GPIO" device nodes (run through
 * the shell; the brask board uses them too), the tollen board functions, and the corvela light
 * controller on "/dev/ttyS0". No morvek operation reaches these: the application calls them.
 *
 * DO channel n is line n, DI channel c is line c + 1; channel 255 stands for lines 1 to 8 (bit
 * n - 1 for line n). Only lines 1 to 8 have nodes: the line functions run no command for
 * another line, which reads as an empty text, so a DO write to it fails its check and a read
 * gives 0. Get_Value's text and the controller line are process-wide; callers serialise their
 * use.
 */
#ifndef MORVEK_TOLLEN_H
#define MORVEK_TOLLEN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Drives a line high: runs "echo out > /dev/GPIOn_Set" then "echo 1 > /dev/GPIOn_Value"
 * with system; exit statuses are ignored.
 *
 * @param line  The line number n, 1 to 8.
 * @return 0.
 */
int32_t GPIO_OUT1(int32_t line);

/**
 * Drives a line low: as GPIO_OUT1 with "echo 0".
 *
 * @param line  The line number.
 * @return 0.
 */
int32_t GPIO_OUT0(int32_t line);

/**
 * Makes a line an input: runs "echo in > /dev/GPIOn_Set".
 *
 * @param line  The line number.
 * @return 0.
 */
int32_t GPIO_IN(int32_t line);

/**
 * Reads a line: runs "cat /dev/GPIOn_Value" with popen.
 *
 * @param line  The line number.
 * @return The last line the command printed (empty when it printed nothing), in a buffer valid
 *         until the next call; null when the command could not be started.
 */
char *Get_Value(int32_t line);

/** Descriptor of the controller line; negative while it is not open. */
extern int32_t MyUartFd;
/** "/dev/ttyS0", the controller's line. */
extern const char *CORVELA_COM;

/**
 * Opens the controller line (corvela_uart_open, its result ignored).
 *
 * @return 0.
 */
int32_t tollen_init(void);

/**
 * Closes the controller line (corvela_uart_close, its result ignored).
 *
 * @return 0.
 */
int32_t tollen_exit(void);

/**
 * Drives outputs, each checked by reading the line back: value 1 with GPIO_OUT1 and "1", value
 * 0 with GPIO_OUT0 and "0"; channel 255 drives lines 1 to 8 in order and stops at the first
 * failed check.
 *
 * @param channel  The line, or 255 for lines 1 to 8.
 * @param value    1 high, 0 low.
 * @return 1 done and checked, 0 a check failed; 1 for any other value, nothing run.
 */
int32_t tollen_GPIO_output(uint8_t channel, int8_t value);

/**
 * Reads outputs back, their direction left as it is.
 *
 * @param channel  The line, or 255 for lines 1 to 8.
 * @param result   Receives 1 when the line reads "1", else 0 (or the mask).
 * @return 1, or 0 for a null result.
 */
int32_t tollen_GPIO_output_get(uint8_t channel, uint32_t *result);

/**
 * Reads inputs, each line made an input with GPIO_IN first.
 *
 * @param channel  The input (line channel + 1), or 255 for lines 1 to 8.
 * @param result   Receives 1 when the line reads "1", else 0 (or the mask).
 * @return 1, or 0 for a null result.
 */
int32_t tollen_GPIO_input(uint8_t channel, uint32_t *result);

/**
 * Plays the buzzer chirp on GPIO 106.
 *
 * @return 0, or 1 when a file cannot be opened.
 */
int32_t tollen_buzzer_set(void);

/**
 * The watchdog sequence, as pelk_wdt does.
 *
 * @param enable   0 stops the watchdog, anything else starts it.
 * @param timeout  Seconds.
 * @return 0, or -1.
 */
int32_t tollen_wdt(uint8_t enable, int32_t timeout);

/**
 * Opens a serial port; a read waits for its first byte.
 *
 * @param path        The tty device.
 * @param speed_code  A termios speed code.
 * @return The descriptor, or -1.
 */
int32_t tollen_OpenUart(const char *path, int32_t speed_code);

/**
 * Applies the raw set-up; a read waits for its first byte.
 *
 * @param port        An open tty.
 * @param speed_code  A termios speed code.
 * @return 0, or -1 (tcsetattr's result).
 */
int32_t tollen_SetOpt(int32_t port, int32_t speed_code);

/**
 * Writes the text up to its zero in one write.
 *
 * @param port  The port.
 * @param text  The text.
 * @return 0, or -1 for a null text.
 */
int32_t tollen_send_data(int32_t port, const char *text);

/**
 * Reads until length - 1 bytes came or a read failed, and zero-terminates them.
 *
 * @param port    The port.
 * @param buffer  Receives the bytes.
 * @param length  The buffer's size.
 * @return 0, or -1 for a length below 1 or a null buffer.
 */
int32_t tollen_receive_data(int32_t port, char *buffer, int32_t length);

/**
 * The check byte of a controller frame.
 *
 * @param count  How many bytes after byte 0 it covers (3 in a frame).
 * @param frame  The frame.
 * @return The inverted XOR of bytes 1 to count.
 */
uint8_t Check(int32_t count, const uint8_t *frame);

/**
 * Opens the controller line (OpenUart, at the rate of speed) and sends the open frame 57 FF FF
 * FF 00.
 *
 * @return 1, or -1.
 */
int32_t corvela_uart_open(void);

/**
 * Sends a command frame; no reply is read. Codes 0xA3 to 0xAE then wait 100 ms and print
 * "cmd:%x, data1:%x, data2:%x ,sendData4:%x" (ending in a carriage return and a line feed)
 * whether or not the write succeeded.
 *
 * @param command  The command code.
 * @param first    Data byte 1.
 * @param second   Data byte 2.
 * @return 3 when the frame went whole, or -1.
 */
int32_t corvela_cmd_send(uint8_t command, uint8_t first, uint8_t second);

/**
 * The controller's input word: query 0xA2, a 6-byte reply echoing it, bytes 2 (low) and 3.
 * Each reply byte is awaited for at most one second; a short reply is a bad one, and what it
 * left in the line is discarded before the next query.
 *
 * @param result  Receives the input word; untouched for a bad reply.
 * @return 2; -2 when the query could not be written; -1 for a bad reply or a null result.
 */
int32_t corvela_gpio_in(uint32_t *result);

/**
 * The controller's state: query 0xA2, byte 4 of a whole 6-byte reply.
 *
 * @return The state, 1 or 0; -2 when the query could not be written; -1 for a bad reply.
 */
int32_t corvela_get_state(void);

/**
 * The light information: query 0xB1, bytes 2 to 21 of a whole 26-byte reply echoing it.
 *
 * @param buffer  Receives the 20 bytes; untouched for a bad reply.
 * @return 20; -2 when the query could not be written; -1 for a bad reply or a null buffer.
 */
int32_t corvela_light_info_get(uint8_t *buffer);

/**
 * Closes the controller line.
 *
 * @return 0, or -1 (also when it was not open).
 */
int32_t corvela_uart_close(void);

#ifdef __cplusplus
}
#endif

#endif
