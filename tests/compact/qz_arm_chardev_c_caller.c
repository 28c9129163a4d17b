// SPDX-License-Identifier: MIT
/* A C99 caller of libqz_arm, character-device build, built and never run: it must compile
 * against the header and link every function the library exports. */
#include "devapi.h"

void use_every_name(void);

void use_every_name(void) {
  int state = 0;
  int handle = kavri_open_dido();

  kavri_set_do(handle, 0, 1);
  kavri_get_di(handle, 0);
  kavri_close_dido(handle);

  handle = QZ_OpenDevice();
  QZ_OpenFuncLed();
  QZ_OpenRunLed();
  QZ_SetDo(handle, 0, 1);
  QZ_SetRun(handle, 1);
  QZ_GetRun(handle, &state);
  QZ_SetRunLed(handle, 1);
  QZ_GetRunLed(handle, &state);
  QZ_SetAlarm(handle, 1);
  QZ_GetAlarm(handle, &state);
  QZ_SetFuncLed(handle, 1);
  QZ_GetFuncLed(handle, &state);
  kavri_sys_led_on();
  kavri_sys_led_off();
  QZ_CloseFuncLed(handle);
  QZ_CloseRunLed(handle);
  QZ_CloseDevice(handle);

  if (kavri_watchdog_init() > 0) {
    kavri_watchdog_keep_alive();
    kavri_watchdog_close(0);
  }
}

int main(void) { return 0; }
