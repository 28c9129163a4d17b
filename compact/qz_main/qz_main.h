// SPDX-License-Identifier: MIT
/**
 * @file
 * libqz_arm, ioctl build: what the library exports beside the common device API (devapi.h).
 * The keep-alive thread feeds the watchdog every half second and counts keep_count up at each
 * feed; kavri_watchdog_keep_alive resets the count. At ten the thread ends for good and the
 * watchdog is left to expire.
 */
#ifndef QZ_MAIN_H
#define QZ_MAIN_H

#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Feeds counted since the last keep-alive. Shared with the keep-alive thread, which adds to it
 * atomically: read it with an atomic load (__atomic_load_n, or std::atomic_ref in C++). */
extern int32_t keep_count;

/** The keep-alive thread, started by kavri_watchdog_init; neither detached nor joined. */
extern pthread_t tid;

/**
 * Body of the keep-alive thread: on a descriptor of its own, feeds the watchdog of "/dev/qzio"
 * every half second and adds 1 to keep_count, for as long as the count stays below 10; then it
 * closes the descriptor and ends. The next kavri_watchdog_init starts a fresh thread.
 *
 * @param arg  Not used.
 * @return Null.
 */
void *th_keep_alive(void *arg);

#ifdef __cplusplus
}
#endif

#endif
