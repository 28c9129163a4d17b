// SPDX-License-Identifier: MIT
// libFuzzer target over the corvelo light controller's replies, through the driver's requests
// (version, state, light information and parameter blocks) and its receive loop, on a
// controller line that is a named pipe holding the input, and through the checks the driver
// makes of a reply of any length.
// Input: the request (byte 0: 0 version, 1 state, 2 light information, 3 parameters, 4 the
// receive loop alone), the number of reply bytes that came (byte 1), then the reply.
//
// On the line the reply is always whole (padded with zeros): on a serial line a byte that never
// comes costs the driver a 0.1 s time-out. Replies that stop short go to the checks with their
// length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corvelo_frame.h"
#include "fifo_line.h"
#include "guarded_buffer.h"
#include "invariant.h"
#include "morvek_corvelo.h"

namespace {

using namespace morvek::corvelo;

// One line for the whole run, removed at exit.
FifoLine &Line() {
  static FifoLine line;
  return line;
}

// The driver read exactly `read` bytes of the answer, then wrote its request frame: "W", the
// command, two unused parameters, the check byte.
void CheckRequest(const std::vector<uint8_t> &answer, std::size_t read, uint8_t command) {
  const std::vector<uint8_t> left = Line().Drain();
  FUZZ_EXPECT(left.size() == answer.size() - read + 5);
  FUZZ_EXPECT(
      std::equal(answer.begin() + static_cast<std::ptrdiff_t>(read), answer.end(), left.begin()));
  const uint8_t *sent = left.data() + left.size() - 5;
  FUZZ_EXPECT(sent[0] == 0x57 && sent[1] == command && sent[2] == 0xFF && sent[3] == 0xFF);
  FUZZ_EXPECT(sent[4] == static_cast<uint8_t>(~(sent[1] ^ sent[2] ^ sent[3])));
}

uint32_t VersionOf(const uint8_t *reply) {
  return uint32_t{reply[1]} << 24 | uint32_t{reply[2]} << 16 | uint32_t{reply[3]} << 8 | reply[4];
}

// The checks of a reply that stopped after `received` bytes.
void CheckShortReplies(const std::vector<uint8_t> &reply, int32_t received) {
  const auto version = version_of(reply.data(), received);
  FUZZ_EXPECT(version.has_value() == (received == short_reply));
  if (version) FUZZ_EXPECT(*version == VersionOf(reply.data()));
  FUZZ_EXPECT(state_of(reply.data(), received) == (received >= 5 ? reply[4] : -1));
  for (const Command command : {read_light_info, read_param}) {
    FUZZ_EXPECT(block_answers(reply.data(), received, command) ==
                (received == block_reply && reply[1] == command));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return -1;
  const uint8_t which = data[0] % 5;
  const int32_t received = data[1] % (block_reply + 1);
  std::vector<uint8_t> reply(data + 2, data + size);
  if (reply.size() < block_reply) reply.resize(block_reply, 0);
  CheckShortReplies(reply, received);

  Line().Queue(reply);
  FUZZ_EXPECT(corvelo_OpenUart(Line().path(), 0) == 0);
  switch (which) {
    case 0: {
      uint32_t version = 0xDEADBEEF;
      FUZZ_EXPECT(corvelo_get_version(&version) == 0);
      CheckRequest(reply, short_reply, get_version);
      FUZZ_EXPECT(version == VersionOf(reply.data()));
      break;
    }
    case 1:
      FUZZ_EXPECT(corvelo_get_state() == reply[4]);
      CheckRequest(reply, short_reply, get_state);
      break;
    case 2:
    case 3: {
      const Command command = which == 2 ? read_light_info : read_param;
      GuardedBuffer block(block_reply);
      const int32_t result = command == read_light_info ? corvelo_read_light_info(block.data())
                                                        : corvelo_read_param(block.data());
      CheckRequest(reply, block_reply, command);
      FUZZ_EXPECT(result == (reply[1] == command ? 0 : -1));
      // The whole block lands in the caller's buffer, and nothing past it.
      FUZZ_EXPECT(std::memcmp(block.data(), reply.data(), block_reply) == 0);
      block.ExpectGuardIntact();
      break;
    }
    default: {
      // The receive loop, as morvekComReceive calls it, with a count of at most the reply.
      const std::size_t count = reply.size() - static_cast<std::size_t>(data[1]) % reply.size();
      GuardedBuffer buffer(count);
      FUZZ_EXPECT(corvelo_receive_data(buffer.data(), count) == static_cast<int32_t>(count));
      FUZZ_EXPECT(std::memcmp(buffer.data(), reply.data(), count) == 0);
      buffer.ExpectGuardIntact();
      FUZZ_EXPECT(Line().Drain().size() == reply.size() - count);
      break;
    }
  }
  corvelo_exit();
  return 0;
}
