// SPDX-License-Identifier: MIT
// Floods the board with changes: exports a sysfs GPIO line as an output and toggles it every
// millisecond, then leaves it at a final level.
//   toggler LINE TOGGLES FINAL
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int write_text(const char *path, const char *text) {
  int fd = open(path, O_WRONLY);
  if (fd < 0) return -1;
  ssize_t n = write(fd, text, strlen(text));
  close(fd);
  return n == (ssize_t)strlen(text) ? 0 : -1;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: toggler LINE TOGGLES FINAL\n");
    return 2;
  }
  const char *line = argv[1];
  long toggles = strtol(argv[2], NULL, 10);
  const char *final = argv[3];
  char path[128];
  write_text("/sys/class/gpio/export", line);
  snprintf(path, sizeof path, "/sys/class/gpio/gpio%s/direction", line);
  if (write_text(path, "out") != 0) {
    perror(path);
    return 1;
  }
  snprintf(path, sizeof path, "/sys/class/gpio/gpio%s/value", line);
  int fd = open(path, O_WRONLY);
  if (fd < 0) {
    perror(path);
    return 1;
  }
  struct timespec ms = {0, 1000000};
  for (long i = 0; i < toggles; ++i) {
    if (write(fd, i % 2 ? "0" : "1", 1) != 1) {
      perror(path);
      return 1;
    }
    nanosleep(&ms, NULL);
  }
  if (write(fd, final, strlen(final)) != (ssize_t)strlen(final)) {
    perror(path);
    return 1;
  }
  close(fd);
  return 0;
}
