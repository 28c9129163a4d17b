// SPDX-License-Identifier: MIT
/* A small gateway application in strict C99, the way an integrator writes one against the
 * public headers of vorq-hwlib: board information, the watchdog, digital I/O with a notifier,
 * the user LEDs and IRIG-B. Here it runs on the simulated board:
 *     boardsim run --board gateway --set dio.in.0=1 --state state.json -- gateway-app */
#include <vorq-hwlib.h>

#include <stdio.h>

static void on_input(int channel, int level, void *param) {
  unsigned long *events = (unsigned long *)param;
  ++*events;
  printf("input %d now %d\n", channel, level);
}

int main(void) {
  unsigned long events = 0;
  int nr_in = 0, nr_out = 0, seconds = 0, fd, i;
  RUV_Time now, source;

  if (vorq_hwlib_init() == 0)
    printf("vorq-hwlib %s on %s %s\n", vorq_hwlib_version(), get_board_type(), get_board_version());

  if (RUV_WdtEnable() != 0 || vorq_watchdog_gettimeout(&seconds) != 0) return 1;

  if (vorq_dio_open(0, &nr_in, &nr_out) != 0) return 1;
  for (i = 0; i < nr_in; ++i) vorq_dio_triggermode_set(0, i, VORQ_DIO_TRIGGER_BOTH);
  if (vorq_dio_register_notifier(0, on_input, &events) != 0) return 1;
  if (nr_out > 0) vorq_dio_setdo(0, 0, vorq_dio_getdi(0, 0) == 1);

  if (UsrLed_Open() == 0) {
    RUV_UsrLed(-1, 0x5);
    RUV_UsrLed(0, VORQ_USERLED_TOGGLE);
    printf("%d user LEDs, LED 0 %d\n", vorq_userled_count(), vorq_userled_get(0));
  }

  fd = IRIGB_DeviceOpen();
  if (fd >= 0) {
    IRIGB_EnableDevice(fd);
    IRIGB_EnableTimeSyncMgmt(fd);
    now = RUV_GetTime(fd);
    if (RUV_GetSourceTime(fd, &source) == 0)
      printf("IRIG-B %s: status %#x, PTP %d, time %lu.%09lu, source %lu\n", IRIGB_GetVersion(),
             (unsigned int)IRIGB_GetStatus(fd), IRIGB_GetPTPState(fd), (unsigned long)now.sec,
             (unsigned long)now.subsec, (unsigned long)source.sec);
    IRIGB_DisableDevice(fd);
    IRIGB_DeviceClose(fd);
  }

  RUV_WdtFeed();
  vorq_dio_register_notifier(0, NULL, NULL);
  vorq_dio_close();
  UsrLed_Close();
  RUV_WdtDisable();
  printf("%lu input events\n", events);
  return 0;
}
