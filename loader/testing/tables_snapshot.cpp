// SPDX-License-Identifier: MIT
#include "tables_snapshot.h"

#include <cstdlib>
#include <cstring>

namespace {

// Saves and restores the loader's globals as raw bytes. For the point arrays that means the
// pointers, not the elements, so the saved arrays must stay allocated.
template <typename T>
void FreeIfNew(T *&current, T *original) {
  if (current != original) {
    std::free(current);
    current = original;
  }
}

}  // namespace

void SaveTables(TablesSnapshot &s) {
#define RTU_SAVE(name) std::memcpy(&s.name, &::name, sizeof s.name);
  RTU_TABLES(RTU_SAVE)
#undef RTU_SAVE
}

void FreeNewArrays(const TablesSnapshot &s) {
  FreeIfNew(yc_val, s.yc_val);
  FreeIfNew(yx_val, s.yx_val);
  FreeIfNew(dd_val, s.dd_val);
  FreeIfNew(yc_buf, s.yc_buf);
  FreeIfNew(yc_dlt, s.yc_dlt);
  FreeIfNew(ykinf_PRMS, s.ykinf_PRMS);
}

void RestoreTables(const TablesSnapshot &s) {
  // Has to precede the copy, which overwrites the pointers needed to free the newer arrays.
  FreeNewArrays(s);
#define RTU_RESTORE(name) std::memcpy(&::name, &s.name, sizeof s.name);
  RTU_TABLES(RTU_RESTORE)
#undef RTU_RESTORE
}
