// SPDX-License-Identifier: MIT
/* Loads the equipment file named on the command line into the tables and prints a summary. */
#include <stdio.h>

#include <rtuinit.h>

int main(int argc, char **argv) {
  if (argc < 2 || ParseConfigFile(argv[1]) != 0) return 1;
  printf("loaded %d devices\n", sysNdNum);
  return 0;
}
