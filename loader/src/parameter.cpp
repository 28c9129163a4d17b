// SPDX-License-Identifier: MIT
// Parameter lines: one "key=value" token per line, the rest of the line ignored.
#include <cstdarg>
#include <cstring>

#include "loader_internal.h"
#include "rtuinit.h"

namespace rtuinit {

void ReadWord(FILE *fp, Word &word) {
  word[0] = '\0';
  if (std::fscanf(fp, "%255s", word) != 1) {
    word[0] = '\0';
  }
}

}  // namespace rtuinit

FILE *GetParameter(FILE *fp, const char *format, ...) {
  if (fp == nullptr) {
    return nullptr;
  }
  rtuinit::Word token;
  rtuinit::ReadWord(fp, token);
  std::printf("buf = %s\n", token);

  // The key is never looked at: only the line's position says what it sets.
  const char *equals = std::strchr(token, '=');
  const char *value = equals != nullptr ? equals + 1 : "";
  if (format != nullptr) {
    va_list destinations;
    va_start(destinations, format);
    std::vsscanf(value, format, destinations);
    va_end(destinations);
  }
  std::printf("Pos_str = %s\n", value);

  int c;
  do {
    c = std::getc(fp);
  } while (c != '\n' && c != EOF);
  return fp;
}
