// SPDX-License-Identifier: MIT
#include "view/token.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace boardsim {

std::string make_token() {
  uint8_t bytes[16];
  for (size_t got = 0; got < sizeof bytes;) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += size_t(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (uint8_t b : bytes) {
    token += digits[b >> 4];
    token += digits[b & 15];
  }
  return token;
}

bool same_token(std::string_view given, std::string_view token) {
  // The length is no secret (it is always 32); the content is compared in full.
  if (given.size() != token.size() || token.empty()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < token.size(); ++i) differ |= uint8_t(given[i] ^ token[i]);
  return differ == 0;
}

}  // namespace boardsim
