// SPDX-License-Identifier: MIT
/*
 * Digital inputs and outputs of the gateway board, with edge triggers on the inputs and one
 * application notifier called for every input whose trigger fired.
 *
 * The handle argument of the channel calls is not used; pass 0. Channels count from 0; the
 * counts come from vorq_dio_open. Results: 0 or a value is success; failures are negative, with
 * errno EINVAL, ENODEV or ENXIO where stated.
 *
 * Threads: the channel and trigger calls may run concurrently from any thread; each one locks
 * the device it uses, and vorq_dio_setdo's read-modify-write of the output line is one step.
 * Registration, removal and vorq_dio_close are made from one thread at a time.
 */
#ifndef KELVAR_DIO_H
#define KELVAR_DIO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Trigger modes of vorq_dio_triggermode_set and vorq_dio_triggermode_get. */
#define VORQ_DIO_TRIGGER_NONE 0
#define VORQ_DIO_TRIGGER_RISING 1
#define VORQ_DIO_TRIGGER_FALLING 2
#define VORQ_DIO_TRIGGER_BOTH 3

/*
 * Called on the library's polling thread for each input whose trigger fired, with the input's
 * level (0 or 1) and the value given at registration. It runs under the notifier lock: it may
 * use the channel and trigger calls, but must not register, replace or remove a notifier nor
 * call vorq_dio_close (each of those waits for the lock or for the thread).
 */
typedef void (*vorq_dio_notifier_fn)(int channel, int level, void *param);

/*
 * Opens the input and output devices. flag must be 0 (else -1, EINVAL). Returns 0 and stores
 * the channel counts through the pointers that are not null; -1 with ENODEV when a device
 * cannot be opened, and then both devices are closed. Devices already open stay as they are.
 * Prints both device records on standard output.
 */
int vorq_dio_open(int flag, int *nr_in, int *nr_out);

/* Removes the notifier (stopping the polling thread) and closes both devices. Returns 0. */
int vorq_dio_close(void);

/*
 * Sets output channel to 1 (value not 0) or 0, leaving the other outputs as they are.
 * Returns 0; -1 with ENXIO for a channel out of range; -1 when the line cannot be read; -1 when
 * the seek fails; -5 when the write is short.
 */
int vorq_dio_setdo(int handle, int channel, int value);

/* The state of an output or an input: 0 or 1; -1 on failure (ENXIO for a bad channel). */
int vorq_dio_getdo(int handle, int channel);
int vorq_dio_getdi(int handle, int channel);

/*
 * Sets an input's trigger mode (VORQ_DIO_TRIGGER_*). Returns the bytes written (the mode's
 * word and its NUL); -22 for an unknown mode; -1 with ENXIO for a bad channel; -2 when the
 * mode attribute cannot be opened; -5 when the write fails.
 */
int vorq_dio_triggermode_set(int handle, int channel, int mode);

/*
 * An input's trigger mode (0 to 3); -1 with ENXIO for a bad channel; -2 when the mode attribute
 * cannot be opened; -5 when nothing can be read or the mode is not known.
 */
int vorq_dio_triggermode_get(int handle, int channel);

/*
 * Registers fn with param, starting the polling thread. Register after vorq_dio_open: a thread
 * started without the input device ends at once, and the notifier is then never called. When a
 * notifier is registered already, fn and param replace it and the running thread goes on with
 * them. Returns 0; -1 when the notifier lock cannot be set up; -2 when the thread cannot start.
 *
 * A null fn removes the notifier: the thread is cancelled and joined, and once this returns the
 * old notifier is never called again. Returns 0 (also when none was registered); -3 when the
 * thread cannot be cancelled; -4 when it cannot be joined.
 */
int vorq_dio_register_notifier(int handle, vorq_dio_notifier_fn fn, void *param);

#ifdef __cplusplus
}
#endif

#endif
