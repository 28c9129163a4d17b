// SPDX-License-Identifier: MIT
/* A C99 caller of libqz_arm, ioctl build, built and never run: it must compile against the
 * headers and link every function and variable the library exports. */
#include "devapi.h"
#include "qz_main.h"

void use_every_name(void);

void use_every_name(void) {
  int run = 0;
  int fd = kavri_open_dido();
  pthread_t keeper;

  kavri_set_do(fd, 0, 1);
  kavri_get_di(fd, 0);
  kavri_close_dido(fd);

  fd = QZ_OpenDevice();
  QZ_SetDo(fd, 31, 1);
  QZ_GetDi(fd, 31);
  QZ_SetRun(fd, 1);
  QZ_GetRun(fd, &run);
  QZ_CloseDevice(fd);
  kavri_sys_led_on();
  kavri_sys_led_off();

  kavri_watchdog_init();
  kavri_watchdog_keep_alive();
  keeper = tid;
  if (keep_count < 0) {
    th_keep_alive((void *)&keeper);
  }
}

int main(void) { return 0; }
