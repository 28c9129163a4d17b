// SPDX-License-Identifier: MIT
// libFuzzer target over the corvelo light controller's replies, through the driver's requests
// (version, state, light information and parameter blocks) and its receive loop, on a
// controller line that is a pseudo-terminal whose far end answers with the input.
// Input: the request (byte 0: 0 version, 1 state, 2 light information, 3 parameters, 4 the
// receive loop alone with byte 1 as its count), then the controller's answer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "guarded_buffer.h"
#include "invariant.h"
#include "morvek_corvelo.h"
#include "pty_peer.h"

namespace {

constexpr std::size_t kShortReply = 6;
constexpr std::size_t kBlock = 26;

// The request frame: "W", the command, two unused parameters, the check byte.
void CheckRequest(const std::vector<uint8_t> &sent, uint8_t command) {
  FUZZ_EXPECT(sent.size() == 5);
  FUZZ_EXPECT(sent[0] == 0x57 && sent[1] == command && sent[2] == 0xFF && sent[3] == 0xFF);
  FUZZ_EXPECT(sent[4] == static_cast<uint8_t>(~(sent[1] ^ sent[2] ^ sent[3])));
}

// The bytes a call stored: a prefix of the answer, the rest of the buffer as it was. The count
// that arrived is what the buffer shows (it is up to the scheduler how much came before the
// hang-up), the longest prefix consistent with it.
std::size_t Received(const GuardedBuffer &buffer, const uint8_t *answer, std::size_t answered) {
  std::size_t got = 0;
  const std::size_t most = answered < buffer.length() ? answered : buffer.length();
  while (got < most && buffer[got] == answer[got]) ++got;
  // Bytes after a run that stopped must be untouched (a fill byte equal to the answer's would
  // have been counted above).
  buffer.ExpectUntouchedFrom(got);
  return got;
}

void Block(uint8_t command, const uint8_t *answer, std::size_t answered, PtyPeer &line) {
  GuardedBuffer buffer(kBlock);
  const int32_t result =
      command == 0xB1 ? corvelo_read_light_info(buffer.data()) : corvelo_read_param(buffer.data());
  CheckRequest(line.Finish(), command);
  const std::size_t got = Received(buffer, answer, answered);
  FUZZ_EXPECT(result == 0 || result == -1);
  if (result == 0) FUZZ_EXPECT(got == kBlock && buffer[1] == command);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  corvelo_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return -1;
  const uint8_t which = data[0] % 5;
  const uint8_t *answer = data + 1;
  std::size_t answered = size - 1;

  PtyPeer line;
  FUZZ_EXPECT(corvelo_OpenUart(line.name(), 0) == 0);
  switch (which) {
    case 0: {
      line.Start(5, answer, answered);
      uint32_t version = 0xDEADBEEF;
      const int32_t result = corvelo_get_version(&version);
      CheckRequest(line.Finish(), 0x01);
      FUZZ_EXPECT(result == 0 || result == -1);
      if (result == 0) {
        FUZZ_EXPECT(answered >= kShortReply);
        FUZZ_EXPECT(version == (uint32_t{answer[1]} << 24 | uint32_t{answer[2]} << 16 |
                                uint32_t{answer[3]} << 8 | answer[4]));
      } else {
        FUZZ_EXPECT(version == 0xDEADBEEF);
      }
      break;
    }
    case 1: {
      line.Start(5, answer, answered);
      const int32_t state = corvelo_get_state();
      CheckRequest(line.Finish(), 0xA2);
      // Byte 4 once five bytes came; -1 for a reply that stopped before it.
      FUZZ_EXPECT(state == -1 || (answered >= 5 && state == answer[4]));
      break;
    }
    case 2:
    case 3:
      line.Start(5, answer, answered);
      Block(which == 2 ? 0xB1 : 0xB2, answer, answered, line);
      break;
    default: {
      if (answered < 1) break;
      const std::size_t count = answer[0];
      ++answer;
      --answered;
      line.Start(0, answer, answered);
      GuardedBuffer buffer(count);
      const int32_t received = corvelo_receive_data(buffer.data(), count);
      line.Finish();
      const std::size_t got = Received(buffer, answer, answered);
      // Every byte stored is the answer's, in order, and nothing past the count was touched.
      FUZZ_EXPECT(received >= 0 && static_cast<std::size_t>(received) <= got);
      for (std::size_t i = static_cast<std::size_t>(received); i < got; ++i)
        FUZZ_EXPECT(answer[i] == GuardedBuffer::kFill);
      break;
    }
  }
  corvelo_exit();
  return 0;
}
