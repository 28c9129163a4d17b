// SPDX-License-Identifier: MIT
/* The version text is the one call that reaches no device. */
#include <stdio.h>
#include <vorq-hwlib.h>
#include <kelvar-dio.h>

int main(void) {
  void (*const opens)(void) = (void (*)(void))vorq_dio_open;
  printf("vorq-hwlib %s\n", vorq_hwlib_version());
  return opens == NULL;
}
