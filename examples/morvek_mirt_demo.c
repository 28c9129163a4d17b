// SPDX-License-Identifier: MIT
/*
 * A small RTU application on a mirt board (host name "pelk-lan2"), through libmorvek's public
 * operations only: outputs, inputs and an analogue input through the I/O controller (io_type
 * 2), LEDs, the watchdog, a serial port, CAN and the buzzer. It prints each step and exits with
 * 0 when every step went as expected.
 *
 * On the board simulator, with inputs and a reading at the controller and a peer that echoes
 * on the serial port:
 *   boardsim run --board mirt --set ttyS0.inputs=0x1234 --set ttyS0.adc0=300 \
 *       --set ttyS1.echo=1 --state state.json -- morvek_mirt_demo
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
  uint64_t reading = 0;
  char reply[32] = "";
  const uint8_t data[2] = {0x11, 0x22};
  int port;

  step("board", morvekInit() == 0);
  step("outputs set", morvekGpioOutSet(255, 0x0F, 2) == 0);
  step("outputs read back", morvekGpioOutGet(255, &outputs, 2) == 0 && outputs == 0x0F);
  step("inputs read", morvekGpioInGet(255, &inputs, 2) == 0);
  printf("inputs: 0x%06x\n", (unsigned)inputs);
  step("analogue input read", morvekAdcGet(0, &reading) == 0);
  printf("analogue input 0: %u\n", (unsigned)reading);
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
  step("buzzer", morvekBuzzer() == 0);
  step("exit", morvekExit() == 0);
  return failures == 0 ? 0 : 1;
}
