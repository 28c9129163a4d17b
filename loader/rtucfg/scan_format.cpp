// SPDX-License-Identifier: MIT
#include "scan_format.h"

#include <cstdio>
#include <cstring>

namespace rtucfg {

std::vector<Conversion> ParseConversions(const char *format) {
  std::vector<Conversion> conversions;
  if (format == nullptr) {
    return conversions;
  }
  std::string before;
  for (const char *p = format; *p != '\0';) {
    if (*p != '%') {
      before += *p++;
      continue;
    }
    if (p[1] == '%') {
      before += "%%";
      p += 2;
      continue;
    }
    Conversion c;
    c.before = before;
    before.clear();
    const char *q = p + 1;
    if (*q == '*') {
      c.suppressed = true;
      ++q;
    }
    const char *widthStart = q;
    while (*q >= '0' && *q <= '9') {
      ++q;
    }
    c.width.assign(widthStart, q);
    const char *lengthStart = q;
    while (*q == 'h' || *q == 'l') {
      ++q;
    }
    c.length.assign(lengthStart, q);
    if (*q == '\0' || std::strchr("diuoxXfegasc", *q) == nullptr) {
      break;  // a conversion rtucfg does not read back ends what it knows of the format
    }
    c.letter = *q;
    conversions.push_back(c);
    p = q + 1;
  }
  return conversions;
}

namespace {

template <typename Signed, typename Unsigned>
long long Read(void *p, bool isSigned) {
  return isSigned ? static_cast<long long>(*static_cast<Signed *>(p))
                  : static_cast<long long>(*static_cast<Unsigned *>(p));
}

// The integer a conversion stored at p. (The destination is fetched by the caller: a va_list
// handed on by value is a copy on some ABIs, aarch64's for one, and would not advance.)
ScanValue ReadInt(const Conversion &c, void *p) {
  ScanValue v;
  const bool isSigned = c.letter == 'd' || c.letter == 'i';
  v.kind = isSigned ? ScanValue::Kind::Int : ScanValue::Kind::Unsigned;
  if (c.length == "hh") {
    v.number = Read<signed char, unsigned char>(p, isSigned);
  } else if (c.length == "h") {
    v.number = Read<short, unsigned short>(p, isSigned);
  } else if (c.length == "l") {
    v.number = Read<long, unsigned long>(p, isSigned);
  } else if (c.length == "ll") {
    v.number = Read<long long, unsigned long long>(p, isSigned);
  } else {
    v.number = Read<int, unsigned>(p, isSigned);
  }
  return v;
}

}  // namespace

std::vector<ScanValue> ReadDestinations(const std::vector<Conversion> &conversions, int assigned,
                                        va_list ap) {
  std::vector<ScanValue> values;
  for (const Conversion &c : conversions) {
    if (static_cast<int>(values.size()) >= assigned) {
      break;
    }
    if (c.suppressed) {
      continue;
    }
    switch (c.letter) {
      case 'f':
      case 'e':
      case 'g':
      case 'a': {
        ScanValue v;
        v.kind = ScanValue::Kind::Float;
        void *p = va_arg(ap, void *);
        v.real = c.length == "l" ? *static_cast<double *>(p) : *static_cast<float *>(p);
        values.push_back(v);
        break;
      }
      case 's': {
        ScanValue v;
        v.kind = ScanValue::Kind::Text;
        v.text = va_arg(ap, const char *);
        values.push_back(v);
        break;
      }
      case 'c': {
        // %c stores width characters without a terminating NUL.
        const std::size_t width = c.width.empty() ? 1 : std::stoul(c.width);
        ScanValue v;
        v.kind = ScanValue::Kind::Text;
        v.text.assign(va_arg(ap, const char *), width);
        values.push_back(v);
        break;
      }
      default: values.push_back(ReadInt(c, va_arg(ap, void *))); break;
    }
  }
  return values;
}

std::size_t ConsumedLength(std::string_view text, const std::vector<Conversion> &conversions) {
  const std::string owned(text);
  const char *p = owned.c_str();
  for (const Conversion &c : conversions) {
    // The same conversion, its result discarded: scanf takes the same characters whatever the
    // destination's width.
    const std::string step = c.before + "%*" + c.width + c.letter + "%n";
    int taken = -1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::sscanf(p, step.c_str(), &taken);
#pragma GCC diagnostic pop
    if (taken < 0) {
      break;
    }
    p += taken;
  }
  return static_cast<std::size_t>(p - owned.c_str());
}

}  // namespace rtucfg
