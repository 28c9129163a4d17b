// SPDX-License-Identifier: MIT
/**
 * @file
 * User LEDs of the gateway board, served by the kernel's leds-gpio driver once the library has
 * bound the board's "user_leds" device to it; LED i is "/sys/class/leds/userled-i/brightness".
 * Nothing is printed.
 *
 * No locking: call vorq_userled_init and vorq_userled_uninit from one thread while no set or
 * get runs.
 */
#ifndef KELVAR_LED_H
#define KELVAR_LED_H

#ifdef __cplusplus
extern "C" {
#endif

/** Action of vorq_userled_set and RUV_UsrLed: darken the LED (writes "0\\n"). */
#define VORQ_USERLED_OFF 0
/** Action: light the LED (writes "1\\n"). */
#define VORQ_USERLED_ON 1
/** Action: toggle the LED (reads its brightness; lit becomes dark, dark becomes lit). */
#define VORQ_USERLED_TOGGLE 2

/**
 * Binds the LED device (a device already bound is fine) and counts its LEDs: the entries of
 * "/sys/class/leds" that are symbolic links named "userled-...".
 *
 * @return 0; -19 when the bind attribute cannot be opened; -1 when the LED class cannot be
 *         listed (the count is then 0).
 */
int vorq_userled_init(void);

/**
 * Unbinds the LED device.
 *
 * @return 9 (the bytes written), and the count becomes 0; -5 when the write fails (the count
 *         stays); -19 when the unbind attribute cannot be opened.
 */
int vorq_userled_uninit(void);

/**
 * The number of LEDs.
 *
 * @return The count found by the last init; 0 before it and after an uninit.
 */
int vorq_userled_count(void);

/**
 * Switches an LED off, on or toggles it. A toggle whose read gives nothing changes nothing and
 * returns 0. A failed set leaves the LED as it was.
 *
 * @param index   0 to the count - 1 (unsigned: a negative value is out of range).
 * @param action  VORQ_USERLED_OFF, VORQ_USERLED_ON or VORQ_USERLED_TOGGLE.
 * @return 0; -1 on failure (the brightness not readable and writable, or not opened, read or
 *         written), with EINVAL for an index not below the count or an unknown action.
 */
int vorq_userled_set(unsigned int index, int action);

/**
 * Whether an LED is lit.
 *
 * @param index  0 to the count - 1.
 * @return 1 when its brightness is not 0, 0 when it is; -1 on failure, an empty read included
 *         (EINVAL for a bad index).
 */
int vorq_userled_get(unsigned int index);

/**
 * vorq_userled_init under its older name.
 *
 * @return 0, or -1 when vorq_userled_init failed.
 */
int UsrLed_Open(void);

/**
 * vorq_userled_uninit under its older name.
 *
 * @return vorq_userled_uninit's result (9 on success).
 */
int UsrLed_Close(void);

/**
 * Sets all LEDs from a mask, or one LED by an action.
 *
 * @param index  -1 for all LEDs, else the LED.
 * @param arg    For -1 a mask: bit j lights LED j, a clear bit darkens it (LEDs past bit 31 are
 *               darkened), and every LED is set even after a failure. Otherwise an action,
 *               VORQ_USERLED_OFF to VORQ_USERLED_TOGGLE.
 * @return For -1: 0, or -1 when there are no LEDs or a set failed. Otherwise: 0, or -16 for a
 *         bad index or action or a failed set.
 */
int RUV_UsrLed(int index, int arg);

#ifdef __cplusplus
}
#endif

#endif
