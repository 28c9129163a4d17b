// SPDX-License-Identifier: MIT
// libFuzzer target over the IRIG-B driver's status line: vorq-hwlib's status calls read it with
// pread from a descriptor that here is a memory file holding the input, and its decoder reads
// the same text directly.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "invariant.h"
#include "irigb-status.h"
#include "kelvar-irigb.h"

namespace {

int status_file = -1;

// A status word is -1, or 16 bits: a state byte 0 to 4, the field-11 code in bits 8 to 11 and
// four flags in bits 12 to 15.
void CheckWord(int word) {
  if (word == -1) return;
  FUZZ_EXPECT(word >= 0 && word <= 0xFFFF);
  FUZZ_EXPECT((word & 0xFF) <= 4);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  status_file = memfd_create("irigb-status", MFD_CLOEXEC);
  FUZZ_EXPECT(status_file >= 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FUZZ_EXPECT(ftruncate(status_file, 0) == 0);
  FUZZ_EXPECT(pwrite(status_file, data, size, 0) == static_cast<ssize_t>(size));

  // The library reads at most 128 bytes, as a text that ends at its first NUL.
  char line[129] = {};
  std::memcpy(line, data, size < 128 ? size : 128);
  vorq::irigb_times times{};
  const int decoded = vorq::irigb_decode_status(line, &times);
  CheckWord(decoded);
  // A line whose first field is 0 has no time code: state 2, whatever field 3 says.
  if (line[0] == '0') FUZZ_EXPECT((decoded & 0xFF) == 2);

  const int word = IRIGB_GetStatus(status_file);
  FUZZ_EXPECT(word == (size == 0 ? -1 : decoded));
  FUZZ_EXPECT(IRIGB_SyncTime(status_file) == word);

  const int ptp = IRIGB_GetPTPState(status_file);
  FUZZ_EXPECT(ptp == (word < 0 ? word : (word & 0xFF) == 2 ? 0 : 1));

  const RUV_Time now = RUV_GetTime(status_file);
  const RUV_Time zero{0, 0};
  const RUV_Time expected_now =
      word < 0 ? zero
               : RUV_Time{static_cast<uint32_t>(times.time), static_cast<uint32_t>(times.subsec)};
  FUZZ_EXPECT(now.sec == expected_now.sec && now.subsec == expected_now.subsec);

  RUV_Time source{0xDEADBEEF, 0xDEADBEEF};
  const int got = RUV_GetSourceTime(status_file, &source);
  FUZZ_EXPECT(got == (word < 0 ? -1 : 0));
  FUZZ_EXPECT(source.subsec == 0);
  FUZZ_EXPECT(source.sec == (word < 0 ? 0 : static_cast<uint32_t>(times.source)));
  return 0;
}
