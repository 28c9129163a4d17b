// SPDX-License-Identifier: MIT
/*
 * A small application of a corvelo light controller (host name "nuvastra-desktop"), through
 * libmorvek's public operations only: the controller line opened with morvekComInit, its
 * version and state, brightness, timers, a trigger, outputs and the LED, the parameters saved
 * and read back, the light information. It prints each step and exits with 0 when every step
 * went as expected.
 *
 * On the board simulator:
 *   boardsim run --board corvelo --set ttyS0.state=1 --state state.json -- morvek_corvelo_demo
 */
#include <stdio.h>
#include <termios.h>

#include "morvek.h"

static int failures;

static void step(const char *what, int ok) {
  printf("%s: %s\n", what, ok ? "ok" : "FAILED");
  if (!ok) ++failures;
}

int main(void) {
  uint32_t version = 0;
  uint8_t block[26] = {0};

  step("board", morvekInit() == 0);
  step("controller line opened", morvekComInit("/dev/ttyS0", B115200) == 0);
  step("version read", morvekGetMcuVersion(&version) == 0);
  printf("version: 0x%08x\n", (unsigned)version);
  printf("state: %d\n", (int)morvekGetState());
  step("brightness set", morvekSetLedBrightness(0, 80) == 0);
  step("LED off time set", morvekLedOffTmr(0, 300) == 0);
  step("trigger delay set", morvekTriggerDelay(0, 20) == 0);
  step("parameters saved", morvekSaveParam() == 0);
  step("triggered", morvekSoftwareTrigger(2) == 0);
  step("output 0 cleared", morvekGpioOutSet(0, 0, 1) == 0);
  step("LED on", morvekGpioLedSet(0, 1) == 0);
  step("parameters read", morvekReadParam(block) == 0 && block[2] == 80);
  step("light information read", morvekReadLightInfo(block) == 0);
  printf("light information: brightness %u, outputs 0x%02x\n", (unsigned)block[2],
         (unsigned)block[4]);
  step("exit", morvekExit() == 0);
  return failures == 0 ? 0 : 1;
}
