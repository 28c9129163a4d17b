// SPDX-License-Identifier: MIT
// Library identity and the carrier board's facts from the device tree.
#include "vorq-hwlib.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t fdt_text_size = 32;
constexpr char type_path[] = "/sys/firmware/devicetree/base/hw_info/carrier_board_type";
constexpr char version_path[] = "/sys/firmware/devicetree/base/hw_info/carrier_board_version";

// Each filled at most once; empty until then.
char carrier_board_type[fdt_text_size];
char carrier_board_version[fdt_text_size];

// Reads a device-tree text into buffer, cut so that it always ends. Returns 0; -1 when the
// attribute is not readable or the read fails; the negated errno of a failed open.
int load_fdt_info(const char *path, char (&buffer)[fdt_text_size]) {
  if (access(path, R_OK) != 0) return -1;
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -errno;
  std::memset(buffer, 0, sizeof buffer);
  ssize_t got = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  return got < 0 ? -1 : 0;
}

}  // namespace

int vorq_hwlib_init(void) {
  if (carrier_board_type[0] == '\0') {
    int res = load_fdt_info(type_path, carrier_board_type);
    if (res != 0) return res;
  }
  if (carrier_board_version[0] == '\0') return load_fdt_info(version_path, carrier_board_version);
  return 0;
}

const char *vorq_hwlib_version(void) { return "1.0.1"; }

const char *get_board_type(void) { return carrier_board_type; }

const char *get_board_version(void) { return carrier_board_version; }
