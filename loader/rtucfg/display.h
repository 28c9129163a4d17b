// SPDX-License-Identifier: MIT
// Text from a unit's files as rtucfg prints it: converted from the file's GBK (or UTF-8, for a
// file written so by mistake) to the terminal's character set, or the bytes as they are.
#ifndef RTUCFG_DISPLAY_H
#define RTUCFG_DISPLAY_H

#include <string>
#include <string_view>

#include "unit_file.h"

namespace rtucfg {

class Display {
 public:
  // raw: print the files' bytes as they are. Otherwise the character set is the one the
  // environment's locale names (LC_ALL, LC_CTYPE, LANG), UTF-8 for the C locale.
  explicit Display(bool raw);

  // bytes of a file written in charset, for printing; bytes that do not convert, and control
  // characters, are shown as \xNN.
  std::string Show(std::string_view bytes, Charset charset) const;
  // A GBK text rtucfg itself says (a section header).
  std::string ShowGbk(std::string_view bytes) const { return Show(bytes, Charset::Gbk); }

  // bytes as UTF-8 whatever the terminal, for JSON.
  static std::string Utf8(std::string_view bytes, Charset charset);

 private:
  bool raw_;
  std::string target_;
};

// "1 point", "3 points".
std::string Counted(long long n, const char *one, const char *many);

}  // namespace rtucfg

#endif
