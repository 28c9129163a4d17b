// SPDX-License-Identifier: MIT
/**
 * @file
 * libmorvek CAN access over SocketCAN raw sockets. Interface names have at most 15 characters
 * and frames at most 8 data bytes; longer names and lengths outside 0 to 8 are refused with a
 * message on standard error. The set-up runs the ifconfig and ip utilities found through PATH,
 * each with an argument vector, never through a shell. Results do not tell success from
 * failure: failures are reported on standard error.
 */
#ifndef MORVEK_CAN_H
#define MORVEK_CAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The interface the receive thread watches (kept alive by the caller of morvekCanReceive). */
extern const char *receive_can;
/** The receive thread's quiet period, whole seconds. */
extern int32_t time_sec;
/** The receive thread's quiet period, microseconds: 0 to 999999; another value ends the thread
 * with "Error in select". */
extern int32_t time_usec;

/**
 * Takes the interface down when it is up (checkAndShutdownCan), then up at the bit rate
 * (set_can_bitrate).
 *
 * @param name     The interface.
 * @param bitrate  Bit/s.
 * @return 0, always.
 */
int32_t CanInit(const char *name, int32_t bitrate);

/**
 * Runs "ifconfig NAME" and, when a line of its output contains "UP", "ip link set NAME down".
 *
 * @param name  The interface.
 */
void checkAndShutdownCan(const char *name);

/**
 * Runs "ip link set NAME up type can bitrate RATE" and waits for it; its exit status is not
 * looked at, its messages go to standard error.
 *
 * @param name     The interface.
 * @param bitrate  Bit/s.
 */
void set_can_bitrate(const char *name, int32_t bitrate);

/**
 * Sends one frame on a raw socket of its own. A failed step is reported with perror ("Error
 * while opening socket", "Error in ioctl", "Error in socket bind"); a failed write is not.
 *
 * @param name    The interface.
 * @param id      The identifier word as given, SocketCAN flags included.
 * @param length  Data bytes, 0 to 8.
 * @param data    The data.
 * @return 0, always.
 */
int32_t can_send(const char *name, uint32_t id, int32_t length, const uint8_t *data);

/**
 * Receive thread body: prints "Received data: " and the data bytes ("%02x ") of every frame on
 * receive_can until no frame came for time_sec seconds and time_usec microseconds, or on "Error
 * in select" or "Error in socket read".
 *
 * @param unused  Not used.
 * @return Null.
 */
void *can_receive(void *unused);

#ifdef __cplusplus
}
#endif

#endif
