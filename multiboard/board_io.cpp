// SPDX-License-Identifier: MIT
// Shared board procedures: sysfs GPIO line access, watchdog sequence, buzzer chirp.
#include "board_io.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/watchdog.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace morvek {
namespace {

// Drives GPIO lines through the text files of sysfs and the watchdog through ioctl calls. The
// table functions check the channel and hand over to the single-line functions, which open and
// close a file on every access, so the caller's exported flags are the state carried between
// calls. The chirp works differently: it holds the value file open for the whole tune and writes
// to the descriptor directly.
constexpr const char *export_path = "/sys/class/gpio/export";

// Room for "/sys/class/gpio/gpio%d/direction" with any int.
using LinePath = std::array<char, 64>;

LinePath line_path(int line, const char *attribute) {
  LinePath path{};
  std::snprintf(path.data(), path.size(), "/sys/class/gpio/gpio%d/%s", line, attribute);
  return path;
}

// perror describes the current errno, so callers report before making another call that could
// change it.
void report(const char *text) {
  if (text != nullptr) std::perror(text);
}

// Opens with stdio, writes the text, closes. The kernel's answer to the store shows at the
// close, and is looked at only when there is a text to report a refusal with.
bool write_attribute(const char *path, const char *text, const char *open_failure,
                     const char *refused = nullptr) {
  std::FILE *file = std::fopen(path, "w");
  if (file == nullptr) {
    report(open_failure);
    return false;
  }
  std::fputs(text, file);
  const bool stored = std::fclose(file) == 0;
  if (stored || refused == nullptr) return true;
  report(refused);
  return false;
}

// Twelve characters hold the longest int, -2147483648: eleven characters and the terminating zero.
std::array<char, 12> decimal(int value) {
  std::array<char, 12> text{};
  std::snprintf(text.data(), text.size(), "%d", value);
  return text;
}

}  // namespace

bool line_make_output(int line, bool &exported, const LineMessages &messages) {
  if (exported) return true;
  // No refusal text is passed, so a line that is already exported still gets as far as its
  // direction file.
  if (!write_attribute(export_path, decimal(line).data(), messages.export_file)) return false;
  if (!write_attribute(line_path(line, "direction").data(), "out", messages.direction_file))
    return false;
  // Set last: if the direction file cannot be opened, the next call starts again from the export.
  exported = true;
  return true;
}

bool line_write(int line, int value, const LineMessages &messages) {
  return write_attribute(line_path(line, "value").data(), decimal(value).data(),
                         messages.value_file, messages.refused_value);
}

bool write_output_lines(std::span<const int> lines, std::span<bool> exported, uint8_t channel,
                        uint8_t value, const LineMessages &all_messages,
                        const LineMessages &one_messages) {
  const auto output = [&](std::size_t i, int line_value, const LineMessages &messages) {
    // An empty span is tested first because exported[i] would be out of bounds; a span that is not
    // empty needs a flag for every line.
    if (!exported.empty() && !line_make_output(lines[i], exported[i], messages)) return false;
    return line_write(lines[i], line_value, messages);
  };
  if (channel == all_lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // With value 5 and three lines, the lines get 1, 0 and 1. From the ninth line on the shifted
      // value is 0.
      if (!output(i, (value >> i) & 1, all_messages)) return false;
    }
    return true;
  }
  if (channel >= lines.size()) {
    errno = EINVAL;
    return false;
  }
  return output(channel, value, one_messages);
}

bool line_read(int line, int &level, const LineMessages &messages) {
  std::FILE *file = std::fopen(line_path(line, "value").data(), "r");
  if (file == nullptr) {
    report(messages.value_file);
    return false;
  }
  int value = 0;
  const bool read = std::fscanf(file, "%d", &value) == 1;
  // Comes before the close, which could change errno.
  if (!read) report(messages.read_value);
  std::fclose(file);
  // A failed read leaves the caller's level as it was.
  if (read) level = value;
  return read;
}

bool read_input_lines(std::span<const int> lines, uint8_t channel, uint32_t &result,
                      const LineMessages &messages, Levels levels) {
  int level = 0;
  if (channel == all_lines) {
    result = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!line_read(lines[i], level, messages)) return false;
      const uint32_t bits = static_cast<uint32_t>(level);
      result |= (levels == Levels::masked ? bits & 1 : bits) << i;
    }
    return true;
  }
  if (channel >= lines.size()) {
    errno = EINVAL;
    return false;
  }
  if (!line_read(lines[channel], level, messages)) return false;
  const uint32_t bits = static_cast<uint32_t>(level);
  result = levels == Levels::masked ? bits & 0xFF : bits;
  return true;
}

