// SPDX-License-Identifier: MIT
/*
 * A sample RTU application on the common device API. It opens the board's digital I/O and
 * device, arms the hardware watchdog, and then, once a second, mirrors each digital input
 * onto the output of the same number, blinks the system lamp and feeds the watchdog. At the
 * end it clears the run state and closes what it opened. It is built unchanged against every
 * build of the API (qzlib, libqz_arm in either build).
 *
 *   sample_rtu [CYCLES]     CYCLES from 1 to 3600, 3 if not given
 *
 * Exit status: 0, 1 when the board cannot be opened, 2 for a bad argument.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "devapi.h"

enum { channels = 4, default_cycles = 3, max_cycles = 3600 };

static int parse_cycles(int argc, char **argv) {
  char *end;
  long n;

  if (argc < 2) {
    return default_cycles;
  }
  n = strtol(argv[1], &end, 10);
  if (argc > 2 || end == argv[1] || *end != '\0' || n < 1 || n > max_cycles) {
    return -1;
  }
  return (int)n;
}

static void wait_a_second(void) {
  struct timespec left = {1, 0};
  while (nanosleep(&left, &left) != 0) {
  }
}

int main(int argc, char **argv) {
  int cycles = parse_cycles(argc, argv);
  int dido, device, timeout, cycle, ch;

  if (cycles < 0) {
    fprintf(stderr, "usage: sample_rtu [CYCLES]   (1 to %d)\n", max_cycles);
    return 2;
  }
  dido = kavri_open_dido();
  if (dido < 0) {
    fprintf(stderr, "sample_rtu: cannot open the digital I/O\n");
    return 1;
  }
  /* The device handle serves the run state; some builds prepare the lamp lines here too. */
  device = QZ_OpenDevice();
  if (device < 0) {
    fprintf(stderr, "sample_rtu: cannot open the device\n");
    kavri_close_dido(dido);
    return 1;
  }
  timeout = kavri_watchdog_init();
  if (timeout < 0) {
    fprintf(stderr, "sample_rtu: cannot arm the watchdog\n");
    QZ_CloseDevice(device);
    kavri_close_dido(dido);
    return 1;
  }
  if (QZ_SetRun(device, 1) < 0) {
    fprintf(stderr, "sample_rtu: cannot set the run state\n");
  }
  for (cycle = 0; cycle < cycles; ++cycle) {
    int in[channels];
    for (ch = 0; ch < channels; ++ch) {
      in[ch] = kavri_get_di(dido, ch);
      if (in[ch] >= 0 && kavri_set_do(dido, ch, in[ch]) < 0) {
        fprintf(stderr, "sample_rtu: cannot set output %d\n", ch);
      }
    }
    if (cycle % 2 == 0) {
      kavri_sys_led_on();
    } else {
      kavri_sys_led_off();
    }
    if (kavri_watchdog_keep_alive() < 0) {
      fprintf(stderr, "sample_rtu: the watchdog was not fed\n");
    }
    printf("cycle %d: inputs %d %d %d %d\n", cycle + 1, in[0], in[1], in[2], in[3]);
    fflush(stdout);
    if (cycle + 1 < cycles) {
      wait_a_second();
    }
  }
  QZ_SetRun(device, 0);
  QZ_CloseDevice(device);
  kavri_close_dido(dido);
  return 0;
}
