// SPDX-License-Identifier: MIT
/**
 * @file
 * libmorvek serial unit: every line is set up raw, 8 data bits, no parity, one stop bit, no flow
 * control, pending input discarded. The caller owns the descriptors OpenUart returns and gives
 * them back to UartClose. Two threads must not use one line at the same time. Nothing is
 * printed.
 */
#ifndef MORVEK_UART_H
#define MORVEK_UART_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Rate index for SetOpt, read at every call: 0 38400, 1 57600, 2 115200 (initial), 3 230400,
 * 4 9600 bit/s; any other value leaves the rate at zero (hang-up). */
extern int32_t speed;

/**
 * Raw set-up at the rate of speed; a read waits for the first byte (VMIN 1, VTIME 0). The
 * results of the termios calls are not looked at.
 *
 * @param fd  An open tty.
 */
void SetOpt(int32_t fd);

/**
 * Opens a line read-write, never as controlling terminal, and applies SetOpt.
 *
 * @param path  The tty device.
 * @return The descriptor, or -1 when the open fails or the path is null (EINVAL; nothing is
 *         opened).
 */
int32_t OpenUart(const char *path);

/**
 * One write of count bytes (at most INT32_MAX); a partial write is not retried.
 *
 * @param fd     The line.
 * @param bytes  The bytes.
 * @param count  Their count.
 * @return What write returned: the bytes written, or -1.
 */
int32_t UartSend(int32_t fd, const uint8_t *bytes, uint64_t count);

/**
 * Reads exactly count bytes, one at a time, allowing one second for each.
 *
 * @param fd      The line.
 * @param buffer  Receives the bytes.
 * @param count   How many.
 * @return 0 when every byte came (count 0 at once); 1 on a time-out or a failed wait or read,
 *         the bytes that came being in the buffer (at once for a negative descriptor or one
 *         beyond FD_SETSIZE).
 */
int32_t UartRead(int32_t fd, uint8_t *buffer, uint64_t count);

/**
 * Up to count single-byte reads, allowing one second for each (although the line waits for
 * every byte): a reply that stops short ends the call.
 *
 * @param fd      The line.
 * @param buffer  Receives the bytes.
 * @param count   How many at most.
 * @return The number of bytes stored.
 */
int32_t corvela_UartRead(int32_t fd, uint8_t *buffer, uint64_t count);

/**
 * Closes a line; its settings are not restored.
 *
 * @param fd  The line.
 */
void UartClose(int32_t fd);

#ifdef __cplusplus
}
#endif

#endif
