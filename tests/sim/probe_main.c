// SPDX-License-Identifier: MIT
/* A probe program for a preloaded interposer: `probe NAME PATH` prints what probe NAME saw. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "probe.h"

#define CAT2(a, b) a##b
#define CAT(a, b) CAT2(a, b)

/* `probe write TEXT`: one write() of TEXT to standard output (a shell redirection), printing
 * "ok" or the errno name on standard error. */
static int write_out(const char *text) {
  ssize_t n = write(1, text, strlen(text));
  fputs(n < 0 ? strerrorname_np(errno) : "ok", stderr);
  return n < 0;
}

int main(int argc, char **argv) {
  if (argc == 3 && strcmp(argv[1], "write") == 0) return write_out(argv[2]);
  if (argc != 3) return 2;
  for (const struct probe *p = CAT(PROBE_VARIANT, probes); p->name; ++p)
    if (strcmp(p->name, argv[1]) == 0) {
      char out[512];
      p->run(argv[2], out, sizeof out);
      fputs(out, stdout);
      return 0;
    }
  return 2;
}
