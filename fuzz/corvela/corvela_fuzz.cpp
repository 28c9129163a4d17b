// SPDX-License-Identifier: MIT
// libFuzzer target over the corvela light controller's replies: the driver's reply read
// (corvela_UartRead, on a line that is a socket pair holding the input) and the checks it makes
// of the input, state and light-information replies. The queries themselves wait 3 ms for the
// controller before they read, which would keep a run to a few hundred inputs a second.
// Input: the query (byte 0: 0 input word, 1 state, 2 light information), then the answer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "corvela_frame.h"
#include "guarded_buffer.h"
#include "invariant.h"
#include "morvek_uart.h"
#include "stream_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return -1;
  const uint8_t which = data[0] % 3;
  const uint8_t *answer = data + 1;
  const std::size_t answered = size - 1;
  StreamPeer line(answer, answered);

  const std::size_t length =
      which == 2 ? morvek::corvela::light_reply : morvek::corvela::input_reply;
  GuardedBuffer reply(length);
  // The driver takes the count as the 8-bit number its checks compare.
  const uint8_t received =
      static_cast<uint8_t>(corvela_UartRead(line.line(), reply.data(), length));
  const std::size_t stored = answered < length ? answered : length;
  FUZZ_EXPECT(received == stored);
  FUZZ_EXPECT(std::memcmp(reply.data(), answer, stored) == 0);
  reply.ExpectUntouchedFrom(stored);

  const bool whole = received == length;
  switch (which) {
    case 0: {
      const auto word = morvek::corvela::input_word(reply.data(), received);
      FUZZ_EXPECT(word.has_value() == (whole && reply[1] == 0xA2));
      if (word) FUZZ_EXPECT(*word == (reply[2] | uint32_t{reply[3]} << 8));
      break;
    }
    case 1: {
      const int32_t state = morvek::corvela::state_of(reply.data(), received);
      FUZZ_EXPECT(state == (whole && reply[4] <= 1 ? reply[4] : -1));
      break;
    }
    default:
      FUZZ_EXPECT(morvek::corvela::light_answers(reply.data(), received) ==
                  (whole && reply[1] == 0xB1));
      break;
  }
  return 0;
}
