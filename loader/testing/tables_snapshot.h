// SPDX-License-Identifier: MIT
// Copies of every configuration table, so that tests, fuzz targets, benchmarks and rtucfg (before
// the second unit of a diff) can put the process back into the state it started in. Not part of
// the rtuinit object.
#ifndef RTUINIT_TABLES_SNAPSHOT_H
#define RTUINIT_TABLES_SNAPSHOT_H

#include "rtutables.h"

// Every global of rtutables.h, several a line.
// clang-format off
#define RTU_TABLES(X)                                                                          \
  X(subNd) X(siopro) X(siopara) X(ideNd) X(sysNdNum) X(Conns) X(Conn_net) X(listen_net)        \
  X(isPRMS) X(hasGps) X(ycnum) X(yxnum) X(ddnum) X(yknum) X(yc_val) X(yx_val) X(dd_val)        \
  X(yc_buf) X(yc_dlt) X(ykinf_PRMS) X(YC_OFFSET_101) X(DD_OFFSET_101) X(ycdltVer)              \
  X(wOUTTime) X(subAddr)
// clang-format on

struct TablesSnapshot {
#define RTU_SNAPSHOT_FIELD(name) decltype(::name) name;
  RTU_TABLES(RTU_SNAPSHOT_FIELD)
#undef RTU_SNAPSHOT_FIELD
};

// The tables as they are now.
void SaveTables(TablesSnapshot &snapshot);

// Frees the point arrays that are not the snapshot's, then restores every table.
void RestoreTables(const TablesSnapshot &snapshot);

// Frees the point arrays that are not the snapshot's and sets their pointers back to the
// snapshot's, leaving the other tables alone (for code that loads twice).
void FreeNewArrays(const TablesSnapshot &snapshot);

#endif
