// SPDX-License-Identifier: MIT
/**
 * @file
 * IRIG-B time-code receiver of the gateway board ("/dev/vorqirigb"): switching the receiver and
 * the driver's management of the system time, reading its status, and handing it an initial
 * system time. Nothing is printed.
 *
 * Descriptors come from vorq_irigb_open or IRIGB_DeviceOpen and belong to the caller until
 * passed to vorq_irigb_close or IRIGB_DeviceClose. No locking; each status call is a single
 * positioned read, so status calls on one descriptor may run concurrently.
 *
 * Status word: bits 0 to 7 the receiver state (2 while it has no time code, else its state
 * code 0 to 4), bits 8 to 11 the receiver's code, bits 12 to 15 its four flags; -1 when the
 * status cannot be read or the state code is unknown.
 */
#ifndef KELVAR_IRIGB_H
#define KELVAR_IRIGB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** A time value: seconds, then the fraction of the second in nanoseconds (0 for a source time). */
typedef struct RUV_Time {
  uint32_t sec;    /**< Seconds (the low 32 bits of the status line's field). */
  uint32_t subsec; /**< Nanoseconds of the second; 0 for a source time. */
} RUV_Time;

/**
 * Opens the receiver's device for reading and writing.
 *
 * @param flag  Must be 0.
 * @return The descriptor, or -1; -22 with EINVAL for a flag other than 0.
 */
int vorq_irigb_open(int flag);

/**
 * vorq_irigb_open(0), then the receiver is switched off.
 *
 * @return The descriptor, or -1.
 */
int IRIGB_DeviceOpen(void);

/**
 * Closes a descriptor of the receiver.
 *
 * @param fd  The descriptor.
 * @return close's result.
 */
int vorq_irigb_close(int fd);

/**
 * Closes a descriptor of the receiver (vorq_irigb_close).
 *
 * @param fd  The descriptor.
 * @return close's result.
 */
int IRIGB_DeviceClose(int fd);

/**
 * Switches the receiver on ("enable") or off ("disable").
 *
 * @param fd  The descriptor.
 * @param on  Not 0 for on.
 * @return 0, or -22 for a negative descriptor or a failed write.
 */
int vorq_enable_device(int fd, int on);

/**
 * Switches the receiver on and records it for IRIGB_IsEnabled.
 *
 * @param fd  The descriptor.
 * @return 0, or -22 (the recorded state then unchanged).
 */
int IRIGB_EnableDevice(int fd);

/**
 * Switches the receiver off and records it for IRIGB_IsEnabled.
 *
 * @param fd  The descriptor.
 * @return 0, or -22 (the recorded state then unchanged).
 */
int IRIGB_DisableDevice(int fd);

/**
 * Hands the management of the system time to the driver ("timesync_enable").
 *
 * @param fd  The descriptor.
 * @return 0, or -22 for a negative descriptor or a failed write.
 */
int IRIGB_EnableTimeSyncMgmt(int fd);

/**
 * Takes the management of the system time back from the driver ("timesync_disable").
 *
 * @param fd  The descriptor.
 * @return 0, or -22 for a negative descriptor or a failed write.
 */
int IRIGB_DisableTimeSyncMgmt(int fd);

/**
 * Forces a synchronisation ("timesync").
 *
 * @param fd  The descriptor.
 * @return 0, or -22 for a negative descriptor or a failed write.
 */
int vorq_enable_force_sync(int fd);

/**
 * Forces a synchronisation (vorq_enable_force_sync).
 *
 * @param fd  The descriptor.
 * @return 0, or -22 for a negative descriptor or a failed write.
 */
int IRIGB_ResetTime(int fd);

/**
 * Whether this process switched the receiver on.
 *
 * @return 1 after a successful IRIGB_EnableDevice, 0 before it and after IRIGB_DisableDevice.
 */
int IRIGB_IsEnabled(void);

/**
 * Not supported.
 *
 * @return -1 with errno ENOSYS.
 */
int IRIGB_IsTimeSyncMgmtEnabled(void);

/**
 * Reads and decodes the receiver's status line.
 *
 * @param fd  The descriptor.
 * @return The status word (see the file's description).
 */
int IRIGB_GetStatus(int fd);

/**
 * The same call as IRIGB_GetStatus.
 *
 * @param fd  The descriptor.
 * @return The status word.
 */
int IRIGB_SyncTime(int fd);

/**
 * Whether the receiver has a time code.
 *
 * @param fd  The descriptor.
 * @return A negative status word unchanged; 0 while the receiver has no time code (state 2),
 *         else 1.
 */
int IRIGB_GetPTPState(int fd);

/**
 * The receiver's current time.
 *
 * @param fd  The descriptor.
 * @return The time, by value; 0, 0 when the status word is negative.
 */
RUV_Time RUV_GetTime(int fd);

/**
 * Hands the driver an initial system time: the decimal text of time goes to
 * "/sys/class/misc/vorqirigb/systime_init", whether or not the device is open.
 *
 * @param handle  Not used.
 * @param time    The time.
 * @return 0, or -1 when the attribute cannot be opened or the driver refuses the write.
 */
int RUV_SetTime(int handle, long time);

/**
 * The time source's time.
 *
 * @param fd   The descriptor.
 * @param out  Receives the time (subsec 0) when not null.
 * @return 0; -1 with out zeroed when the status word is negative.
 */
int RUV_GetSourceTime(int fd, RUV_Time *out);

/**
 * The version text.
 *
 * @return "tobe determined".
 */
const char *IRIGB_GetVersion(void);

/**
 * The version text (IRIGB_GetVersion).
 *
 * @return "tobe determined".
 */
const char *vorq_irigb_getversion(void);

/**
 * Nothing to do on this receiver.
 *
 * @return 0.
 */
int IRIGB_SyncTime_Cali(void);

/**
 * Nothing to do on this receiver.
 *
 * @return 0.
 */
int IRIGB_SetTimeZone(void);

/**
 * Nothing to do on this receiver.
 *
 * @return 0.
 */
int vorq_irigb_read(void);

/**
 * Nothing to do on this receiver.
 *
 * @return 0.
 */
int vorq_read_irigb_status(void);

/** Nothing to do on this receiver. */
void vorq_irigb_dump(void);

#ifdef __cplusplus
}
#endif

#endif
