// SPDX-License-Identifier: MIT
/*
 * Hardware watchdog of the gateway board, found through the watchdog class in sysfs. The
 * library keeps one descriptor to it, opened by the first call that needs it; only
 * vorq_watchdog_disable closes it, after stopping the watchdog.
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

/* Arms the watchdog with a timeout in seconds (the driver may adjust it). */
int vorq_watchdog_settimeout(int seconds);

/* vorq_watchdog_settimeout, except that 0 seconds gives -1 with EINVAL and touches nothing. */
int vorq_watchdog_enable(int seconds);

/* Stores the timeout in effect; a null pointer gives -1 with EINVAL. */
int vorq_watchdog_gettimeout(int *seconds);

/* Feeds the watchdog. */
int vorq_watchdog_kick(void);

/* Stops the watchdog and closes it (the argument is not used); a device that cannot be opened
 * makes this a no-op. */
int vorq_watchdog_disable(int ignored);

/* vorq_watchdog_settimeout(60) and vorq_watchdog_disable: 0, or -1. */
int RUV_WdtEnable(void);
int RUV_WdtDisable(void);

/* vorq_watchdog_settimeout(seconds) and vorq_watchdog_kick: 0, or -11. */
int RUV_WdtSetTime(int seconds);
int RUV_WdtFeed(void);

#ifdef __cplusplus
}
#endif

#endif
