// SPDX-License-Identifier: MIT
/**
 * @file
 * libmorvek: one library for several RTU boards. morvekInit finds the board from the host name
 * and every morvek operation then goes to that board's driver; an operation the board does not
 * have returns 0, prints nothing and touches no argument. The manual page is libmorvek(3).
 *
 * Results: 0 or a non-negative value is success, failure is -1 unless a driver names another
 * code; the dispatcher returns the driver's result unchanged. Channels are 8-bit numbers; 255
 * addresses all channels of a kind at once, the value or result then being a bit mask with bit
 * i for channel i. Speed codes are termios speed codes (B9600, ...), not numbers of bit/s.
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

/** Board kinds, as held in board_flag. Only BOARD_NONE has a fixed value; the others are shown
 * in morvekInit's "board_flag:%d" line. */
enum morvek_board {
  BOARD_NONE = 0,    /**< No board detected (any other host name). */
  BOARD_PELK = 1,    /**< Host name "pelk": pelk_ driver, io_type 1, CAN. */
  BOARD_MIRT = 2,    /**< Host name "pelk-lan2": mirt_ and pelk_lan2_ driver, io_type 2, CAN. */
  BOARD_DOVAN = 3,   /**< Host name "dovan": dovan_ driver, io_type 1, CAN. */
  BOARD_SARN = 4,    /**< Never detected: set by morvekInitSPI; sarn_ driver. */
  BOARD_CORVELO = 5, /**< Host name "nuvastra-desktop": corvelo_ light controller. */
  BOARD_BRASK = 6    /**< Host names "brask-desktop" and "kylinos": brask_ driver, io_type 1. */
};

/** The board kind in use: written by morvekInit and morvekInitSPI, read by every operation. */
extern int32_t board_flag;

/**
 * Board detection from "/etc/hostname": its first line, cut at the first line feed (a carriage
 * return or trailing blanks stay part of the name), printed as "Hostname: NAME" and compared
 * exactly with "pelk", "pelk-lan2", "nuvastra-desktop", "dovan", "brask-desktop", "kylinos".
 *
 * @return The board kind; BOARD_NONE for any other name, and when the file cannot be opened
 *         (perror "Error opening file") or holds no line ("Error reading from file" on standard
 *         error).
 */
int32_t arm_board_check(void);

/**
 * The detector for x86 hosts.
 *
 * @return BOARD_NONE, always.
 */
int32_t x86_board_check(void);

/**
 * Detects the board and starts its driver; prints "board_flag:N" once a kind is found.
 *
 * @return -1 when no board is detected (board_flag BOARD_NONE); otherwise the kind's init:
 *         pelk_init (-1 when the controller line cannot be opened), or 0 for the others.
 */
int32_t morvekInit(void);

/**
 * Stops the driver of the kind (board_flag stays as it is).
 *
 * @return The exit function's result, 0.
 */
int32_t morvekExit(void);

/**
 * Opens an application serial port: pelk_OpenUart, pelk_lan2_OpenUart (mirt), dovan_OpenUart,
 * brask_OpenUart. On a corvelo board it opens the light controller's line (corvelo_OpenUart, at
 * 115200 bit/s whatever the speed code).
 *
 * @param path        The tty device.
 * @param speed_code  A termios speed code such as B9600.
 * @return The descriptor (corvelo: 0, the driver keeps it), or -1 (a null path: EINVAL, nothing
 *         opened).
 */
int32_t morvekComInit(const char *path, int32_t speed_code);

/**
 * Writes a text to a serial port in one write, up to its terminating zero (pelk, mirt, dovan,
 * brask; not corvelo).
 *
 * @param port    The descriptor from morvekComInit.
 * @param text    The text.
 * @param length  Not used.
 * @return 0, or -1 for a null text.
 */
int32_t morvekComSend(int32_t port, const char *text, uint64_t length);

/**
 * Reads from a serial port into a zero-terminated buffer: until length - 1 bytes came or a read
 * returned 0 or less (after 0.1 s of silence on pelk, mirt and dovan; brask waits for each first
 * byte). On a corvelo board it reads length bytes from the controller's line
 * (corvelo_receive_data).
 *
 * @param port    The descriptor from morvekComInit (not used on corvelo).
 * @param buffer  Receives the bytes and a terminating zero.
 * @param length  The buffer's size.
 * @return 0 (corvelo: the number of bytes received); -1 (nothing touched) for a null buffer or a
 *         length below 1 or above INT32_MAX.
 */
