// SPDX-License-Identifier: MIT
/* A program on the gateway board that does one thing to its descriptors, then reads the
 * inputs: `descriptor_probe CASE` prints the input line, or what went wrong. The interposer's
 * own connection must not be in its way: every case ends with a fresh open of a device. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* The inputs as one read of a fresh open shows them. */
static int show_inputs(void) {
  int fd = open("/dev/vorqdi", O_RDONLY);
  if (fd < 0) return printf("open: %s\n", strerrorname_np(errno)), 1;
  char line[80];
  ssize_t n = read(fd, line, sizeof line - 1);
  if (n < 0) return printf("read: %s\n", strerrorname_np(errno)), 1;
  line[n] = 0;
  fputs(line, stdout);
  return close(fd) != 0;
}

/* The interposer's connection: the one socket among the open descriptors above 31. */
static int find_link(void) {
  DIR *d = opendir("/proc/self/fd");
  struct dirent *e;
  int found = -1;
  while (d && (e = readdir(d))) {
    int fd = atoi(e->d_name), type;
    socklen_t len = sizeof type;
    if (fd > 31 && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0) found = fd;
  }
  if (d) closedir(d);
  return found;
}

static int fail(const char *what) { return printf("%s: %s\n", what, strerrorname_np(errno)), 1; }

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const char *c = argv[1];
  if (show_inputs() != 0) return 1; /* connected: the link exists from here on */
  int link = find_link();
  if (link < 0) return puts("no link above 31"), 1;
  if (strcmp(c, "dup2-then-close") == 0) {
    /* The device lands on 4 over the 3 it was copied to; the copy keeps it. */
    close(3);
    close(4);
    int null = open("/dev/null", O_RDONLY), fd = open("/dev/vorqdo", O_WRONLY);
    if (null != 3 || fd != 4) return printf("opened %d and %d\n", null, fd), 1;
    if (dup2(4, 3) != 3 || close(4) != 0) return fail("dup2/close");
    if (write(3, "1\n", 2) != 2) return fail("write through the copy");
    close(3);
  } else if (strcmp(c, "close-every-number") == 0) {
    for (int fd = 3; fd < 4096; ++fd) close(fd);
  } else if (strcmp(c, "close_range") == 0) {
    if (close_range(3, ~0u, 0) != 0) return fail("close_range");
    if (fcntl(link, F_GETFD) != -1 || errno != EBADF) return puts("link still shown"), 1;
  } else if (strcmp(c, "closefrom") == 0) {
    closefrom(3);
  } else if (strcmp(c, "the link number is not open") == 0) {
    int fails = 0;
    errno = 0;
    fails += close(link) != -1 || errno != EBADF;
    fails += fcntl(link, F_GETFD) != -1 || errno != EBADF;
    fails += dup(link) != -1 || errno != EBADF;
    fails += dup2(link, 10) != -1 || errno != EBADF;
    fails += dup3(link, 10, 0) != -1 || errno != EBADF;
    fails += dup3(link, link, 0) != -1 || errno != EINVAL;
    if (fails) return printf("%d calls saw the link\n", fails), 1;
  } else if (strcmp(c, "dup2 onto the link") == 0) {
    if (dup2(0, link) != link) return fail("dup2");
    if (fcntl(link, F_GETFD) != 0) return puts("not the program's copy"), 1;
    if (close(link) != 0) return fail("close of the program's copy");
  } else if (strcmp(c, "dup3 onto the link") == 0) {
    if (dup3(0, link, O_CLOEXEC) != link) return fail("dup3");
    if (fcntl(link, F_GETFD) != FD_CLOEXEC) return puts("not the program's copy"), 1;
  } else if (strcmp(c, "F_DUPFD onto the link") == 0) {
    int fd = fcntl(0, F_DUPFD, link);
    if (fd != link) return printf("F_DUPFD from %d gave %d\n", link, fd), 1;
    fd = fcntl(0, F_DUPFD_CLOEXEC, link);
    if (fd != link + 1) return printf("F_DUPFD_CLOEXEC from %d gave %d\n", link, fd), 1;
  } else {
    return 2;
  }
  return show_inputs();
}