int watchdog_open(int32_t &timeout, OnRefusedTimeout refused) {
  const int fd = open("/dev/watchdog", O_WRONLY);
  if (fd < 0) {
    std::perror("Failed to open watchdog device");
    return -1;
  }
  if (ioctl(fd, WDIOC_SETTIMEOUT, &timeout) < 0) {
    std::perror("Failed to set watchdog timeout");
    if (refused == OnRefusedTimeout::stop) {
      // The write can change errno, so the value from before it is put back afterwards.
      const int error = errno;
      [[maybe_unused]] const ssize_t written = write(fd, "V", 1);
      errno = error;
    }
    close(fd);
    return -1;
  }
  return fd;
}

int32_t watchdog_sequence(uint8_t enable, int32_t timeout) {
  // timeout is this function's own copy. The open updates it in place, so the message below prints
  // the value the driver settled on, not the one requested.
  const int fd = watchdog_open(timeout, refused_timeout(enable));
  if (fd < 0) return -1;
  std::printf("Watchdog timeout set to %d seconds\n", timeout);
  int option = enable != 0 ? WDIOS_ENABLECARD : WDIOS_DISABLECARD;
  if (ioctl(fd, WDIOC_SETOPTIONS, &option) < 0) {
    std::perror(enable != 0 ? "Failed to start watchdog" : "Failed to stop watchdog");
    close(fd);
    return -1;
  }
  std::puts(enable != 0 ? "Watchdog started" : "Watchdog stopped");
  // No magic character: whether the timer runs on after close is the kernel driver's choice.
  close(fd);
  return 0;
}

namespace {

// One cycle lasts high_us plus low_us. The first tone takes 4761 + 2040 = 6801 microseconds a
// cycle, about 147 Hz, and its 21 cycles last about 0.14 s.
struct Tone {
  int cycles;
  useconds_t high_us;
  useconds_t low_us;
};

// Three rising tones, about 147, 196 and 278 Hz.
constexpr std::array<Tone, 3> chirp{{
    {21, 4761, 2040},
    {29, 3571, 1530},
    {40, 2517, 1079},
}};

// The chirp writes its texts with their terminating zero byte; results are ignored, so an
// already exported line (the kernel refuses the export) plays all the same.
void write_with_zero(int fd, const char *text) {
  [[maybe_unused]] const ssize_t written = write(fd, text, std::strlen(text) + 1);
}

bool open_for_chirp(int32_t &fd, const char *path, const char *failure) {
  fd = open(path, O_WRONLY);
  if (fd < 0) {
    // Whatever negative value open gave, the caller's descriptor reads -1 after a failure.
    fd = -1;
    std::puts(failure);
    return false;
  }
  return true;
}

void close_chirp_file(int32_t &fd) {
  close(fd);
  fd = -1;
}

}  // namespace

// The three files are used one after another through the same fd, each closed before the next is
// opened. A failed open ends the chirp early, and an export already made is not undone.
int32_t buzzer_chirp(int line, int32_t &fd) {
  std::puts("Buzzer test start...");
  if (!open_for_chirp(fd, export_path, "ERR: Buzzer control pin open failed.")) return 1;
  write_with_zero(fd, decimal(line).data());
  close_chirp_file(fd);

  if (!open_for_chirp(fd, line_path(line, "direction").data(),
                      "ERR: Buzzer control pin direction open failed."))
    return 1;
  write_with_zero(fd, "out");
  close_chirp_file(fd);

  if (!open_for_chirp(fd, line_path(line, "value").data(),
                      "ERR: Buzzer control pin value open failed."))
    return 1;
  for (const Tone &tone : chirp) {
    for (int i = 0; i < tone.cycles; ++i) {
      write_with_zero(fd, "1");
      usleep(tone.high_us);
      // Every cycle ends with a 0, so the last value written after the third tone is low.
      write_with_zero(fd, "0");
      usleep(tone.low_us);
    }
  }
  close_chirp_file(fd);
  std::puts("Buzzer test okay!");
  return 0;
}

int32_t buzzer_chirp(int line) {
  int32_t fd = -1;
  return buzzer_chirp(line, fd);
}

}  // namespace morvek
