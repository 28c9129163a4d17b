// SPDX-License-Identifier: MIT
#include "unit_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rtucfg {
namespace {

// A unit's files are a few kilobytes; anything this large is not one.
constexpr std::size_t kLargestFile = 16u << 20;

// Tab to carriage return covers 9 to 13. Independent of the locale, so no byte of a GBK character
// counts as space.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool UnitFile::Read(const std::string &path, std::string *error) {
  FILE *fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  std::string bytes;
  char chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, fp)) > 0) {
    bytes.append(chunk, n);
    // Checked per chunk, so an endless device or pipe stops soon after the limit.
    if (bytes.size() > kLargestFile) {
      std::fclose(fp);
      *error = "larger than 16 MiB, which no unit's file is";
      return false;
    }
  }
  const bool failed = std::ferror(fp) != 0;
  // Saved because fclose may change errno.
  const int readError = errno;
  std::fclose(fp);
  if (failed) {
    *error = std::strerror(readError);
    return false;
  }
  // Reached only on success: a failed read leaves the earlier bytes and line starts in place.
  Assign(std::move(bytes));
  return true;
}

void UnitFile::Assign(std::string bytes) {
  bytes_ = std::move(bytes);
  // Even an empty file has one line, starting at 0.
  starts_.assign(1, 0);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // A final newline opens no further line: "a\nb\n" gives starts 0 and 2, so two lines.
    if (bytes_[i] == '\n' && i + 1 < bytes_.size()) {
      starts_.push_back(static_cast<long>(i + 1));
    }
  }
}

int UnitFile::LineOf(long offset) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<int>(it - starts_.begin());
}

std::string_view UnitFile::Line(int n) const {
  if (n < 1 || n > LineCount()) {
    return {};
  }
  const std::size_t start = static_cast<std::size_t>(starts_[static_cast<std::size_t>(n - 1)]);
  std::size_t end = n < LineCount() ? static_cast<std::size_t>(starts_[static_cast<std::size_t>(n)])
                                    : bytes_.size();
  // A view into bytes_, valid only until the next Assign or successful Read.
  std::string_view line(bytes_.data() + start, end - start);
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
  }
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

long UnitFile::SkipSpace(long offset) const {
  std::size_t i = offset < 0 ? 0 : static_cast<std::size_t>(offset);
  while (i < bytes_.size() && IsSpace(bytes_[i])) {
    ++i;
  }
  // An offset beyond the end comes back as the size.
  return static_cast<long>(std::min(i, bytes_.size()));
}

bool UnitFile::HasByteOrderMark() const { return bytes_.rfind("\xEF\xBB\xBF", 0) == 0; }

bool UnitFile::IsUtf8Text() const {
  bool nonAscii = false;
  std::size_t i = HasByteOrderMark() ? 3 : 0;
  while (i < bytes_.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes_[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    nonAscii = true;
    std::size_t follow;
    unsigned least;
    if (c >= 0xC2 && c <= 0xDF) {
      follow = 1, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      follow = 2, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      follow = 3, least = 0x10000;
    } else {
      return false;
    }
    // i + follow is the index of the sequence's last byte.
    if (i + follow >= bytes_.size()) {
      return false;  // cut off at the end
    }
    // Keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 following bytes. E4 B8 AD starts
    // as 4, then becomes 0x138 and 0x4E2D.
    unsigned code = c & (0x3F >> follow);
    for (std::size_t k = 1; k <= follow; ++k) {
      const unsigned char b = static_cast<unsigned char>(bytes_[i + k]);
      if ((b & 0xC0) != 0x80) {
        return false;
      }
      code = (code << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 gives 0, below 0x800), surrogates, and codes past the last
    // one, such as F4 90 80 80.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += follow + 1;
  }
  // Plain ASCII without a mark is false, so charset() calls it Gbk; ASCII bytes read the same in
  // both.
  return nonAscii || HasByteOrderMark();
}

int UnitFile::FirstNonAsciiLine() const {
  for (std::size_t i = HasByteOrderMark() ? 3 : 0; i < bytes_.size(); ++i) {
    if (static_cast<unsigned char>(bytes_[i]) >= 0x80) {
      return LineOf(static_cast<long>(i));
    }
  }
  return 0;
}

}  // namespace rtucfg
