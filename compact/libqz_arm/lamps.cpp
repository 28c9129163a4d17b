// SPDX-License-Identifier: MIT
// The function (alarm) lamp on GPIO 103 and the run lamp on GPIO 83: prepared and released by
// fixed shell commands, read and written through their sysfs value files.
#include "devapi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

struct Lamp {
  const char *prepare[3];
  const char *release;
  const char *value_path;
};

// Both lines are active-low outputs: logical 1 drives the pin low.
constexpr Lamp kFuncLamp = {
    {"echo 103 > /sys/class/gpio/export", "echo out > /sys/class/gpio/gpio103/direction",
     "echo 1 > /sys/class/gpio/gpio103/active_low"},
    "echo 103 > /sys/class/gpio/unexport",
    "/sys/class/gpio/gpio103/value",
};
constexpr Lamp kRunLamp = {
    {"echo 83 > /sys/class/gpio/export", "echo out > /sys/class/gpio/gpio83/direction",
     "echo 1 > /sys/class/gpio/gpio83/active_low"},
    "echo 83 > /sys/class/gpio/unexport",
    "/sys/class/gpio/gpio83/value",
};

// The kernel refuses a second export, so the commands' results say nothing useful.
void prepare(const Lamp &lamp) {
  for (const char *command : lamp.prepare) {
    (void)!std::system(command);
  }
}

void release(const Lamp &lamp) { (void)!std::system(lamp.release); }

int read_lamp(const Lamp &lamp, int handle, int *state) {
  if (handle != 0 || state == nullptr) {
    return -1;
  }
  const int fd = open(lamp.value_path, O_RDONLY);
  if (fd < 0) {
    return -1;
  }
  char level = 0;
  const bool got = read(fd, &level, 1) == 1;
  close(fd);
  if (!got || (level != '0' && level != '1')) {
    return -1;
  }
  *state = level - '0';
  return 0;
}

int write_lamp(const Lamp &lamp, int handle, int state) {
  if (handle != 0 || (state != 0 && state != 1)) {
    return -1;
  }
  const int fd = open(lamp.value_path, O_WRONLY);
  if (fd < 0) {
    return -1;
  }
  const bool written = write(fd, state == 1 ? "1" : "0", 1) == 1;
  close(fd);
  return written ? 0 : -1;
}

}  // namespace

int QZ_OpenFuncLed(void) {
  prepare(kFuncLamp);
  return 0;
}

int QZ_OpenRunLed(void) {
  prepare(kRunLamp);
  return 0;
}

int QZ_OpenDevice(void) {
  prepare(kFuncLamp);
  prepare(kRunLamp);
  return 0;
}

int QZ_CloseFuncLed(int handle) {
  if (handle != 0) {
    return -1;
  }
  release(kFuncLamp);
  return 0;
}

int QZ_CloseRunLed(int handle) {
  if (handle != 0) {
    return -1;
  }
  release(kRunLamp);
  return 0;
}

int QZ_CloseDevice(int handle) {
  if (handle != 0) {
    return -1;
  }
  release(kFuncLamp);
  release(kRunLamp);
  return 0;
}

int QZ_GetAlarm(int handle, int *state) { return read_lamp(kFuncLamp, handle, state); }

int QZ_GetFuncLed(int handle, int *state) { return read_lamp(kFuncLamp, handle, state); }

int QZ_SetAlarm(int handle, int state) { return write_lamp(kFuncLamp, handle, state); }

int QZ_SetFuncLed(int handle, int state) { return write_lamp(kFuncLamp, handle, state); }

int QZ_GetRun(int handle, int *state) { return read_lamp(kRunLamp, handle, state); }

int QZ_GetRunLed(int handle, int *state) { return read_lamp(kRunLamp, handle, state); }

int QZ_SetRun(int handle, int state) { return write_lamp(kRunLamp, handle, state); }

int QZ_SetRunLed(int handle, int state) { return write_lamp(kRunLamp, handle, state); }

// The system lamp is the function lamp.
int kavri_sys_led_on(void) { return QZ_SetAlarm(0, 1); }

int kavri_sys_led_off(void) { return QZ_SetAlarm(0, 0); }
