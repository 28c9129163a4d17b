// SPDX-License-Identifier: MIT
#include "dio-text.h"

#include <cstring>

namespace vorq {

namespace {

// Reads channel lines and trigger words without keeping state; a word's position in this table is
// its mode number, so the order must match the VORQ_DIO_TRIGGER values.
constexpr const char *trigger_words[] = {"none", "rising", "falling", "both"};
constexpr int trigger_mode_count = sizeof trigger_words / sizeof trigger_words[0];

}  // namespace

int dio_count_channels(const char *line, std::size_t size) {
  int count = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = line[i];
    if (c == '\0' || c == '\n') continue;
    if (c != '0' && c != '1') return -1;
    ++count;
  }
  return count;
}

// No length is passed: the caller must keep i inside both texts.
int dio_triggered_level(const char *line, const char *status, int i) {
  const char level = line[i];
  if ((level != '0' && level != '1') || status[i] != '1') return -1;
  return level - '0';
}

int dio_trigger_mode(const char *text, std::size_t size) {
  for (int mode = 0; mode < trigger_mode_count; ++mode) {
    const char *word = trigger_words[mode];
    const std::size_t length = std::strlen(word);
    // The size test comes first, so text shorter than the word is never compared. Only the start
    // counts: "rising" and a newline gives 1. No word begins another, so the order of tries does
    // not matter.
    if (length <= size && std::strncmp(text, word, length) == 0) return mode;
  }
  return -1;
}

const char *dio_trigger_word(int mode) {
  return mode >= 0 && mode < trigger_mode_count ? trigger_words[mode] : nullptr;
}

}  // namespace vorq
