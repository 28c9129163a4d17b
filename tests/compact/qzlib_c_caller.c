// SPDX-License-Identifier: MIT
/* A C99 caller of qzlib, built and never run: it must compile against the headers and link
 * every function and variable the library exports. */
#include "devapi.h"
#include "qzlib.h"

typedef char io_ctl_is_five_words[sizeof(io_ctl_t) == 20 ? 1 : -1];
typedef char dog_ctl_is_two_words[sizeof(dog_ctl_t) == 8 ? 1 : -1];

void use_every_name(void);

void use_every_name(void) {
  io_ctl_t *lines[] = {&g_Run_t, &g_Sys_t, &g_Di1_t, &g_Di2_t, &g_Di3_t,
                       &g_Di4_t, &g_Do1_t, &g_Do2_t, &g_Do3_t, &g_Do4_t};
  int run = 0;
  int handle;

  if (all_init_flag == 0) {
    all_init();
  }
  param_init(lines[0], g_Run_t.num, g_Run_t.mode);
  dev_init(lines[1]);
  check_init_flag(lines[2]);
  read_gpio_value(lines[3]);
  write_gpio_value(lines[9], 1);

  handle = kavri_open_dido();
  kavri_set_do(handle, 0, 1);
  kavri_get_di(handle, 0);
  kavri_close_dido(handle);
  kavri_sys_led_on();
  kavri_sys_led_off();
  if (kavri_watchdog_init() > 0 && g_Dog_t.init_flag == 1) {
    kavri_watchdog_keep_alive();
  }

  handle = QZ_OpenDevice();
  QZ_SetDo(handle, 0, 1);
  QZ_SetRun(handle, 1);
  QZ_GetRun(handle, &run);
  QZ_CloseDevice(handle);
}

int main(void) { return 0; }