int32_t morvekComReceive(int32_t port, char *buffer, uint64_t length);

/**
 * Writes digital outputs: pelk_gpio_out, dovan_gpio_out and brask_gpio_out with io_type 1,
 * mirt_gpio_out with 2, corvelo_set_do with any io_type. Another io_type gives 0 and calls
 * nothing.
 *
 * @param channel  The output, or 255 for all (value a mask).
 * @param value    The value.
 * @param io_type  The board's I/O path selector.
 * @return The driver's result.
 */
int32_t morvekGpioOutSet(uint8_t channel, uint8_t value, int32_t io_type);

/**
 * Reads digital outputs back: pelk_do_get, dovan_do_get and brask_do_get with io_type 1,
 * mirt_do_get with 2.
 *
 * @param channel  The output, or 255 for all.
 * @param result   Receives the state (a mask for 255).
 * @param io_type  The board's I/O path selector.
 * @return The driver's result.
 */
int32_t morvekGpioOutGet(uint8_t channel, uint32_t *result, int32_t io_type);

/**
 * Reads digital inputs: pelk_gpio_in, dovan_gpio_in and brask_gpio_in with io_type 1,
 * mirt_gpio_in with 2.
 *
 * @param channel  The input, or 255 for all.
 * @param result   Receives the level (a mask for 255).
 * @param io_type  The board's I/O path selector.
 * @return The driver's result.
 */
int32_t morvekGpioInGet(uint8_t channel, uint32_t *result, int32_t io_type);

/**
 * Sets status LEDs: pelk_led, mirt_led, dovan_led, corvelo_led (value only).
 *
 * @param channel  The LED, or 255 for all (value a mask).
 * @param value    The value.
 * @return The driver's result.
 */
int32_t morvekGpioLedSet(uint8_t channel, uint8_t value);

/**
 * Plays the buzzer chirp (about 0.43 s): pelk, mirt, dovan, brask.
 *
 * @return The driver's result: 0, or 1 when a file cannot be opened.
 */
int32_t morvekBuzzer(void);

/**
 * Reads analogue inputs (mirt_adc_get; mirt only).
 *
 * @param channel  The input, or 255 for all.
 * @param result   Receives the reading.
 * @return The driver's result.
 */
int32_t morvekAdcGet(uint8_t channel, uint64_t *result);

/**
 * Sets the watchdog's timeout and starts or stops it: pelk_wdt, mirt_wdt, dovan_wdt, brask_wdt.
 *
 * @param enable   0 stops, anything else starts.
 * @param timeout  Seconds.
 * @return The driver's result: 0, or -1.
 */
int32_t morvekWdt(uint8_t enable, int32_t timeout);

/**
 * Brings a CAN interface up at a bit rate (CanInit; pelk, mirt, dovan).
 *
 * @param name     The interface, such as "can0".
 * @param bitrate  Bit/s.
 * @return 0.
 */
int32_t morvekCanInit(const char *name, int32_t bitrate);

/**
 * Sends one CAN frame (can_send; pelk, mirt, dovan).
 *
 * @param name    The interface.
 * @param id      The identifier word, SocketCAN flags included.
 * @param length  Data bytes, 0 to 8.
 * @param data    The data.
 * @return 0.
 */
int32_t morvekCanSend(const char *name, uint32_t id, int32_t length, const uint8_t *data);

/**
 * Prints every received CAN frame until the bus has been quiet for the given period (pelk,
 * mirt, dovan): prints "Calling can_receive for CAN interface: NAME" on every kind, then runs
 * can_receive on a thread and joins it. The caller keeps name alive until the call returns;
 * callers serialise these calls.
 *
 * @param name          The interface.
 * @param seconds       Quiet period, seconds.
 * @param microseconds  Quiet period, microseconds (0 to 999999).
 * @return 0 once the thread has ended; 1 when it cannot be started (perror "Failed to create
 *         receive thread").
 */
int32_t morvekCanReceive(const char *name, int32_t seconds, int32_t microseconds);

