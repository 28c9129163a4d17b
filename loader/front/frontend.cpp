// SPDX-License-Identifier: MIT
#include "frontend.h"

#include <cstdio>

#include "rtuinit.h"

int RunLoaderFrontEnd(int argc, char **argv) {
  if (argc < 2) {
    // With argc 0, argv[0] is null, which %s must not be given.
    std::printf("Usage: %s <equipment.ini file>\n", argc > 0 && argv[0] != nullptr ? argv[0] : "");
    return -1;
  }
  if (ParseConfigFile(argv[1]) == 0) {
    return 0;
  }
  std::puts("Parse equipment.ini file failed!");
  // Returned from main, -1 reaches the shell as 255.
  return -1;
}
