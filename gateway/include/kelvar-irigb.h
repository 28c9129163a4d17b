// SPDX-License-Identifier: MIT
/*
 * IRIG-B time-code receiver of the gateway board: switching the receiver and the driver's
 * management of the system time, reading its status, and handing it an initial system time.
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

/* A time value: seconds, then the fraction of the second in nanoseconds (0 for a source time). */
typedef struct RUV_Time {
  uint32_t sec;
  uint32_t subsec;
} RUV_Time;

/* Opens the receiver's device: the descriptor or -1. flag must be 0 (else -22, EINVAL). */
int vorq_irigb_open(int flag);

/* vorq_irigb_open(0), then the receiver is switched off: the descriptor or -1. */
int IRIGB_DeviceOpen(void);

/* Close the descriptor: close's result. */
int vorq_irigb_close(int fd);
int IRIGB_DeviceClose(int fd);

/*
 * Commands: 0, or -22 for a negative descriptor or a failed write. vorq_enable_device switches
 * the receiver on (on not 0) or off; IRIGB_EnableDevice and IRIGB_DisableDevice do the same and
 * record the state that IRIGB_IsEnabled reports; IRIGB_EnableTimeSyncMgmt and
 * IRIGB_DisableTimeSyncMgmt hand the system time to the driver or take it back;
 * vorq_enable_force_sync and IRIGB_ResetTime force a synchronisation.
 */
int vorq_enable_device(int fd, int on);
int IRIGB_EnableDevice(int fd);
int IRIGB_DisableDevice(int fd);
int IRIGB_EnableTimeSyncMgmt(int fd);
int IRIGB_DisableTimeSyncMgmt(int fd);
int vorq_enable_force_sync(int fd);
int IRIGB_ResetTime(int fd);

/* 1 after a successful IRIGB_EnableDevice in this process, 0 after IRIGB_DisableDevice. */
int IRIGB_IsEnabled(void);

/* Not supported: -1 with errno ENOSYS. */
int IRIGB_IsTimeSyncMgmtEnabled(void);

/* The status word (see above); IRIGB_SyncTime is the same call. */
int IRIGB_GetStatus(int fd);
int IRIGB_SyncTime(int fd);

/* A negative status word unchanged; 0 while the receiver has no time code, else 1. */
int IRIGB_GetPTPState(int fd);

/* The receiver's current time; 0, 0 when the status word is negative. */
RUV_Time RUV_GetTime(int fd);

/* Hands the driver an initial system time (handle is not used): 0, or -1 when it is refused. */
int RUV_SetTime(int handle, long time);

/* Stores the time source's time through out (when not null): 0; -1 with out zeroed when the
 * status word is negative. */
int RUV_GetSourceTime(int fd, RUV_Time *out);

/* The version text, "tobe determined". */
const char *IRIGB_GetVersion(void);
const char *vorq_irigb_getversion(void);

/* Nothing to do on this receiver: they return 0. */
int IRIGB_SyncTime_Cali(void);
int IRIGB_SetTimeZone(void);
int vorq_irigb_read(void);
int vorq_read_irigb_status(void);
void vorq_irigb_dump(void);

#ifdef __cplusplus
}
#endif

#endif
