// SPDX-License-Identifier: MIT
/* `fast_path_probe PATH COUNT`: COUNT seeks and writes of a value on a board's attribute,
 * between two marker calls (writes to descriptor -1) that show where the loop starts and
 * ends in a system call trace. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  int fd = open(argv[1], O_WRONLY);
  if (fd < 0) return 1;
  int count = atoi(argv[2]);
  if (lseek(fd, 0, SEEK_SET) != 0 || write(fd, "1", 1) != 1) return 1; /* connected */
  if (write(-1, "begin", 5) != -1) return 1;
  for (int i = 0; i < count; ++i)
    if (lseek(fd, 0, SEEK_SET) != 0 || write(fd, i & 1 ? "1" : "0", 1) != 1) return 1;
  if (write(-1, "end", 3) != -1) return 1;
  return close(fd);
}
