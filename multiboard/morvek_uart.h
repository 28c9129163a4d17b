// SPDX-License-Identifier: MIT
/*
 * libmorvek serial unit: every line is set up raw, 8 data bits, no parity, one stop bit, no flow
 * control. The caller owns the descriptors OpenUart returns and gives them back to UartClose.
 * Two threads must not use one line at the same time.
 */
#ifndef MORVEK_UART_H
#define MORVEK_UART_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Rate index for SetOpt, read at every call: 0 38400, 1 57600, 2 115200 (initial), 3 230400,
 * 4 9600 bit/s; any other value leaves the rate at zero (hang-up). */
extern int32_t speed;

/* Raw set-up at the rate of speed; a read waits for the first byte. */
void SetOpt(int32_t fd);
/* Opens read-write, never as controlling terminal, and applies SetOpt; -1 when it fails. */
int32_t OpenUart(const char *path);
/* One write of count bytes; what it returned (bytes written, or -1). */
int32_t UartSend(int32_t fd, const uint8_t *bytes, uint64_t count);
/* Reads exactly count bytes, allowing one second for each: 0 when every byte came, 1 on a
 * time-out or error (the bytes that came are in the buffer). */
int32_t UartRead(int32_t fd, uint8_t *buffer, uint64_t count);
/* Up to count single-byte reads, allowing one second for each (although the line waits for
 * every byte): a reply that stops short ends the call. The number of bytes stored. */
int32_t corvela_UartRead(int32_t fd, uint8_t *buffer, uint64_t count);
void UartClose(int32_t fd);

#ifdef __cplusplus
}
#endif

#endif
