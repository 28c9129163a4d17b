// SPDX-License-Identifier: MIT
#include "irigb-status.h"

#include <cstdio>

namespace vorq {

namespace {

constexpr int no_time_code = 2;  // state byte while the receiver has no time code
constexpr unsigned int last_state = 4;

}  // namespace

int irigb_decode_status(const char *line, irigb_times *times) {
  int has_code = 0, flag12 = 0, field7 = 0, flag13 = 0, flag14 = 0, flag15 = 0, field12 = 0;
  unsigned int state = 0, code = 0;
  unsigned long long now = 0, subsec = 0, source = 0;
  // The count of fields scanned is not wanted: what does not scan stays 0.
  std::sscanf(line, "%01d:%01d:%01x:%10llu:%09llu:%10llu:%05d:%01d:%01d:%01d:%1x:%05d\n", &has_code,
              &flag12, &state, &now, &subsec, &source, &field7, &flag13, &flag14, &flag15, &code,
              &field12);

  int word;
  if (has_code == 0)
    word = no_time_code;
  else if (state <= last_state)
    word = static_cast<int>(state);
  else
    word = -1;  // every bit set: the flags below cannot change it
  if (flag12 != 0) word |= 1 << 12;
  if (flag13 != 0) word |= 1 << 13;
  if (flag14 != 0) word |= 1 << 14;
  if (flag15 != 0) word |= 1 << 15;
  word |= static_cast<int>(code & 0xfu) << 8;

  times->time = now;
  times->subsec = subsec;
  times->source = source;
  return word;
}

}  // namespace vorq
