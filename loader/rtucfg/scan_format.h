// SPDX-License-Identifier: MIT
// The conversions of a scanf format, so that rtucfg can read back what the loader's own scanf
// calls stored and tell how much of a value text they took.
#ifndef RTUCFG_SCAN_FORMAT_H
#define RTUCFG_SCAN_FORMAT_H

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rtucfg {

struct Conversion {
  std::string before;  // literal format text before the '%' (white space, mostly)
  std::string width;   // field width digits, "" for none
  char letter = 0;     // d i u o x X f e g a s c
  std::string length;  // "", "h", "hh", "l", "ll"
  bool suppressed = false;
};

// Conversions of format in order; an unknown conversion ends the list.
std::vector<Conversion> ParseConversions(const char *format);

// A value a conversion stored.
struct ScanValue {
  enum class Kind { Int, Unsigned, Float, Text } kind = Kind::Int;
  long long number = 0;  // Int and Unsigned
  double real = 0;       // Float
  std::string text;      // Text
};

// The values that the first `assigned` conversions stored through the destinations of ap.
std::vector<ScanValue> ReadDestinations(const std::vector<Conversion> &conversions, int assigned,
                                        va_list ap);

// Bytes of text that scanf takes with these conversions, up to the first that fails.
std::size_t ConsumedLength(std::string_view text, const std::vector<Conversion> &conversions);

}  // namespace rtucfg

#endif
