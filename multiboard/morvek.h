// SPDX-License-Identifier: MIT
/*
 * libmorvek: one library for several RTU boards. morvekInit finds the board from the host name
 * and every morvek operation then goes to that board's driver; an operation the board does not
 * have returns 0 and does nothing.
 *
 * Results: 0 or a non-negative value is success, failure is -1 unless a driver names another
 * code. Channels are 8-bit numbers; 255 addresses all channels of a kind at once, the value or
 * result then being a bit mask with bit i for channel i.
 *
 * Calling order: morvekInit first (on a corvelo board morvekComInit next), then any operation,
 * morvekExit last; morvekInitSPI needs no morvekInit before it. The library takes no locks: call
 * it from one thread, or serialise the calls. The only thread it starts is the CAN receive
 * thread, which morvekCanReceive joins before it returns.
 *
 * This header also brings in the serial, CAN and driver headers of the library. The common
 * device API of the ombrel unit, which the library also carries, is declared in devapi.h.
 */
#ifndef MORVEK_H
#define MORVEK_H

#include <stdint.h>

#include "morvek_brask.h"
#include "morvek_can.h"
#include "morvek_corvelo.h"
#include "morvek_dovan.h"
#include "morvek_pelk.h"
#include "morvek_pelk_lan2.h"
#include "morvek_sarn.h"
#include "morvek_tollen.h"
#include "morvek_uart.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Board kinds, as held in board_flag. Only BOARD_NONE has a fixed value; the others are shown
 * in morvekInit's "board_flag:%d" line. */
enum morvek_board {
  BOARD_NONE = 0,
  BOARD_PELK = 1,
  BOARD_MIRT = 2,
  BOARD_DOVAN = 3,
  BOARD_SARN = 4,
  BOARD_CORVELO = 5,
  BOARD_BRASK = 6
};

/* The board kind in use: written by morvekInit and morvekInitSPI, read by every operation. */
extern int32_t board_flag;

/* Board detection from "/etc/hostname" (exact, case-sensitive names). */
int32_t arm_board_check(void);
int32_t x86_board_check(void);

int32_t morvekInit(void);
int32_t morvekExit(void);

/* Serial ports. speed_code is a termios speed code (B9600, ...), not a number of bit/s. On a
 * corvelo board morvekComInit opens the light controller's line (0, not the descriptor) and
 * morvekComReceive reads from it, returning the number of bytes received; elsewhere receiving
 * gives 0, or -1 for a length below 1 or above INT32_MAX (nothing read). */
int32_t morvekComInit(const char *path, int32_t speed_code);
int32_t morvekComSend(int32_t port, const char *text, uint64_t length);
int32_t morvekComReceive(int32_t port, char *buffer, uint64_t length);

/* Digital I/O; io_type selects the board's I/O path (1 on pelk, dovan and brask, 2 on mirt). */
int32_t morvekGpioOutSet(uint8_t channel, uint8_t value, int32_t io_type);
int32_t morvekGpioOutGet(uint8_t channel, uint32_t *result, int32_t io_type);
int32_t morvekGpioInGet(uint8_t channel, uint32_t *result, int32_t io_type);
int32_t morvekGpioLedSet(uint8_t channel, uint8_t value);
int32_t morvekBuzzer(void);
int32_t morvekAdcGet(uint8_t channel, uint64_t *result);
int32_t morvekWdt(uint8_t enable, int32_t timeout);

/* CAN. morvekCanReceive prints every received frame until the bus has been quiet for the given
 * period; it returns 0 once its thread has ended, 1 when the thread cannot be started. */
int32_t morvekCanInit(const char *name, int32_t bitrate);
int32_t morvekCanSend(const char *name, uint32_t id, int32_t length, const uint8_t *data);
int32_t morvekCanReceive(const char *name, int32_t seconds, int32_t microseconds);

/* SPI. morvekInitSPI makes any board a sarn board. */
int32_t morvekInitSPI(const char *path, uint8_t mode, uint8_t bits, uint32_t max_speed_hz);
int32_t morvekSendSPI(const uint8_t *data, uint8_t length);
int32_t morvekReceiveSPI(const uint8_t *command, uint8_t command_length, uint8_t *reply,
                         int32_t reply_length);
int32_t morvekCloseSPI(void);

/* Light controller (corvelo). Buffers hold at least 26 bytes. */
int32_t morvekGetState(void);
int32_t morvekSetLedBrightness(uint8_t unused, uint8_t brightness);
int32_t morvekReadLightInfo(uint8_t *buffer);
int32_t morvekSoftwareTrigger(int32_t count);
int32_t morvekLedOffTmr(uint8_t unused, uint16_t time);
int32_t morvekLedTriggerTmr(uint8_t unused, uint16_t time);
int32_t morvekTriggerDelay(uint8_t unused, uint16_t time);
int32_t morvekTriggerTmr(uint8_t unused, uint16_t time);
int32_t morvekSaveParam(void);
int32_t morvekReadParam(uint8_t *buffer);
int32_t morvekGetMcuVersion(uint32_t *version);
int32_t morvekTriggerControl(uint8_t value);

#ifdef __cplusplus
}
#endif

#endif
