// SPDX-License-Identifier: MIT
/* Drives the watchdog through the library in steps named on the command line, for the tests of
 * the paths that end the process: settimeout:N, enable:N, gettimeout, kick, disable, spawn (a
 * program that outlives the step, started through the shell) and say:TEXT (TEXT on standard
 * output, no newline, left in stdio's buffer). Exits 0 after the last step, 1 when a call did
 * not return 0. */
#include <vorq-hwlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int step(const char *s) {
  int seconds = 0;
  if (strncmp(s, "settimeout:", 11) == 0) return vorq_watchdog_settimeout(atoi(s + 11));
  if (strncmp(s, "enable:", 7) == 0) return vorq_watchdog_enable(atoi(s + 7));
  if (strcmp(s, "gettimeout") == 0) return vorq_watchdog_gettimeout(&seconds);
  if (strcmp(s, "kick") == 0) return vorq_watchdog_kick();
  if (strcmp(s, "disable") == 0) return vorq_watchdog_disable(0);
  if (strcmp(s, "spawn") == 0) return system("sleep 2 >/dev/null 2>&1 &");
  if (strncmp(s, "say:", 4) == 0) return printf("%s", s + 4) < 0;
  fprintf(stderr, "unknown step %s\n", s);
  return 1;
}

int main(int argc, char **argv) {
  int i;
  for (i = 1; i < argc; ++i)
    if (step(argv[i]) != 0) return 1;
  return 0;
}
