// SPDX-License-Identifier: MIT
// The bytes of one of the unit's files and where its lines start, so that a position in the
// stream the loader read becomes a line number.
#ifndef RTUCFG_UNIT_FILE_H
#define RTUCFG_UNIT_FILE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rtucfg {

// What the bytes of a file are written in.
enum class Charset { Gbk, Utf8 };

class UnitFile {
 public:
  // Reads the whole file; false with *error set when it cannot be read or is too large to be
  // a unit's file.
  bool Read(const std::string &path, std::string *error);
  void Assign(std::string bytes);

  const std::string &bytes() const { return bytes_; }

  // 1-based line of the byte at offset; an offset at or past the end is on the last line.
  int LineOf(long offset) const;
  // Line n without its line end (CR LF or LF).
  std::string_view Line(int n) const;
  int LineCount() const { return static_cast<int>(starts_.size()); }
  long LineStart(int n) const { return starts_[static_cast<std::size_t>(n - 1)]; }
  // Offset of the first byte at or after offset that is not white space (the size at the end).
  long SkipSpace(long offset) const;

  bool HasByteOrderMark() const;
  // Text with non-ASCII bytes that is valid UTF-8 throughout (a byte order mark aside): a GBK
  // file almost never is.
  bool IsUtf8Text() const;
  Charset charset() const { return IsUtf8Text() ? Charset::Utf8 : Charset::Gbk; }
  // First line holding a byte above 0x7F after any byte order mark, 0 when there is none.
  int FirstNonAsciiLine() const;

 private:
  std::string bytes_;
  std::vector<long> starts_{0};
};

}  // namespace rtucfg

#endif
