// SPDX-License-Identifier: MIT
/*
 * User LEDs of the gateway board, served by the kernel's leds-gpio driver once the library has
 * bound the board's "user_leds" device to it.
 *
 * No locking: call vorq_userled_init and vorq_userled_uninit from one thread while no set or
 * get runs.
 */
#ifndef KELVAR_LED_H
#define KELVAR_LED_H

#ifdef __cplusplus
extern "C" {
#endif

/* Actions of vorq_userled_set and of RUV_UsrLed for one LED. */
#define VORQ_USERLED_OFF 0
#define VORQ_USERLED_ON 1
#define VORQ_USERLED_TOGGLE 2

/*
 * Binds the LED device (a device already bound is fine) and counts its LEDs. Returns 0; -19
 * when the bind attribute cannot be opened; -1 when the LED class cannot be listed (the count
 * is then 0).
 */
int vorq_userled_init(void);

/* Unbinds the LED device: 9 (the bytes written) and the count becomes 0; -5 when the write
 * fails; -19 when the unbind attribute cannot be opened. */
int vorq_userled_uninit(void);

/* The number of LEDs found by the last init; 0 before it and after an uninit. */
int vorq_userled_count(void);

/*
 * Switches LED index off, on or toggles it (VORQ_USERLED_*). Returns 0; -1 on failure, with
 * EINVAL for an index not below the count or an unknown action.
 */
int vorq_userled_set(unsigned int index, int action);

/* 1 when LED index is lit, 0 when dark; -1 on failure (EINVAL for a bad index). */
int vorq_userled_get(unsigned int index);

/* vorq_userled_init: 0 or -1. */
int UsrLed_Open(void);

/* vorq_userled_uninit's result (9 on success). */
int UsrLed_Close(void);

/*
 * With index -1, arg is a mask: bit j lights LED j, a clear bit darkens it; every LED is set
 * even after a failure; returns 0, or -1 when there are no LEDs or a set failed. Otherwise arg
 * is an action for LED index: 0, or -16 for a bad index or action or a failed set.
 */
int RUV_UsrLed(int index, int arg);

#ifdef __cplusplus
}
#endif

#endif
