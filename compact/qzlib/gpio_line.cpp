// SPDX-License-Identifier: MIT
// Operations on one sysfs GPIO line record: export and open, read and write the level.
#include "gpio_line.h"

#include "level_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kBufferSize = 128;

// A short write counts as failure too, so true means the whole text was taken.
bool write_text(int fd, const char *text) {
  const std::size_t length = std::strlen(text);
  return write(fd, text, length) == static_cast<ssize_t>(length);
}

}  // namespace

// Clearing init_flag makes read_gpio_value and write_gpio_value return -1 until check_init_flag
// has opened the line again. Repeating the call does no harm, since fd_dev is -1 by then.
void qzlib::close_line(io_ctl_t *self) {
  if (self->fd_dev >= 0) {
    close(self->fd_dev);
    self->fd_dev = -1;
  }
  self->init_flag = 0;
}

// Touches only the record, not the line. fd_dev must start at -1, because check_init_flag calls
// close_line first and would otherwise close an unrelated descriptor.
void param_init(io_ctl_t *self, int num, int mode) {
  self->num = num;
  self->mode = mode;
  self->fd_dev = -1;
  self->init_flag = 0;
  self->value = -1;
}

int dev_init(io_ctl_t *self) {
  char path[kBufferSize];
  char text[kBufferSize];

  const int export_fd = open("/sys/class/gpio/export", O_WRONLY);
  if (export_fd < 0) {
    std::printf("open export error:%d\n", self->num);
    return -1;
  }
  // The kernel refuses to export a line twice (EBUSY); an exported line is simply opened.
  std::snprintf(text, sizeof text, "%d", self->num);
  write_text(export_fd, text);

  std::snprintf(path, sizeof path, "/sys/class/gpio/gpio%d/direction", self->num);
  const int direction_fd = open(path, O_RDWR);
  if (direction_fd < 0) {
    std::printf("open direction error:%d\n", self->num);
    close(export_fd);
    return -1;
  }
  if (!write_text(direction_fd, self->mode > 0 ? "out" : "in")) {
    std::printf("write direction error:%d\n", self->num);
    close(export_fd);
    close(direction_fd);
    return -1;
  }

  std::snprintf(path, sizeof path, "/sys/class/gpio/gpio%d/value", self->num);
  const int value_fd = open(path, O_RDWR);
  if (value_fd < 0) {
    std::printf("open value_dev error:%d\n", self->num);
    close(export_fd);
    close(direction_fd);
    return -1;
  }

  // The record changes only once every step has succeeded; the earlier error returns leave it as
  // it was.
  self->init_flag = 1;
  self->fd_dev = value_fd;
  close(export_fd);
  close(direction_fd);
  return value_fd;
}

int check_init_flag(io_ctl_t *self) {
  if (self->init_flag != 0) {
    return 0;
  }
  // dev_init overwrites fd_dev without closing it, so a descriptor still held has to go first.
  qzlib::close_line(self);
  if (dev_init(self) < 0) {
    std::printf("init gpio fail:%d\n", self->num);
    return -1;
  }
  return 0;
}

int read_gpio_value(io_ctl_t *self) {
  if (self->init_flag == 0) {
    return -1;
  }
  char text[10] = {};
  ssize_t got = -1;
  // The descriptor stays open between calls, so each read must rewind or it would continue after
  // the previous one.
  if (lseek(self->fd_dev, 0, SEEK_SET) == 0) {
    got = read(self->fd_dev, text, sizeof text);
  }
  if (got < 0) {
    std::printf("read gpio fail:\n");
    qzlib::close_line(self);
    return -1;
  }
  return qzlib::parse_level(std::string_view(text, static_cast<std::size_t>(got)));
}

int write_gpio_value(io_ctl_t *self, int data) {
  if (self->init_flag == 0) {
    return -1;
  }
  // Any positive data is high: 5 writes "1" and stores 1, while 0 and -2 write "0" and store 0.
  const char *level = data > 0 ? "1" : "0";
  if (lseek(self->fd_dev, 0, SEEK_SET) != 0 || !write_text(self->fd_dev, level)) {
    std::printf("write gpio fail:\n");
    qzlib::close_line(self);
    // The level is unknown after a failure, so value returns to the -1 that param_init gave it.
    self->value = -1;
    return -1;
  }
  self->value = data > 0 ? 1 : 0;
  return 0;
}
