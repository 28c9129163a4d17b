// SPDX-License-Identifier: MIT
// libFuzzer target over the digital I/O driver's texts as vorq-hwlib reads them: the device
// line it counts channels in at open (64 bytes), the line and the trigger status it pairs for
// the notifier (64 bytes each), and a trigger mode attribute's word (16 bytes). Each is given
// in a buffer of exactly the size the library reads, so that the sanitizer sees any read past
// it.
// Input: the text (byte 0: 0 device line, 1 line and status, 2 trigger mode), then its bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "dio-text.h"
#include "invariant.h"

namespace {

constexpr std::size_t kLine = 64;
constexpr std::size_t kModeText = 16;

std::vector<char> Text(const uint8_t *data, std::size_t size, std::size_t length) {
  std::vector<char> text(length, '\0');
  std::memcpy(text.data(), data, size < length ? size : length);
  return text;
}

bool IsLevel(char c) { return c == '0' || c == '1'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return -1;
  const uint8_t which = data[0] % 3;
  ++data;
  --size;
  switch (which) {
    case 0: {
      const std::vector<char> line = Text(data, size, kLine);
      const int channels = vorq::dio_count_channels(line.data(), line.size());
      int levels = 0;
      bool foreign = false;
      for (const char c : line) {
        if (IsLevel(c))
          ++levels;
        else if (c != '\0' && c != '\n')
          foreign = true;
      }
      FUZZ_EXPECT(channels == (foreign ? -1 : levels));
      break;
    }
    case 1: {
      const std::vector<char> line = Text(data, size, kLine);
      const std::vector<char> status =
          Text(size > kLine ? data + kLine : data, size > kLine ? size - kLine : 0, kLine);
      for (int i = 0; i < static_cast<int>(kLine); ++i) {
        const int level = vorq::dio_triggered_level(line.data(), status.data(), i);
        const bool fired = IsLevel(line[i]) && status[i] == '1';
        FUZZ_EXPECT(level == (fired ? line[i] - '0' : -1));
      }
      break;
    }
    default: {
      const std::vector<char> text = Text(data, size, kModeText);
      const int mode = vorq::dio_trigger_mode(text.data(), text.size());
      const std::string_view shown(text.data(), text.size());
      FUZZ_EXPECT(mode >= -1 && mode <= 3);
      if (mode >= 0) {
        FUZZ_EXPECT(shown.substr(0, std::strlen(vorq::dio_trigger_word(mode))) ==
                    vorq::dio_trigger_word(mode));
      }
      // No earlier word in the table starts the text.
      for (int earlier = 0; earlier < (mode < 0 ? 4 : mode); ++earlier) {
        const char *word = vorq::dio_trigger_word(earlier);
        FUZZ_EXPECT(shown.substr(0, std::strlen(word)) != word);
      }
      break;
    }
  }
  return 0;
}
