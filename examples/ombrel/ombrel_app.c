// SPDX-License-Identifier: MIT
/*
 * A small RTU application on the ombrel unit, written against the common device API: it
 * starts the board, arms the watchdog, sets the outputs to a pattern, reports the inputs and
 * the run line, shows its state on the lamps, feeds the watchdog and closes the lines.
 *
 *     ombrel_app [PATTERN]    PATTERN 0 to 15, bit i for output i (5 when left out)
 *
 * On the simulated unit:  boardsim run --board dovan --set gpio.99=1 -- ombrel_app 5
 */
#include <stdio.h>
#include <stdlib.h>

#include "devapi.h"

enum { outputs = 4, inputs = 4 };

static int fail(const char *what) {
  fprintf(stderr, "ombrel_app: %s\n", what);
  return 1;
}

int main(int argc, char **argv) {
  long pattern = 5;
  if (argc > 2) return fail("usage: ombrel_app [PATTERN]");
  if (argc == 2) {
    char *end = NULL;
    pattern = strtol(argv[1], &end, 0);
    if (*argv[1] == '\0' || *end != '\0' || pattern < 0 || pattern > 15)
      return fail("the pattern is a number from 0 to 15");
  }

  if (kavri_init() != 0) return fail("this is not an ombrel unit");
  const int handle = kavri_open_dido();
  if (handle < 0) return fail("cannot prepare the I/O lines");
  if (kavri_watchdog_init() < 0) return fail("cannot arm the watchdog");

  for (int channel = 0; channel < outputs; ++channel) {
    if (kavri_set_do(handle, channel, (int)((pattern >> channel) & 1)) != 0)
      return fail("cannot set an output");
  }
  printf("inputs:");
  for (int channel = 0; channel < inputs; ++channel) printf(" %d", kavri_get_di(handle, channel));
  printf("\n");

  /* The run line is the system lamp's: running darkens it. */
  int run = -1;
  if (QZ_SetRun(handle, 1) != 0 || QZ_GetRun(handle, &run) != 0)
    return fail("cannot reach the run line");
  printf("run: %d\n", run);
  if (kavri_time_led_on() != 0 || kavri_warn_led_off() != 0 || kavri_buff_led_off() != 0)
    return fail("cannot set the lamps");

  if (kavri_watchdog_keep_alive() != 0) return fail("cannot feed the watchdog");
  kavri_close_dido(handle);
  return 0;
}
