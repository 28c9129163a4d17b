// SPDX-License-Identifier: MIT
/**
 * @file
 * Hardware watchdog of the gateway board, found through the watchdog class in sysfs (the first
 * "/sys/class/watchdog/" entry by name, whose uevent names the device). The library keeps one
 * descriptor to it, opened by the first call that needs it; only vorq_watchdog_disable closes
 * it, after stopping the watchdog, and the next call finds and opens the device again.
 *
 * A watchdog that cannot be found, opened or driven is fatal: the call prints the error on
 * standard error ("program:function:number: message[: system error]") and ends the process
 * with status 255. So apart from the two EINVAL cases below, every call returns 0.
 *
 * All calls may run from any thread; they are serialised by one lock.
 */
#ifndef KELVAR_WATCHDOG_H
#define KELVAR_WATCHDOG_H

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Arms the watchdog with a timeout (WDIOC_SETTIMEOUT; the driver may adjust it). Fatal: 240
 * "Failed to open watchdog", 247 "Failed to setup timeout of the watchdog", and the discovery's
 * reports.
 *
 * @param seconds  The timeout.
 * @return 0.
 */
int vorq_watchdog_settimeout(int seconds);

/**
 * vorq_watchdog_settimeout, except that 0 seconds is refused and touches nothing.
 *
 * @param seconds  The timeout, not 0.
 * @return 0; -1 with EINVAL for 0 seconds.
 */
int vorq_watchdog_enable(int seconds);

/**
 * Stores the timeout in effect (WDIOC_GETTIMEOUT). Fatal: 274 "Failed to open watchdog", 281
 * "Failed to setup timeout of the watchdog".
 *
 * @param seconds  Receives the timeout.
 * @return 0; -1 with EINVAL for a null pointer.
 */
int vorq_watchdog_gettimeout(int *seconds);

/**
 * Feeds the watchdog (writes "kick"). Fatal: 302 "Failed to open watchdog", 308 "Failed to
 * kick the watchdog".
 *
 * @return 0.
 */
int vorq_watchdog_kick(void);

/**
 * Stops the watchdog (WDIOC_SETOPTIONS with WDIOS_DISABLECARD) and closes it; a device that
 * cannot be opened makes this a no-op. Fatal: 216 "Failed to stop the watchdog".
 *
 * @param ignored  Not used.
 * @return 0.
 */
int vorq_watchdog_disable(int ignored);

/**
 * vorq_watchdog_settimeout(60).
 *
 * @return 0, or -1.
 */
int RUV_WdtEnable(void);

/**
 * vorq_watchdog_disable.
 *
 * @return 0, or -1.
 */
int RUV_WdtDisable(void);

/**
 * vorq_watchdog_settimeout(seconds).
 *
 * @param seconds  The timeout.
 * @return 0, or -11.
 */
int RUV_WdtSetTime(int seconds);

/**
 * vorq_watchdog_kick.
 *
 * @return 0, or -11.
 */
int RUV_WdtFeed(void);

#ifdef __cplusplus
}
#endif

#endif