/**
 * Makes any board a sarn board and opens the SPI device (sarn_init_SPI). Needs no morvekInit
 * before it; afterwards the operations of the earlier kind return 0.
 *
 * @param path          The spidev device.
 * @param mode          SPI mode bits.
 * @param bits          Bits per word.
 * @param max_speed_hz  Maximum clock.
 * @return sarn_init_SPI's result.
 */
int32_t morvekInitSPI(const char *path, uint8_t mode, uint8_t bits, uint32_t max_speed_hz);

/**
 * Clocks out bytes on the SPI link (sarn_send_SPI; sarn only).
 *
 * @param data    The bytes.
 * @param length  Their count.
 * @return sarn_send_SPI's result.
 */
int32_t morvekSendSPI(const uint8_t *data, uint8_t length);

/**
 * Sends a command and reads its reply in one SPI transfer (sarn_receive_SPI; sarn only).
 *
 * @param command         The command bytes.
 * @param command_length  Their count.
 * @param reply           Receives the reply.
 * @param reply_length    The reply's length.
 * @return sarn_receive_SPI's result.
 */
int32_t morvekReceiveSPI(const uint8_t *command, uint8_t command_length, uint8_t *reply,
                         int32_t reply_length);

/**
 * Closes the SPI device (sarn_close_SPI; sarn only).
 *
 * @return 0.
 */
int32_t morvekCloseSPI(void);

/**
 * The light controller's state byte (corvelo_get_state; corvelo only).
 *
 * @return The state, 0 to 255, or -1.
 */
int32_t morvekGetState(void);

/**
 * Sets the light's brightness (corvelo_set_brightness; corvelo only).
 *
 * @param unused      Not used.
 * @param brightness  The level.
 * @return 0, or -1.
 */
int32_t morvekSetLedBrightness(uint8_t unused, uint8_t brightness);

/**
 * Reads the light information block (corvelo_read_light_info; corvelo only).
 *
 * @param buffer  At least 26 bytes.
 * @return 0, or -1.
 */
int32_t morvekReadLightInfo(uint8_t *buffer);

/**
 * Triggers the light (corvelo_software_trigger; corvelo only).
 *
 * @param count  Trigger count; only its low 8 bits are passed on (257 triggers once).
 * @return 0, or -1.
 */
int32_t morvekSoftwareTrigger(int32_t count);

/**
 * Sets the LED off timer (corvelo_led_tmr; corvelo only).
 *
 * @param unused  Not used.
 * @param time    In the controller's unit.
 * @return 0, or -1.
 */
int32_t morvekLedOffTmr(uint8_t unused, uint16_t time);

/**
 * Sets the trigger LED timer (corvelo_trigger_led_tmr; corvelo only).
 *
 * @param unused  Not used.
 * @param time    In the controller's unit.
 * @return 0, or -1.
 */
int32_t morvekLedTriggerTmr(uint8_t unused, uint16_t time);

/**
 * Sets the trigger delay (corvelo_trigger_delay; corvelo only).
 *
 * @param unused  Not used.
 * @param time    In the controller's unit.
 * @return 0, or -1.
 */
int32_t morvekTriggerDelay(uint8_t unused, uint16_t time);

/**
 * Sets the trigger timer (corvelo_trigger_tmr; corvelo only).
 *
 * @param unused  Not used.
 * @param time    In the controller's unit.
 * @return 0, or -1.
 */
int32_t morvekTriggerTmr(uint8_t unused, uint16_t time);

/**
 * Makes the controller store its parameters (corvelo_save_param; corvelo only).
 *
 * @return 0, or -1.
 */
int32_t morvekSaveParam(void);

/**
 * Reads the parameter block (corvelo_read_param; corvelo only).
 *
 * @param buffer  At least 26 bytes.
 * @return 0, or -1.
 */
int32_t morvekReadParam(uint8_t *buffer);

/**
 * Reads the controller's firmware version (corvelo_get_version; corvelo only).
 *
 * @param version  Receives the version.
 * @return 0, or -1.
 */
int32_t morvekGetMcuVersion(uint32_t *version);

/**
 * Sends the trigger control command (corvelo_control_tri; corvelo only).
 *
 * @param value  The command's value.
 * @return 0, or -1.
 */
int32_t morvekTriggerControl(uint8_t value);

#ifdef __cplusplus
}
#endif

#endif
