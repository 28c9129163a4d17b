// SPDX-License-Identifier: MIT
/**
 * @file
 * Digital inputs and outputs of the gateway board ("/dev/vorqdi" and "/dev/vorqdo"), with edge
 * triggers on the inputs and one application notifier called for every input whose trigger
 * fired.
 *
 * The handle argument of the channel calls is not used; pass 0. Channels count from 0; the
 * counts come from vorq_dio_open. Results: 0 or a value is success; failures are negative, with
 * errno EINVAL, ENODEV or ENXIO where stated. Messages ("seek failed: ...", "read failed: ...",
 * "write failed: ...") go to standard output.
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

/** Trigger mode "none": the input does not trigger. */
#define VORQ_DIO_TRIGGER_NONE 0
/** Trigger mode "rising": a change from 0 to 1 triggers. */
#define VORQ_DIO_TRIGGER_RISING 1
/** Trigger mode "falling": a change from 1 to 0 triggers. */
#define VORQ_DIO_TRIGGER_FALLING 2
/** Trigger mode "both": every change triggers. */
#define VORQ_DIO_TRIGGER_BOTH 3

/**
 * The application's notifier, called on the library's polling thread for each input whose
 * trigger fired, with the input's level (0 or 1) and the value given at registration. It runs
 * under the notifier lock: it may use the channel and trigger calls, but must not register,
 * replace or remove a notifier nor call vorq_dio_close (each of those waits for the lock or for
 * the thread).
 */
typedef void (*vorq_dio_notifier_fn)(int channel, int level, void *param);

/**
 * Opens the input and output devices (each must be a character device) and counts the
 * channels of the line each shows. Devices already open stay as they are. Prints both device
 * records on standard output.
 *
 * @param flag    Must be 0.
 * @param nr_in   Receives the number of inputs, when not null.
 * @param nr_out  Receives the number of outputs, when not null.
 * @return 0; -1 with EINVAL for a flag other than 0; -1 with ENODEV when a device is missing,
 *         cannot be opened or read, or shows a byte other than '0', '1', NUL or newline, and
 *         then both devices are closed.
 */
int vorq_dio_open(int flag, int *nr_in, int *nr_out);

/**
 * Removes the notifier (stopping the polling thread) and closes both devices.
 *
 * @return 0.
 */
int vorq_dio_close(void);

/**
 * Sets an output, leaving the other outputs as they are: the output line is read, the
 * channel's character replaced and the line written back, one step under the output device's
 * lock.
 *
 * @param handle   Not used; 0.
 * @param channel  0 to the output count - 1.
 * @param value    Not 0 for 1, 0 for 0.
 * @return 0; -1 with ENXIO for a channel out of range; -1 when the line cannot be read; -1 when
 *         the seek fails; -5 when the write is short.
 */
int vorq_dio_setdo(int handle, int channel, int value);

/**
 * The state of an output.
 *
 * @param handle   Not used; 0.
 * @param channel  0 to the output count - 1.
 * @return 0 or 1; -1 on failure (ENXIO for a bad channel).
 */
int vorq_dio_getdo(int handle, int channel);

/**
 * The state of an input.
 *
 * @param handle   Not used; 0.
 * @param channel  0 to the input count - 1.
 * @return 0 or 1; -1 on failure (ENXIO for a bad channel).
 */
int vorq_dio_getdi(int handle, int channel);

/**
 * Sets an input's trigger mode: its word ("none", "rising", "falling", "both") and a NUL go to
 * "/sys/class/misc/vorqdi/trigger_mode_N".
 *
 * @param handle   Not used; 0.
 * @param channel  0 to the input count - 1.
 * @param mode     VORQ_DIO_TRIGGER_NONE to VORQ_DIO_TRIGGER_BOTH.
 * @return The bytes written (the mode's word and its NUL: 5, 7, 8 or 5); -22 for an unknown
 *         mode; -1 with ENXIO for a bad channel; -2 when the mode attribute cannot be opened;
 *         -5 when the write fails.
 */
int vorq_dio_triggermode_set(int handle, int channel, int mode);

/**
 * An input's trigger mode, from the start of its attribute's text.
 *
 * @param handle   Not used; 0.
 * @param channel  0 to the input count - 1.
 * @return The mode, 0 to 3; -1 with ENXIO for a bad channel; -2 when the mode attribute cannot
 *         be opened; -5 when nothing can be read or the mode is not known.
 */
int vorq_dio_triggermode_get(int handle, int channel);

/**
 * Registers the notifier, starting the polling thread, or removes it.
 *
 * Register after vorq_dio_open: a thread started without the input device ends at once, and
 * the notifier is then never called. When a notifier is registered already, fn and param
 * replace it and the running thread goes on with them. A null fn removes the notifier: the
 * thread is cancelled and joined, and once this returns the old notifier is never called
 * again. A failing poll does not end the thread ("[polling_thread_proc:731] errno=N TEXT").
 *
 * @param handle  Not used; 0.
 * @param fn      The notifier, or null to remove it.
 * @param param   Handed back to fn unchanged.
 * @return 0 (also for a removal when none was registered); -1 when the notifier lock cannot be
 *         set up; -2 when the thread cannot start; -3 when the thread cannot be cancelled; -4
 *         when it cannot be joined.
 */
int vorq_dio_register_notifier(int handle, vorq_dio_notifier_fn fn, void *param);

#ifdef __cplusplus
}
#endif

#endif
