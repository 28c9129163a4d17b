// SPDX-License-Identifier: MIT
/*
 * A small RTU application on a pelk board, through libmorvek's public operations only:
 * outputs through the I/O controller, inputs, LEDs, the watchdog, a serial port, CAN and the
 * buzzer. It prints each step and exits with 0 when every step went as expected.
 *
 * On the board simulator, with a peer that echoes on the serial port:
 *   boardsim run --board pelk --set ttyS1.echo=1 --state state.json -- morvek_pelk_demo
 */
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "morvek.h"

static int failures;

static void step(const char *what, int ok) {
  printf("%s: %s\n", what, ok ? "ok" : "FAILED");
  if (!ok) ++failures;
}

int main(void) {
  uint32_t outputs = 0, inputs = 0;
  char reply[32] = "";
  const uint8_t data[2] = {0x11, 0x22};
  int port;

  step("board", morvekInit() == 0);
  step("outputs set", morvekGpioOutSet(255, 0x0F, 1) == 0);
  step("outputs read back", morvekGpioOutGet(255, &outputs, 1) == 0 && outputs == 0x0F);
  step("inputs read", morvekGpioInGet(255, &inputs, 1) == 0);
  printf("inputs: 0x%03x\n", (unsigned)inputs);
  step("LEDs set", morvekGpioLedSet(255, 0x15) == 0);
  step("watchdog started", morvekWdt(1, 30) == 0);

  port = morvekComInit("/dev/ttyS1", B115200);
  step("serial port opened", port >= 0);
  if (port >= 0) {
    morvekComSend(port, "hello", 5);
    morvekComReceive(port, reply, sizeof reply);
    close(port);
  }
  printf("serial reply: %s\n", reply);
  step("serial echo", strcmp(reply, "hello") == 0);

  step("CAN set up", morvekCanInit("can0", 500000) == 0);
  step("CAN frame sent", morvekCanSend("can0", 0x123, 2, data) == 0);
  step("CAN monitor", morvekCanReceive("can0", 0, 100000) == 0);
  step("buzzer", morvekBuzzer() == 0);
  step("exit", morvekExit() == 0);
  return failures == 0 ? 0 : 1;
}
