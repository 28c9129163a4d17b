// Copies of every configuration table, so that tests, fuzz targets and benchmarks can put the
// process back into the state it started in. Not part of the rtuinit object.
#ifndef RTUINIT_TABLES_SNAPSHOT_H
#define RTUINIT_TABLES_SNAPSHOT_H

#include "rtutables.h"

struct TablesSnapshot {
    SubNdRec subNd;
    SioProRec siopro[RTU_SIO_NUM];
    int32_t siopara[RTU_SIO_NUM];
    IdeNdRec ideNd[RTU_DEV_MAX];
    uint8_t sysNdNum;
    ConnRec Conns[RTU_CONN_NUM];
    ConnNetRec Conn_net[RTU_DEV_MAX];
    ListenNetRec listen_net[RTU_DEV_MAX];
    int32_t isPRMS, hasGps, ycnum, yxnum, ddnum, yknum;
    YcVal *yc_val;
    YxVal *yx_val;
    uint32_t *dd_val;
    float *yc_buf;
    float *yc_dlt;
    YkInfPrms *ykinf_PRMS;
    uint16_t YC_OFFSET_101, DD_OFFSET_101;
    int32_t ycdltVer;
    uint64_t wOUTTime;
    uint8_t subAddr;
};

// The tables as they are now.
void SaveTables(TablesSnapshot &snapshot);

// Frees the point arrays that are not the snapshot's, then restores every table.
void RestoreTables(const TablesSnapshot &snapshot);

// Frees the point arrays that are not the snapshot's and sets their pointers back to the
// snapshot's, leaving the other tables alone (for code that loads twice).
void FreeNewArrays(const TablesSnapshot &snapshot);

#endif
