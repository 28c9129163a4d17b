// SPDX-License-Identifier: MIT
// The configuration tables: each defined here and nowhere else.
#include "rtutables.h"

// Storage for the loader's settings and point tables. All of it has static duration, so whatever
// lacks an initialiser starts as zero or null.
SubNdRec subNd;
SioProRec siopro[RTU_SIO_NUM];
int32_t siopara[RTU_SIO_NUM];
IdeNdRec ideNd[RTU_DEV_MAX];
uint8_t sysNdNum;
ConnRec Conns[RTU_CONN_NUM];
ConnNetRec Conn_net[RTU_DEV_MAX];
ListenNetRec listen_net[RTU_DEV_MAX];
int32_t isPRMS;
int32_t hasGps;
int32_t ycnum;
int32_t yxnum;
int32_t ddnum;
int32_t yknum;
YcVal *yc_val;
YxVal *yx_val;
uint32_t *dd_val;
float *yc_buf;
float *yc_dlt;
YkInfPrms *ykinf_PRMS;
uint16_t YC_OFFSET_101;
uint16_t DD_OFFSET_101;
// ApplyYcdltLine replaces this 10 when a bracketed line holds a V followed by a number.
int32_t ycdltVer = 10;
uint64_t wOUTTime;
uint8_t subAddr;
