// SPDX-License-Identifier: MIT
// User LEDs: the leds-gpio binding of the "user_leds" device and the LEDs' brightness attributes.
#include "kelvar-led.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char bind_path[] = "/sys/bus/platform/drivers/leds-gpio/bind";
constexpr char unbind_path[] = "/sys/bus/platform/drivers/leds-gpio/unbind";
constexpr char led_class_dir[] = "/sys/class/leds";
constexpr char device_name[] = "user_leds";
constexpr std::size_t device_name_size = sizeof device_name - 1;
constexpr char led_prefix[] = "userled-";
constexpr std::size_t brightness_size = 8;
constexpr int ruv_failure = -16;

int nr_usrleds;

// LED class entries are symbolic links into the device tree of sysfs.
int is_user_led(const dirent *entry) {
  return entry->d_type == DT_LNK &&
         std::strncmp(entry->d_name, led_prefix, sizeof led_prefix - 1) == 0;
}

// Opens LED index's brightness attribute, which must be readable and writable whatever flags
// asks for. Returns the descriptor, or -1 (EINVAL for an index not below the count).
int open_brightness(unsigned int index, int flags) {
  if (index >= static_cast<unsigned int>(nr_usrleds)) {
    errno = EINVAL;
    return -1;
  }
  char path[127];
  std::snprintf(path, sizeof path, "/sys/class/leds/userled-%u/brightness", index);
  if (access(path, R_OK | W_OK) != 0) return -1;
  return open(path, flags);
}

// Reads the brightness from offset 0: 1 with *value set, 0 when nothing was read, -1 on failure.
int read_brightness(int fd, long *value) {
  char text[brightness_size + 1] = {};
  ssize_t got = pread(fd, text, brightness_size, 0);
  if (got <= 0) return got < 0 ? -1 : 0;
  *value = std::strtol(text, nullptr, 10);
  return 1;
}

}  // namespace

int vorq_userled_init(void) {
  int fd = open(bind_path, O_WRONLY);
  if (fd < 0) return -ENODEV;
  // A device bound already refuses the write, and its LEDs are counted all the same.
  [[maybe_unused]] ssize_t bound = write(fd, device_name, device_name_size);
  close(fd);

  dirent **entries = nullptr;
  int count = scandir(led_class_dir, &entries, is_user_led, alphasort);
  if (count < 0) {
    nr_usrleds = 0;
    return -1;
  }
  for (int i = 0; i < count; ++i) std::free(entries[i]);
  std::free(entries);
  nr_usrleds = count;
  return 0;
}

int vorq_userled_uninit(void) {
  int fd = open(unbind_path, O_WRONLY);
  if (fd < 0) return -ENODEV;
  ssize_t put = write(fd, device_name, device_name_size);
  close(fd);
  if (put < 0) return -EIO;
  nr_usrleds = 0;
  return static_cast<int>(put);
}

int vorq_userled_count(void) { return nr_usrleds; }

int vorq_userled_set(unsigned int index, int action) {
  int fd = open_brightness(index, O_RDWR);
  if (fd < 0) return -1;

  const char *text;
  if (action == VORQ_USERLED_ON) {
    text = "1\n";
  } else if (action == VORQ_USERLED_OFF) {
    text = "0\n";
  } else if (action == VORQ_USERLED_TOGGLE) {
    long brightness = 0;
    int res = read_brightness(fd, &brightness);
    if (res <= 0) {
      close(fd);
      return res;  // an empty read leaves the LED as it is
    }
    text = brightness != 0 ? "0\n" : "1\n";
  } else {
    errno = EINVAL;
    close(fd);
    return -1;
  }

  bool taken = write(fd, text, 2) == 2;
  close(fd);
  return taken ? 0 : -1;
}

int vorq_userled_get(unsigned int index) {
  int fd = open_brightness(index, O_RDONLY);
  if (fd < 0) return -1;
  long brightness = 0;
  int res = read_brightness(fd, &brightness);
  close(fd);
  if (res <= 0) return -1;
  return brightness != 0 ? 1 : 0;
}

int UsrLed_Open(void) { return vorq_userled_init() == 0 ? 0 : -1; }

int UsrLed_Close(void) { return vorq_userled_uninit(); }

int RUV_UsrLed(int index, int arg) {
  if (index == -1) {
    int count = vorq_userled_count();
    if (count <= 0) return -1;
    int failures = 0;
    for (int j = 0; j < count; ++j) {
      // LEDs past the mask's width have a clear bit: they are darkened.
      bool lit = j < 32 && ((static_cast<unsigned int>(arg) >> j) & 1u) != 0;
      int action = lit ? VORQ_USERLED_ON : VORQ_USERLED_OFF;
      if (vorq_userled_set(static_cast<unsigned int>(j), action) != 0) ++failures;
    }
    return failures != 0 ? -1 : 0;
  }
  if (arg < VORQ_USERLED_OFF || arg > VORQ_USERLED_TOGGLE) return ruv_failure;
  if (index < 0 || index >= vorq_userled_count()) return ruv_failure;
  return vorq_userled_set(static_cast<unsigned int>(index), arg) == 0 ? 0 : ruv_failure;
}
