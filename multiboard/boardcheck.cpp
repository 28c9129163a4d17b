// SPDX-License-Identifier: MIT
// Board detection: the host name in "/etc/hostname" selects the board kind.
#include "boardcheck.h"
#include "morvek.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace morvek {
namespace {

struct Host {
  const char *name;
  int32_t board;
};

// Compared in this order.
constexpr std::array<Host, 6> hosts{{
    {"pelk", BOARD_PELK},
    {"pelk-lan2", BOARD_MIRT},
    {"nuvastra-desktop", BOARD_CORVELO},
    {"dovan", BOARD_DOVAN},
    {"brask-desktop", BOARD_BRASK},
    {"kylinos", BOARD_BRASK},
}};

}  // namespace

int32_t board_of_hostname(const char *name) {
  for (const Host &host : hosts) {
    if (std::strcmp(name, host.name) == 0) return host.board;
  }
  return BOARD_NONE;
}

}  // namespace morvek

extern "C" {

int32_t arm_board_check(void) {
  std::FILE *file = std::fopen("/etc/hostname", "r");
  if (file == nullptr) {
    std::perror("Error opening file");
    return BOARD_NONE;
  }
  char name[256];
  if (std::fgets(name, sizeof name, file) == nullptr) {
    std::fputs("Error reading from file\n", stderr);
    std::fclose(file);
    return BOARD_NONE;
  }
  // Only the line feed goes: a carriage return or trailing blanks stay part of the name.
  name[std::strcspn(name, "\n")] = '\0';
  std::printf("Hostname: %s\n", name);
  const int32_t board = morvek::board_of_hostname(name);
  std::fclose(file);
  return board;
}

int32_t x86_board_check(void) { return BOARD_NONE; }

}  // extern "C"
