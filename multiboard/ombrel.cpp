// SPDX-License-Identifier: MIT
// The common device API on the ombrel unit, a dovan board: digital I/O and lamps through the
// morvek dispatch, the export of the I/O lines, the run line and the watchdog.
#include "devapi.h"
#include "board_io.h"
#include "morvek.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace morvek;

// The dovan lines by channel, kept apart from the driver's tables.
constexpr std::array<int, 4> output_lines{144, 5, 138, 81};
constexpr std::array<int, 4> input_lines{98, 99, 100, 101};

// The run line is the system lamp's line, lamp 3.
constexpr const char *run_value_path = "/sys/class/gpio/gpio148/value";

enum Lamp : uint8_t { warning_lamp = 0, time_lamp = 1, buffer_lamp = 2, system_lamp = 3 };
// A lamp lights when its line is 0.
constexpr uint8_t lamp_lit = 0;
constexpr uint8_t lamp_dark = 1;

constexpr int32_t dido_io_type = 1;

// The value files that keep the I/O lines exported and set to their directions.
std::array<int, 4> do_fd{-1, -1, -1, -1};
std::array<int, 4> di_fd{-1, -1, -1, -1};

int watchdog_fd = -1;

constexpr int watchdog_timeout = 10;
constexpr int watchdog_armed = 11;

using Path = std::array<char, 100>;

Path value_path(int line) {
  Path path{};
  std::snprintf(path.data(), path.size(), "/sys/class/gpio/gpio%d/value", line);
  return path;
}

// The text, a colon and the system's text for the current error, on standard error.
void report(const char *text) { std::fprintf(stderr, "%s: %s\n", text, std::strerror(errno)); }

void release(int &file) {
  if (file >= 0) close(file);
  file = -1;
}

// Opens a line's value file into its slot, closing what the slot held before.
bool open_value(int &slot, int line) {
  release(slot);
  slot = open(value_path(line).data(), O_RDWR);
  return slot >= 0;
}

// One whole write to an attribute opened write-only; the kernel's answer is not checked, so
// an already exported line goes on to its direction. False when the file cannot be opened.
bool store(const char *path, const char *text, std::size_t length) {
  const int file = open(path, O_WRONLY);
  if (file < 0) return false;
  [[maybe_unused]] const ssize_t written = write(file, text, length);
  close(file);
  return true;
}

bool export_line(int line) {
  std::array<char, 16> text{};
  const int length = std::snprintf(text.data(), text.size(), "%d\n", line);
  return store("/sys/class/gpio/export", text.data(), static_cast<std::size_t>(length));
}

bool set_direction(int line, const char *direction) {
  std::array<char, 64> path{};
  std::snprintf(path.data(), path.size(), "/sys/class/gpio/gpio%d/direction", line);
  return store(path.data(), direction, std::strlen(direction));
}

int32_t lamp(Lamp which, uint8_t state) { return morvekGpioLedSet(which, state); }

}  // namespace

extern "C" {

int kavri_init(void) { return morvekInit(); }

int kavri_open_dido(void) {
  for (std::size_t i = 0; i < output_lines.size(); ++i) {
    const bool input_open = open_value(di_fd[i], input_lines[i]);
    const bool output_open = open_value(do_fd[i], output_lines[i]);
    if (input_open && output_open) continue;  // already exported
    if (!export_line(output_lines[i]) || !export_line(input_lines[i])) {
      report("Failed to open GPIO export file");
      return -1;
    }
    if (!set_direction(output_lines[i], "out") || !set_direction(input_lines[i], "in")) {
      report("Failed to open GPIO direction file");
      return -1;
    }
    if (!open_value(di_fd[i], input_lines[i]) || !open_value(do_fd[i], output_lines[i])) {
      report("Failed to open GPIO value file after export");
      return -1;
    }
  }
  return 0;
}

int kavri_set_do(int, int channel, int value) {
  return morvekGpioOutSet(static_cast<uint8_t>(channel & 0xFF), static_cast<uint8_t>(value & 0xFF),
                          dido_io_type);
}

int kavri_get_di(int, int channel) {
  uint32_t state = 0;
  if (morvekGpioInGet(static_cast<uint8_t>(channel & 0xFF), &state, dido_io_type) < 0) return -1;
  return static_cast<int>(state);
}

int kavri_close_dido(int) {
  for (std::size_t i = 0; i < do_fd.size(); ++i) {
    release(do_fd[i]);
    release(di_fd[i]);
  }
  return 0;
}

int QZ_GetRun(int, int *run) {
  if (run == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const int file = open(run_value_path, O_RDONLY);
  if (file < 0) {
    report("Failed to open GPIO value file");
    return -1;
  }
  char level[2] = {0, 0};
  const ssize_t got = read(file, level, 1);
  const bool digit = got == 1 && level[0] >= '0' && level[0] <= '9';
  if (!digit) {
    if (got >= 0) errno = EIO;  // an empty file, or a byte that is no level
    report("Failed to read GPIO value");
    close(file);
    return -1;
  }
  close(file);
  *run = level[0] - '0';
  return 0;
}

int QZ_SetRun(int, int run) {
  // The run line is the system lamp's: run 0 lights it.
  if (run == 0) return kavri_sys_led_on() == 0 ? 0 : -1;
  if (run == 1) return kavri_sys_led_off() == 0 ? 0 : -1;
  errno = EINVAL;
  return -1;
}

int kavri_sys_led_on(void) { return lamp(system_lamp, lamp_lit); }
int kavri_sys_led_off(void) { return lamp(system_lamp, lamp_dark); }
int kavri_buff_led_on(void) { return lamp(buffer_lamp, lamp_lit); }
int kavri_buff_led_off(void) { return lamp(buffer_lamp, lamp_dark); }
int kavri_warn_led_on(void) { return lamp(warning_lamp, lamp_lit); }
int kavri_warn_led_off(void) { return lamp(warning_lamp, lamp_dark); }
int kavri_time_led_on(void) { return lamp(time_lamp, lamp_lit); }
int kavri_time_led_off(void) { return lamp(time_lamp, lamp_dark); }

int kavri_watchdog_init(void) {
  int32_t timeout = watchdog_timeout;
  // A refused timeout stops the timer the open started: the caller is told it is not armed.
  const int file = watchdog_open(timeout, OnRefusedTimeout::stop);
  if (file < 0) return -1;
  std::printf("Watchdog timeout set to %d seconds.\n", timeout);
  release(watchdog_fd);
  watchdog_fd = file;
  return watchdog_armed;
}

int kavri_watchdog_keep_alive(void) {
  const char feed = 0;
  if (write(watchdog_fd, &feed, 1) != 1) {
    std::perror("Failed to write to watchdog device");
    return -1;
  }
  return 0;
}

}  // extern "C"
