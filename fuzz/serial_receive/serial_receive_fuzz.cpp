// SPDX-License-Identifier: MIT
// libFuzzer target over the serial receive loops: the drivers' text loops (pelk, mirt's
// application ports, dovan, tollen, brask, and morvekComReceive for each board kind that has
// one), and the uart unit's UartRead and corvela_UartRead, each reading a line that is a
// socket pair holding the input, into a buffer of the caller's exact length.
// Input: the loop (byte 0), the length the caller gives (bytes 1 and 2, little-endian), then
// the bytes that arrive on the line.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "guarded_buffer.h"
#include "invariant.h"
#include "morvek.h"
#include "morvek_brask.h"
#include "morvek_dovan.h"
#include "morvek_pelk.h"
#include "morvek_pelk_lan2.h"
#include "morvek_tollen.h"
#include "morvek_uart.h"
#include "stream_peer.h"

namespace {

using TextLoop = int32_t (*)(int32_t, char *, int32_t);
constexpr TextLoop kTextLoops[] = {pelk_receive_data, pelk_lan2_receive_data, dovan_receive_data,
                                   tollen_receive_data, brask_receive_data};

// Board kinds whose morvekComReceive is a text loop, and one that has no serial port.
constexpr int32_t kBoards[] = {BOARD_PELK, BOARD_MIRT, BOARD_DOVAN, BOARD_BRASK, BOARD_SARN};

// A text loop stores what came, up to length - 1 bytes, and a terminating zero after it; or
// refuses a length below 1 without touching anything.
void CheckText(int32_t result, const GuardedBuffer &buffer, int64_t length, const uint8_t *sent,
               std::size_t size) {
  if (length < 1) {
    FUZZ_EXPECT(result == -1 && errno == EINVAL);
    buffer.ExpectUntouchedFrom(0);
    return;
  }
  FUZZ_EXPECT(result == 0);
  const std::size_t room = static_cast<std::size_t>(length) - 1;
  const std::size_t stored = size < room ? size : room;
  FUZZ_EXPECT(std::memcmp(buffer.data(), sent, stored) == 0);
  FUZZ_EXPECT(buffer[stored] == '\0');
  buffer.ExpectUntouchedFrom(stored + 1);
}

// The uart unit's byte reads: count turns, one byte each, never more than count stored.
void CheckBytes(const GuardedBuffer &buffer, std::size_t count, const uint8_t *sent,
                std::size_t size) {
  const std::size_t stored = size < count ? size : count;
  FUZZ_EXPECT(std::memcmp(buffer.data(), sent, stored) == 0);
  buffer.ExpectUntouchedFrom(stored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return -1;
  const uint8_t which = data[0];
  const unsigned loops = sizeof kTextLoops / sizeof kTextLoops[0];
  const unsigned boards = sizeof kBoards / sizeof kBoards[0];
  const unsigned choice = (which & 0x7F) % (loops + boards + 3);
  // The byte reads make two system calls for every byte asked: their counts stay below 512,
  // far beyond any input's bytes, so that a run is not spent on turns at the end of the line.
  std::size_t length = data[1] | std::size_t{data[2]} << 8;
  if (choice >= loops + boards) length &= 0x1FF;
  const uint8_t *sent = data + 3;
  const std::size_t sent_size = size - 3;
  StreamPeer line(sent, sent_size);
  GuardedBuffer buffer(length);

  if (choice < loops) {
    // The length as the caller's int: the high bit of byte 0 makes it negative.
    const int32_t given =
        which & 0x80 ? -static_cast<int32_t>(length) : static_cast<int32_t>(length);
    const int32_t result = kTextLoops[choice](line.line(), buffer.text(), given);
    CheckText(result, buffer, given, sent, sent_size);
  } else if (choice < loops + boards) {
    board_flag = kBoards[choice - loops];
    // The high bit of byte 0 asks with a length beyond 32 bits, which is refused.
    const uint64_t given = which & 0x80 ? length + (uint64_t{1} << 32) : length;
    const int32_t result = morvekComReceive(line.line(), buffer.text(), given);
    if (board_flag == BOARD_SARN) {
      FUZZ_EXPECT(result == 0);
      buffer.ExpectUntouchedFrom(0);
    } else {
      CheckText(result, buffer, given > INT32_MAX ? -1 : static_cast<int64_t>(given), sent,
                sent_size);
    }
    board_flag = BOARD_NONE;
  } else if (choice == loops + boards) {
    FUZZ_EXPECT(UartRead(line.line(), buffer.data(), length) == 0);
    CheckBytes(buffer, length, sent, sent_size);
  } else if (choice == loops + boards + 1) {
    const int32_t received = corvela_UartRead(line.line(), buffer.data(), length);
    FUZZ_EXPECT(received == static_cast<int32_t>(sent_size < length ? sent_size : length));
    CheckBytes(buffer, length, sent, sent_size);
  } else {
    // A line that fails every read: nothing stored, an empty text.
    FUZZ_EXPECT(UartRead(-1, buffer.data(), length) == (length == 0 ? 0 : 1));
    buffer.ExpectUntouchedFrom(0);
  }
  return 0;
}
