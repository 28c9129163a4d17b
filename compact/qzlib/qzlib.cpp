// SPDX-License-Identifier: MIT
// The board's GPIO line table and the device API calls that drive its lines.
#include "qzlib.h"

#include "devapi.h"
#include "gpio_line.h"
#include "lazy_setup.h"

#include <array>
#include <cstddef>

// Until all_init fills them in, the records hold no descriptor, so closing them closes nothing.
constexpr io_ctl_t kUnsetLine = {0, 0, -1, 0, -1};
io_ctl_t g_Run_t = kUnsetLine;
io_ctl_t g_Sys_t = kUnsetLine;
io_ctl_t g_Di1_t = kUnsetLine;
io_ctl_t g_Di2_t = kUnsetLine;
io_ctl_t g_Di3_t = kUnsetLine;
io_ctl_t g_Di4_t = kUnsetLine;
io_ctl_t g_Do1_t = kUnsetLine;
io_ctl_t g_Do2_t = kUnsetLine;
io_ctl_t g_Do3_t = kUnsetLine;
io_ctl_t g_Do4_t = kUnsetLine;

int all_init_flag = 0;

namespace {

constexpr int kOutput = 1;
constexpr int kInput = 0;

struct LineSpec {
  io_ctl_t *record;
  int num;
  int mode;
};

// Outputs run downwards from GPIO 203, inputs upwards from GPIO 132.
constexpr std::array<LineSpec, 10> kLineTable = {{
    {&g_Run_t, 140, kOutput},
    {&g_Sys_t, 141, kOutput},
    {&g_Di1_t, 132, kInput},
    {&g_Di2_t, 133, kInput},
    {&g_Di3_t, 134, kInput},
    {&g_Di4_t, 135, kInput},
    {&g_Do1_t, 203, kOutput},
    {&g_Do2_t, 202, kOutput},
    {&g_Do3_t, 201, kOutput},
    {&g_Do4_t, 200, kOutput},
}};

using Channels = std::array<io_ctl_t *, 4>;
constexpr Channels kInputs = {&g_Di1_t, &g_Di2_t, &g_Di3_t, &g_Di4_t};
constexpr Channels kOutputs = {&g_Do1_t, &g_Do2_t, &g_Do3_t, &g_Do4_t};

io_ctl_t *channel_record(const Channels &records, int channel) {
  if (channel < 0 || channel >= static_cast<int>(records.size())) {
    return nullptr;
  }
  return records[static_cast<std::size_t>(channel)];
}

// Opens the line on demand and drives it; every output call has this shape.
int set_line(io_ctl_t *record, int data) {
  check_init_flag(record);
  if (record->init_flag != 1) {
    return -1;
  }
  return write_gpio_value(record, data) < 0 ? -1 : 0;
}

}  // namespace

int all_init(void) {
  for (const LineSpec &line : kLineTable) {
    param_init(line.record, line.num, line.mode);
  }
  g_Dog_t.fd_dev = -1;
  g_Dog_t.init_flag = 0;
  all_init_flag = 1;
  return 0;
}

// This board has no device to open: the run line and the lamp are plain lines, and the outputs
// are driven through kavri_set_do alone.
int QZ_OpenDevice(void) { return 0; }

int QZ_CloseDevice(int) { return 0; }

int QZ_SetDo(int, int, int) { return 0; }

// The run line is not read back: the answer is the level last set.
int QZ_GetRun(int, int *run) {
  if (run == nullptr) {
    return -1;
  }
  qzlib::ensure_setup();
  check_init_flag(&g_Run_t);
  if (g_Run_t.init_flag != 1 || g_Run_t.value == -1) {
    return -1;
  }
  *run = g_Run_t.value;
  return 0;
}

int QZ_SetRun(int, int run) {
  qzlib::ensure_setup();
  return set_line(&g_Run_t, run);
}

// The lamp is lit by a low line.
int kavri_sys_led_on(void) {
  qzlib::ensure_setup();
  return set_line(&g_Sys_t, 0);
}

int kavri_sys_led_off(void) {
  qzlib::ensure_setup();
  return set_line(&g_Sys_t, 1);
}

int kavri_open_dido(void) {
  qzlib::ensure_setup();
  for (const Channels *lines : {&kInputs, &kOutputs}) {
    for (io_ctl_t *record : *lines) {
      if (check_init_flag(record) < 0) {
        return -1;
      }
    }
  }
  return 0;
}

int kavri_set_do(int, int channel, int value) {
  qzlib::ensure_setup();
  io_ctl_t *record = channel_record(kOutputs, channel);
  if (record == nullptr) {
    return -1;
  }
  return set_line(record, value);
}

// Inputs read inverted: a low line is an active input.
int kavri_get_di(int, int channel) {
  qzlib::ensure_setup();
  io_ctl_t *record = channel_record(kInputs, channel);
  if (record == nullptr) {
    return -1;
  }
  check_init_flag(record);
  if (record->init_flag != 1) {
    return -1;
  }
  const int level = read_gpio_value(record);
  if (level < 0) {
    return -1;
  }
  return level == 0 ? 1 : 0;
}

// Only the digital I/O lines close; the run line and the lamp stay open and nothing is
// unexported. The next use of a line reopens it.
int kavri_close_dido(int) {
  for (const Channels *lines : {&kInputs, &kOutputs}) {
    for (io_ctl_t *record : *lines) {
      qzlib::close_line(record);
    }
  }
  return 0;
}
