// SPDX-License-Identifier: MIT
// libFuzzer target over the decoder of a uevent file's DEVNAME, as the gateway watchdog reads
// it: a NUL-terminated text of at most 4096 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "invariant.h"
#include "uevent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return -1;
  // The exact allocation: the sanitizer sees any read past the text's end.
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  std::string_view name{"untouched"};
  const bool found = vorq::uevent_devname(text.data(), &name);

  const char *key = std::strstr(text.data(), "\nDEVNAME=");
  FUZZ_EXPECT(found == (key != nullptr));
  if (!found) {
    FUZZ_EXPECT(name == "untouched");
    return 0;
  }
  // The value of the first DEVNAME line that follows a newline: inside the text, right after
  // the key, up to the end of its line or of the text.
  const char *start = key + std::strlen("\nDEVNAME=");
  FUZZ_EXPECT(name.data() == start);
  FUZZ_EXPECT(name.find('\n') == std::string_view::npos);
  FUZZ_EXPECT(start + name.size() <= text.data() + std::strlen(text.data()));
  const char after = start[name.size()];
  FUZZ_EXPECT(after == '\n' || after == '\0');
  return 0;
}
