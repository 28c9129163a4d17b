// SPDX-License-Identifier: MIT
// Point arrays with their defaults, and the side tables ycdlt.ini and ykprms.ini.
#include <cstdlib>
#include <cstring>

#include "loader_internal.h"
#include "rtuinit.h"

namespace rtuinit {
namespace {

// count + 1 zeroed elements (the spare one included), or nullptr.
template <typename T>
T *AllocateArray(int32_t count) {
  if (count < 0) {
    return nullptr;
  }
  return static_cast<T *>(std::calloc(static_cast<std::size_t>(count) + 1, sizeof(T)));
}

void FreePending(PendingArrays &pending) {
  std::free(pending.ycVal);
  std::free(pending.yxVal);
  std::free(pending.ddVal);
  std::free(pending.ycBuf);
  std::free(pending.ycDlt);
  std::free(pending.ykInf);
  if (pending.ykprms != nullptr) {
    std::fclose(pending.ykprms);
  }
  pending = PendingArrays{};
}

// Opens ykprms.ini and reads its entry count. A count below zero announces no entry.
bool PrepareYkprms(PendingArrays &pending) {
  pending.ykprms = std::fopen("ykprms.ini", "r");
  if (pending.ykprms == nullptr) {
    return true;
  }
  int count = yknum;
  std::fscanf(pending.ykprms, "%d", &count);
  pending.ykCount = count < 0 ? 0 : count;
  pending.ykInf = AllocateArray<YkInfPrms>(pending.ykCount);
  if (pending.ykInf == nullptr) {
    std::fprintf(stderr, "ykprms.ini: cannot allocate %d telecontrol entries.\n", pending.ykCount);
    return false;
  }
  return true;
}

// The arrays come zeroed from calloc (AllocateArray): only the defaults that are not zero are
// written, so that the zero pages of a large table (dd_val, yc_buf) are never touched.
void SetDefaults() {
  for (int32_t i = 0; i < ycnum; ++i) {
    YcVal &yc = yc_val[i];
    yc.quality = 0x80;
    yc.coef = 1.0f;
    yc.ycPar2 = 0x7FFF;
    yc.ycPar3 = 10;
    yc_dlt[i] = 3.0f;
  }
  for (int32_t i = 0; i < yxnum; ++i) {
    YxVal &yx = yx_val[i];
    StoreLow(yx.pointNo, i + 1);
    yx.yxState = 0x83;
    yx.appMark = 0x55;
  }
}

void ApplyYcdltLine(const char *line) {
  switch (line[0]) {
    case '#':
    case '\0':
    case '\r':
    case '\n': return;
    case '[': {
      const char *v = std::strpbrk(line, "Vv");
      int version;
      if (v != nullptr && std::sscanf(v + 1, "%d", &version) == 1) {
        ycdltVer = version;
      }
      return;
    }
    default: break;
  }
  int i;
  float threshold;
  float coef;
  int par[3];
  const int got =
      std::sscanf(line, "%d %f %f %d %d %d", &i, &threshold, &coef, &par[0], &par[1], &par[2]);
  if (got < 2 || i < 0 || i >= ycnum) {
    return;
  }
  yc_dlt[i] = threshold;
  YcVal &yc = yc_val[i];
  if (got >= 3) {
    yc.coef = coef;
  }
  if (got >= 4) {
    StoreLow(yc.ycPar1, par[0]);
  }
  if (got >= 5) {
    StoreLow(yc.ycPar2, par[1]);
    yc.par2Set = 1;
  }
  if (got >= 6) {
    StoreLow(yc.ycPar3, par[2]);
  }
}

void ApplyYcdlt() {
  FILE *fp = std::fopen("ycdlt.ini", "r");
  if (fp == nullptr) {
    return;
  }
  // 254 characters a read; the rest of a longer line is read as a line of its own.
  char line[255];
  while (std::fgets(line, sizeof line, fp) != nullptr) {
    ApplyYcdltLine(line);
  }
  std::fclose(fp);
}

void ReadYkprmsEntries(FILE *fp, YkInfPrms *entries, int32_t count) {
  // The array is zeroed, so the entries past the end of the file already hold ykAddr 0.
  for (int32_t i = 0; i < count && !std::feof(fp); ++i) {
    const long before = std::ftell(fp);
    YkInfPrms &entry = entries[i];
    std::fscanf(fp, "%X %d %d ", &entry.ykAddr, &entry.ykPar1, &entry.ykPar2);
    // A read that consumed nothing would repeat for every later entry: they stay unset.
    if (before >= 0 && std::ftell(fp) == before) {
      break;
    }
  }
}

}  // namespace

bool AllocatePointArrays(PendingArrays &pending) {
  pending.ycVal = AllocateArray<YcVal>(ycnum);
  pending.yxVal = AllocateArray<YxVal>(yxnum);
  pending.ddVal = AllocateArray<uint32_t>(ddnum);
  pending.ycBuf = AllocateArray<float>(ycnum);
  pending.ycDlt = AllocateArray<float>(ycnum);
  if (pending.ycVal == nullptr || pending.yxVal == nullptr || pending.ddVal == nullptr ||
      pending.ycBuf == nullptr || pending.ycDlt == nullptr) {
    std::fprintf(stderr, "Cannot allocate the point arrays for %d yc, %d yx and %d dd points.\n",
                 ycnum, yxnum, ddnum);
    FreePending(pending);
    return false;
  }
  if (isPRMS == 1 && !PrepareYkprms(pending)) {
    FreePending(pending);
    return false;
  }
  return true;
}

void InstallPointArrays(PendingArrays &pending) {
  yc_val = pending.ycVal;
  yx_val = pending.yxVal;
  dd_val = pending.ddVal;
  yc_buf = pending.ycBuf;
  yc_dlt = pending.ycDlt;
  SetDefaults();
  ApplyYcdlt();

  if (isPRMS == 1) {
    YC_OFFSET_101 = 0x4002;
    DD_OFFSET_101 = 0x6401;
    if (pending.ykprms != nullptr) {
      yknum = pending.ykCount;
      ykinf_PRMS = pending.ykInf;
      ReadYkprmsEntries(pending.ykprms, ykinf_PRMS, yknum);
      std::fclose(pending.ykprms);
    }
  }
  pending = PendingArrays{};
}

}  // namespace rtuinit
