// SPDX-License-Identifier: MIT
/**
 * @file
 * libmorvek sarn SPI driver: one spidev device, opened and set up by sarn_init_SPI with the
 * caller's mode, word size and clock. Each send or exchange is one transfer of one message, at
 * most 4096 bytes. Callers must not open or close the device while another thread transfers,
 * and serialise their transfers (the driver's scratch buffers are shared).
 */
#ifndef MORVEK_SARN_H
#define MORVEK_SARN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Descriptor of the open SPI device; negative while none is open. */
extern int32_t spi_fd;

/**
 * Does nothing.
 *
 * @return 0.
 */
int32_t sarn_init(void);

/**
 * Does nothing.
 *
 * @return 0.
 */
int32_t sarn_exit(void);

/**
 * Opens the device read-write and sets mode, bits per word and maximum clock. After -2 to -4
 * the device stays open for sarn_close_SPI; a second open without a close leaves the first
 * descriptor open.
 *
 * @param path          The spidev device.
 * @param mode          SPI mode bits, passed to the kernel unchanged.
 * @param bits          Bits per word.
 * @param max_speed_hz  Maximum clock.
 * @return 0; -1 open failed ("can't open device"); -2 mode refused ("can't set spi mode"); -3
 *         word size refused ("can't set bits per word"); -4 clock refused ("can't set max speed
 *         hz"), each through perror.
 */
int32_t sarn_init_SPI(const char *path, uint8_t mode, uint8_t bits, uint32_t max_speed_hz);

/**
 * Clocks out count bytes (those clocked in are dropped).
 *
 * @param data   The bytes.
 * @param count  Their count.
 * @return 0, or 1 ("tx: can't send spi message"), also for count 0 and for missing data.
 */
int32_t sarn_send_SPI(const uint8_t *data, uint8_t count);

/**
 * One transfer of the command bytes followed by reply_length zero bytes; the bytes clocked in
 * after the command go to reply.
 *
 * @param command         The command bytes.
 * @param command_length  Their count.
 * @param reply           Receives the reply.
 * @param reply_length    The reply's length.
 * @return 0; 1 when the kernel refused the transfer (also an empty one), or when the lengths
 *         were refused with a message and nothing transferred (a negative reply length, more
 *         than 4096 bytes in all, a missing buffer).
 */
int32_t sarn_receive_SPI(const uint8_t *command, uint8_t command_length, uint8_t *reply,
                         int32_t reply_length);

/**
 * Closes the device if one is open.
 *
 * @return 0.
 */
int32_t sarn_close_SPI(void);

#ifdef __cplusplus
}
#endif

#endif
