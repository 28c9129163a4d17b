// SPDX-License-Identifier: MIT
/*
 * libmorvek CAN access over SocketCAN raw sockets. Interface names have at most 15 characters
 * and frames at most 8 data bytes; longer names and lengths outside 0 to 8 are refused with a
 * message on standard error. The set-up runs the ifconfig and ip utilities found through PATH.
 * Results do not tell success from failure: failures are reported on standard error.
 */
#ifndef MORVEK_CAN_H
#define MORVEK_CAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Read by the receive thread: the interface name (kept alive by the caller of
 * morvekCanReceive) and the quiet period that ends it (time_usec 0 to 999999; another value
 * ends the thread with "Error in select"). */
extern const char *receive_can;
extern int32_t time_sec;
extern int32_t time_usec;

/* Takes the interface down when it is up, then up at the bit rate. 0 always. */
int32_t CanInit(const char *name, int32_t bitrate);
void checkAndShutdownCan(const char *name);
void set_can_bitrate(const char *name, int32_t bitrate);
/* Sends one frame with the identifier word as given (SocketCAN flags included). 0 always. */
int32_t can_send(const char *name, uint32_t id, int32_t length, const uint8_t *data);
/* Receive thread body: prints "Received data: " and the data bytes of every frame on
 * receive_can until no frame came for time_sec seconds and time_usec microseconds. */
void *can_receive(void *unused);

#ifdef __cplusplus
}
#endif

#endif
