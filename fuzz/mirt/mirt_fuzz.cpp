// SPDX-License-Identifier: MIT
// libFuzzer target over the mirt I/O controller's replies, through the driver's own request
// path (mirt_do_get, mirt_gpio_in, mirt_adc_get on a controller line that is a socket pair)
// and through its decoders mirt_read and mirt_adc_read.
// Input: the request (byte 0: 0 output read-back, 1 input read, 2 analogue read), the channel
// (byte 1), then whatever the controller answers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "invariant.h"
#include "morvek_pelk_lan2.h"
#include "stream_peer.h"

namespace {

using Reply = std::array<uint8_t, 14>;  // the longest reply, the all-channel analogue read

// The documented reply forms: command, length byte, the offset of the checksum (which covers
// every byte before it), and the value's bytes, most significant first.
struct Form {
  uint8_t command;
  uint8_t length;
  std::size_t checksum_at;
  std::size_t first, last;
};
constexpr Form kIoForms[] = {
    {0x08, 2, 6, 5, 5}, {0x09, 2, 6, 5, 5}, {0x13, 2, 6, 5, 5}, {0x14, 4, 8, 5, 7}};
constexpr Form kAdcForms[] = {{0x20, 3, 7, 5, 6}, {0x21, 9, 13, 5, 12}};

bool HasHeader(const Reply &r) { return r[0] == 0x55 && r[1] == 0xAA; }

bool SumMatches(const Reply &r, std::size_t at) {
  uint8_t folded = 0;
  for (std::size_t i = 0; i < at; ++i) folded ^= r[i];
  return static_cast<uint8_t>(~folded) == r[at];
}

template <std::size_t N>
const Form *FormOf(const Reply &r, const Form (&forms)[N]) {
  for (const Form &form : forms) {
    if (r[2] == form.command && r[3] == form.length) return &form;
  }
  return nullptr;
}

// The value a reply gives, when it passes every test.
template <std::size_t N>
std::optional<uint64_t> Expected(const Reply &r, const Form (&forms)[N]) {
  const Form *form = HasHeader(r) ? FormOf(r, forms) : nullptr;
  if (form == nullptr || !SumMatches(r, form->checksum_at)) return std::nullopt;
  uint64_t value = 0;
  for (std::size_t i = form->first; i <= form->last; ++i) value = value << 8 | r[i];
  return value;
}

constexpr uint32_t kUntouched32 = 0xDEADBEEF;
constexpr uint64_t kUntouched64 = 0xDEADBEEFCAFEF00D;

void CheckDecoders(const Reply &r) {
  uint32_t io = kUntouched32;
  const int32_t io_result = mirt_read(r.data(), &io);
  FUZZ_EXPECT(io_result == (HasHeader(r) ? 0 : 1));
  const std::optional<uint64_t> io_value = Expected(r, kIoForms);
  FUZZ_EXPECT(io == (io_value ? *io_value : kUntouched32));

  uint64_t adc = kUntouched64;
  const int32_t adc_result = mirt_adc_read(r.data(), &adc);
  FUZZ_EXPECT(adc_result == (HasHeader(r) && FormOf(r, kAdcForms) != nullptr ? 0 : 1));
  const std::optional<uint64_t> adc_value = Expected(r, kAdcForms);
  FUZZ_EXPECT(adc == (adc_value ? *adc_value : kUntouched64));
}

struct Request {
  uint8_t one, all;  // commands of the single and the all-channel form
  std::size_t reply_one, reply_all;
};
constexpr Request kRequests[] = {{0x08, 0x09, 7, 7}, {0x13, 0x14, 7, 9}, {0x20, 0x21, 8, 14}};

// The driver sent one whole request: 55 AA, the command of the channel's form, the payload
// length 1, the channel, the checksum.
void CheckRequest(const std::vector<uint8_t> &sent, const Request &request, uint8_t channel) {
  FUZZ_EXPECT(sent.size() == 6);
  Reply frame{};
  std::memcpy(frame.data(), sent.data(), sent.size());
  FUZZ_EXPECT(HasHeader(frame));
  FUZZ_EXPECT(frame[2] == (channel == 255 ? request.all : request.one));
  FUZZ_EXPECT(frame[3] == 1 && frame[4] == channel);
  FUZZ_EXPECT(SumMatches(frame, 5));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return -1;
  const uint8_t which = data[0] % 3;
  const uint8_t channel = data[1];
  const uint8_t *answer = data + 2;
  const std::size_t answered = size - 2;

  // The driver reads exactly its reply's length into a cleared buffer; the rest stays queued.
  const Request &request = kRequests[which];
  const std::size_t length = channel == 255 ? request.reply_all : request.reply_one;
  Reply reply{};
  std::memcpy(reply.data(), answer, answered < length ? answered : length);
  CheckDecoders(reply);

  StreamPeer controller(answer, answered);
  fd = controller.line();
  int32_t result;
  if (which == 2) {
    uint64_t value = kUntouched64;
    result = mirt_adc_get(channel, &value);
    const std::optional<uint64_t> expected = Expected(reply, kAdcForms);
    FUZZ_EXPECT(value == (expected ? *expected : kUntouched64));
  } else {
    uint32_t value = kUntouched32;
    result = which == 0 ? mirt_do_get(channel, &value) : mirt_gpio_in(channel, &value);
    const std::optional<uint64_t> expected = Expected(reply, kIoForms);
    FUZZ_EXPECT(value == (expected ? *expected : kUntouched32));
  }
  fd = -1;
  // The line ends after the answer, so every byte had its turn: the request succeeded,
  // whatever the reply held.
  FUZZ_EXPECT(result == 0);
  CheckRequest(controller.Written(), request, channel);
  return 0;
}
