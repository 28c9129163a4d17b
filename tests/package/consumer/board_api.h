// SPDX-License-Identifier: MIT
/* The board libraries' consumers call nothing (that would drive a board): they take the
 * addresses of library functions, so that the program needs the library, and the dynamic
 * loader must find and bind it when the program starts. */
#include <stdio.h>

typedef void (*any_function)(void);

#define NEEDS(...)                                                             \
  int main(void) {                                                             \
    const any_function used[] = {__VA_ARGS__};                                 \
    printf("linked %u functions\n", (unsigned)(sizeof used / sizeof used[0])); \
    return used[0] == NULL;                                                    \
  }
