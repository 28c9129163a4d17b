// SPDX-License-Identifier: MIT
// A caller's output buffer of an exact length on the heap, followed by canary bytes: the
// sanitizer catches a write past the allocation, the canary one that lands in it.
#ifndef FUZZ_GUARDED_BUFFER_H
#define FUZZ_GUARDED_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "invariant.h"

class GuardedBuffer {
 public:
  static constexpr std::size_t kCanary = 16;
  static constexpr uint8_t kFill = 0xA5;   // what the caller's bytes hold before the call
  static constexpr uint8_t kGuard = 0x5A;  // what lies past them

  explicit GuardedBuffer(std::size_t length) : length_(length), bytes_(length + kCanary, kGuard) {
    std::memset(bytes_.data(), kFill, length);
  }

  uint8_t *data() { return bytes_.data(); }
  const uint8_t *data() const { return bytes_.data(); }
  char *text() { return reinterpret_cast<char *>(bytes_.data()); }
  std::size_t length() const { return length_; }
  const uint8_t &operator[](std::size_t i) const { return bytes_[i]; }

  // Nothing was written past the caller's length.
  void ExpectGuardIntact() const {
    for (std::size_t i = length_; i < bytes_.size(); ++i) FUZZ_EXPECT(bytes_[i] == kGuard);
  }

  // Bytes from `from` on still hold what they held before the call.
  void ExpectUntouchedFrom(std::size_t from) const {
    for (std::size_t i = from; i < length_; ++i) FUZZ_EXPECT(bytes_[i] == kFill);
    ExpectGuardIntact();
  }

 private:
  std::size_t length_;
  std::vector<uint8_t> bytes_;
};

#endif
