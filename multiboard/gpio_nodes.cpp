// SPDX-License-Identifier: MIT
// The line functions: fixed shell commands on the "/dev/GPIO" nodes, in which only the line
// number varies, written as a decimal integer, so that no argument can change what a command
// does.
#include "gpio_nodes.h"
#include "morvek_tollen.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int first_line = 1;
constexpr int last_line = 8;

using CommandText = std::array<char, 200>;

// Get_Value's text, valid until its next call.
char value_text[512];

// "<action>/dev/GPIO<line><node>", for instance "echo out > /dev/GPIO3_Set".
CommandText node_command(const char *action, int line, const char *node) {
  CommandText text{};
  std::snprintf(text.data(), text.size(), "%s/dev/GPIO%d%s", action, line, node);
  return text;
}

// Only lines 1 to 8 have nodes. No command names another: on a board the shell runs as root on
// a writable /dev, where "echo ... > /dev/GPIO9_Set" would create a regular file that a later
// read-back takes for a line.
bool has_nodes(int line) { return line >= first_line && line <= last_line; }

// The exit status is not looked at: a failed command shows in the line's read-back.
void run(const char *action, int line, const char *node) {
  if (!has_nodes(line)) return;
  [[maybe_unused]] const int status = std::system(node_command(action, line, node).data());
}

// The text of Get_Value; null (the command could not start) contains nothing.
bool reads(const char *text, char level) {
  return text != nullptr && std::strchr(text, level) != nullptr;
}

// Channel 255 gathers lines 1 to 8 into bits 0 to 7; any other channel reads the one line.
template <typename ReadLine>
int32_t read_lines(uint8_t channel, uint32_t *result, int one_line, ReadLine read_line) {
  if (result == nullptr) {
    errno = EINVAL;
    return 0;
  }
  if (channel != 255) {
    *result = read_line(one_line) ? 1 : 0;
    return 1;
  }
  uint32_t mask = 0;
  for (int line = first_line; line <= last_line; ++line) {
    if (read_line(line)) mask |= 1u << (line - 1);
  }
  *result = mask;
  return 1;
}

}  // namespace

namespace morvek::nodes {

int32_t drive(uint8_t channel, int value) {
  if (value != 0 && value != 1) return 1;
  const auto drive_line = [value](int line) {
    if (value == 1)
      GPIO_OUT1(line);
    else
      GPIO_OUT0(line);
    return reads(Get_Value(line), value == 1 ? '1' : '0');
  };
  if (channel != 255) return drive_line(channel) ? 1 : 0;
  for (int line = first_line; line <= last_line; ++line) {
    if (!drive_line(line)) return 0;
  }
  return 1;
}

int32_t read_outputs(uint8_t channel, uint32_t *result) {
  return read_lines(channel, result, channel, [](int line) { return reads(Get_Value(line), '1'); });
}

int32_t read_inputs(uint8_t channel, uint32_t *result) {
  return read_lines(channel, result, channel + 1, [](int line) {
    GPIO_IN(line);
    return reads(Get_Value(line), '1');
  });
}

}  // namespace morvek::nodes

extern "C" {

int32_t GPIO_OUT1(int32_t line) {
  run("echo out > ", line, "_Set");
  run("echo 1 > ", line, "_Value");
  return 0;
}

int32_t GPIO_OUT0(int32_t line) {
  run("echo out > ", line, "_Set");
  run("echo 0 > ", line, "_Value");
  return 0;
}

int32_t GPIO_IN(int32_t line) {
  run("echo in > ", line, "_Set");
  return 0;
}

char *Get_Value(int32_t line) {
  std::memset(value_text, 0, sizeof value_text);
  // A line without nodes reads as a missing node does: an empty text.
  if (!has_nodes(line)) return value_text;
  std::FILE *output = popen(node_command("cat ", line, "_Value").data(), "r");
  if (output == nullptr) return nullptr;
  // The last line printed stays; a command that printed nothing (its complaint goes to
  // standard error) leaves the text empty.
  while (std::fgets(value_text, sizeof value_text, output) != nullptr) {
  }
  pclose(output);
  return value_text;
}

}  // extern "C"
