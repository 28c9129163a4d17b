// SPDX-License-Identifier: MIT
#include "display.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rtucfg {
namespace {

// The locale's character set, read without setting the process's locale: the loader's scanf
// calls must keep reading numbers and white space as in the C locale.
std::string LocaleCharset() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) {
    return "UTF-8";
  }
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  // The C locale's ASCII cannot show the files' text; UTF-8 is what terminals take today.
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") {
    return "UTF-8";
  }
  return codeset;
}

void AppendEscaped(std::string &out, unsigned char c) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  out += hex;
}

// Printable text: control characters (a stray CR, an escape) never reach the terminal.
std::string EscapeControls(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      AppendEscaped(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string Convert(std::string_view bytes, const char *from, const char *to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::string out;
    for (char ch : bytes) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (c >= 0x80) {
        AppendEscaped(out, c);
      } else {
        out += ch;
      }
    }
    return EscapeControls(out);
  }
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c == 0x7F) {
      AppendEscaped(out, c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);  // ASCII is the same in every character set a locale names
      ++i;
      continue;
    }
    // One character at a time (at most four bytes), so that a byte that does not convert costs
    // only itself.
    std::size_t taken = 0;
    bool converted = false;
    for (std::size_t len = 1; len <= 4 && i + len <= bytes.size(); ++len) {
      char buffer[16];
      char *in = const_cast<char *>(bytes.data() + i);
      std::size_t inLeft = len;
      char *outp = buffer;
      std::size_t outLeft = sizeof buffer;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &in, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0) {
        out.append(buffer, static_cast<std::size_t>(outp - buffer));
        taken = len;
        converted = true;
        break;
      }
      if (errno != EINVAL) {
        break;  // not the start of a character of this set
      }
    }
    if (!converted) {
      AppendEscaped(out, c);
      taken = 1;
    }
    i += taken;
  }
  iconv_close(cd);
  return out;
}

const char *CharsetName(Charset charset) { return charset == Charset::Utf8 ? "UTF-8" : "GBK"; }

}  // namespace

Display::Display(bool raw) : raw_(raw), target_(raw ? "" : LocaleCharset()) {}

std::string Display::Show(std::string_view bytes, Charset charset) const {
  if (raw_) {
    return EscapeControls(bytes);
  }
  return Convert(bytes, CharsetName(charset), target_.c_str());
}

std::string Counted(long long n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Display::Utf8(std::string_view bytes, Charset charset) {
  return Convert(bytes, CharsetName(charset), "UTF-8");
}

}  // namespace rtucfg
