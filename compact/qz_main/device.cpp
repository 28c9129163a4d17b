// SPDX-License-Identifier: MIT
// Digital I/O, run line and system lamp through the "/dev/qzio" driver. The API's handle is the
// descriptor of the device.
#include "devapi.h"
#include "io_word.h"
#include "qzio.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

static_assert(sizeof(int) == 4, "the driver's words are 32-bit ints");

int QZ_OpenDevice(void) { return open(qzio::kDevicePath, O_RDWR); }

int QZ_CloseDevice(int fd) { return close(fd) == 0 ? 0 : -1; }

// Read-modify-write: the other outputs go back as they were read.
int QZ_SetDo(int fd, int channel, int value) {
  if (!qzio::is_word_channel(channel)) {
    return -1;
  }
  int word = 0;
  if (ioctl(fd, qzio::QZIO_GET_DO, &word) < 0) {
    return -1;
  }
  if (value != 0 && value != 1) {
    return -1;
  }
  word = qzio::with_bit(word, channel, value == 1);
  return ioctl(fd, qzio::QZIO_SET_DO, &word) < 0 ? -1 : 0;
}

// Inputs come as the driver gives them, not inverted.
int QZ_GetDi(int fd, int channel) {
  if (!qzio::is_word_channel(channel)) {
    return -1;
  }
  int word = 0;
  if (ioctl(fd, qzio::QZIO_GET_DI, &word) < 0) {
    return -1;
  }
  return qzio::bit_of(word, channel);
}

int QZ_GetRun(int fd, int *run) {
  if (run == nullptr) {
    return -1;
  }
  return ioctl(fd, qzio::QZIO_GET_RUN, run);
}

int QZ_SetRun(int fd, int run) {
  int state = run;
  return ioctl(fd, qzio::QZIO_SET_RUN, &state);
}

int kavri_open_dido(void) { return QZ_OpenDevice(); }

int kavri_set_do(int fd, int channel, int value) { return QZ_SetDo(fd, channel, value); }

int kavri_get_di(int fd, int channel) { return QZ_GetDi(fd, channel); }

int kavri_close_dido(int fd) { return QZ_CloseDevice(fd); }

namespace {

// The board's system lamp is its run indicator, driven on a descriptor of the call's own.
int set_run_once(int run) {
  const int fd = QZ_OpenDevice();
  if (fd < 0) {
    return -1;
  }
  const int result = QZ_SetRun(fd, run);
  close(fd);
  return result;
}

}  // namespace

int kavri_sys_led_on(void) { return set_run_once(1); }

int kavri_sys_led_off(void) { return set_run_once(0); }
