// SPDX-License-Identifier: MIT
/*
 * Configuration tables of the RTU loader.
 *
 * ParseConfigFile and InitSys (rtuinit.h) fill these tables; afterwards the application reads
 * and updates them directly by name. They are process globals defined once, in the rtuinit
 * object, and carry no lock: the load runs in one thread before the application starts its own.
 *
 * Ownership: the fixed tables live for the whole process. The six point arrays are allocated on
 * the heap by each successful load and belong to the application from then on; the loader never
 * frees or reallocates them, and a second load replaces the pointers without releasing the old
 * arrays. Strings are byte strings in the equipment file's own encoding (GBK).
 *
 * Fields named app... and the appOwned areas belong to the application: the loader reserves room
 * for them and sets only the ones its documentation names.
 */
#ifndef RTUTABLES_H
#define RTUTABLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RTU_SIO_NUM 9   /* serial port entries; the equipment file describes the first 8 */
#define RTU_DEV_MAX 60  /* device records, addresses per port, Conn_net and listen_net */
#define RTU_CONN_NUM 9  /* listening connection entries */
#define RTU_ADDR_LEN 17 /* characters of an address text, without the terminating NUL */

/* Station and network record. */
typedef struct SubNdRec {
  uint8_t addr;                       /* station address */
  char localIP[RTU_ADDR_LEN + 1];     /* first (local) interface address, dotted text */
  char devIP[RTU_ADDR_LEN + 1];       /* second (device-side) interface address */
  char getwayIP[RTU_ADDR_LEN + 1];    /* default gateway */
  char localmaskIP[RTU_ADDR_LEN + 1]; /* netmask of the first interface */
  char devmaskIP[RTU_ADDR_LEN + 1];   /* netmask of the second interface */
} SubNdRec;

/* One serial (or network) port. */
typedef struct SioProRec {
  uint8_t appFlag0; /* cleared by InitSys */
  uint8_t appOwned0[7];
  uint8_t devList[RTU_DEV_MAX]; /* addresses of the port's devices, in file order */
  uint8_t devCnt;               /* valid entries of devList; cleared by InitSys */
  uint8_t appFlag1;             /* cleared by InitSys */
  uint8_t appFlag2;             /* cleared by InitSys */
  uint8_t portType;             /* 3 TCP, 4 UDP, 1 RS485, 2 RS422, 0 other */
  uint32_t interval_Time;       /* poll interval, ms */
  double lastTime;              /* last poll, ms; set one interval before the load */
  uint32_t bault;               /* termios speed constant (GetBaudRate) */
  int32_t stBit;                /* stop bits */
  int32_t dtBit;                /* data bits */
  int32_t parBit;               /* parity */
  uint8_t appOwned1[64];
} SioProRec;

/* Protocol parameters of a device, filled by handle_PROTOCOL_TVRNMODBUS. */
typedef struct ProtoPara {
  uint8_t parA1; /* first protocol line, values 1 to 8 */
  uint8_t parA2;
  uint16_t parA3;
  uint16_t parA4;
  uint16_t parA5;
  uint16_t parA6;
  uint16_t parA7;
  int32_t parA8;
  int32_t parB1; /* second protocol line (protocols 12 and 13) */
  int32_t parB2;
  int32_t parB3;
  int32_t parB4;
  int32_t parB5;
  int32_t parB6; /* default 1 for protocols 12 and 13 */
  int32_t parB7;
  int32_t parB8; /* default 1; protocol 13: third line, value 1 */
  int32_t parB9; /* protocol 13: third line, value 2 */
  int32_t parC1; /* protocol 12: third line, values 1 to 4 */
  int32_t parC2;
  int32_t parC3;
  int32_t parC4;
  int32_t parB10;
  int32_t parD3;  /* protocol 13: third line, value 3 */
  double parTime; /* protocol 12: clock reading after the third line */
} ProtoPara;

/* One field device. */
typedef struct IdeNdRec {
  uint8_t addr;      /* device address */
  uint8_t protocol;  /* protocol code */
  uint8_t portIdx;   /* zero-based port: indexes siopro */
  uint8_t appFlag1;  /* 1 for every device the loader fills */
  uint8_t appFlag2;  /* set to 0 */
  uint8_t appFlag3;  /* set to 0 */
  uint16_t yxAux;    /* second value of the yx line */
  uint16_t ycAux;    /* second value of the yc line */
  uint16_t ddAux;    /* second value of the dd line */
  uint16_t yxCnt;    /* telesignal points */
  uint16_t ycCnt;    /* telemetry points */
  uint16_t ddCnt;    /* energy-counter points */
  uint16_t ndId;     /* index in ideNd plus 2 */
  uint32_t appWord1; /* set to 0 */
  uint32_t appWord2; /* set to 0 */
  uint8_t chanIdx;   /* slot in the port's devList; Conn_net entry for
                        protocol 4 */
  uint8_t appMark;   /* set to 0x55 */
  uint8_t appOwned0[30];
  uint64_t protoRt1; /* cleared by the protocol handler */
  uint64_t protoRt2;
  ProtoPara protoPara;
  uint8_t appOwned1[64];
} IdeNdRec;

/* One listening connection. */
typedef struct ConnRec {
  int32_t fd;   /* -1: no descriptor */
  int32_t port; /* 2404, or 2414 for entry 8 */
  uint8_t appOwned0[8];
  double appTime1;
  double appTime2;
  uint16_t appCnt1;
  uint16_t appCnt2;
  uint16_t appCnt3;
  uint16_t appCnt4;
  uint16_t appCnt5;
  uint8_t appCode; /* set to 5 */
  uint8_t appOwned1[61];
} ConnRec;

/* One network connection bound to a device. */
typedef struct ConnNetRec {
  uint8_t appOwned0[16];
  double bindTime; /* clock reading when a device was bound */
  uint8_t appOwned1[8];
  uint8_t used; /* 1 once a network device is bound */
  uint8_t appOwned2[7];
  uint8_t portType; /* copy of the bound device's port type */
  uint8_t appOwned3[3];
  int32_t devIdx; /* index in ideNd of the bound device */
  uint8_t appOwned4[32];
} ConnNetRec;

/* One listen record. */
typedef struct ListenNetRec {
  uint8_t appOwned0[16];
  uint32_t appWord; /* set to 0 by InitSys */
  uint8_t appOwned1[12];
  uint8_t appCode; /* set to 5 by InitSys */
  uint8_t appOwned2[31];
} ListenNetRec;

/* One telemetry point. */
typedef struct YcVal {
  float val;
  uint8_t appFlag1;
  uint8_t quality; /* 0x80 at load */
  float coef;      /* scale coefficient, 1.0 unless ycdlt.ini gives one */
  int16_t ycPar1;
  int16_t ycPar2; /* 32767 unless ycdlt.ini gives one */
  int16_t ycPar3; /* 10 unless ycdlt.ini gives one */
  uint8_t appBytes[8];
  uint8_t appFlag2;
  uint8_t par2Set; /* 1 when ycdlt.ini gave ycPar2 */
  uint8_t appFlag3;
  uint8_t appFlag4;
} YcVal;

/* One telesignal point. */
typedef struct YxVal {
  uint16_t pointNo; /* one-based point number */
  uint8_t yxState;  /* 0x83 at load */
  uint8_t appFlag1;
  uint8_t appFlag2;
  uint8_t appOwned0[3];
  uint8_t appMark; /* 0x55 at load */
  uint8_t appOwned1[7];
} YxVal;

/* One telecontrol entry in PRMS mode. */
typedef struct YkInfPrms {
  uint32_t ykAddr; /* hexadecimal in ykprms.ini */
  int32_t ykPar1;
  int32_t ykPar2;
} YkInfPrms;

extern SubNdRec subNd;
extern SioProRec siopro[RTU_SIO_NUM];
extern int32_t siopara[RTU_SIO_NUM]; /* i after InitSys */
extern IdeNdRec ideNd[RTU_DEV_MAX];
extern uint8_t sysNdNum; /* devices filled by the last successful load */
extern ConnRec Conns[RTU_CONN_NUM];
extern ConnNetRec Conn_net[RTU_DEV_MAX];
extern ListenNetRec listen_net[RTU_DEV_MAX];
extern int32_t isPRMS; /* 1 selects PRMS mode */
extern int32_t hasGps;
extern int32_t ycnum;          /* telemetry points of the loaded devices */
extern int32_t yxnum;          /* telesignal points */
extern int32_t ddnum;          /* energy-counter points */
extern int32_t yknum;          /* entries announced by ykprms.ini */
extern YcVal *yc_val;          /* ycnum + 1 elements */
extern YxVal *yx_val;          /* yxnum + 1 elements */
extern uint32_t *dd_val;       /* ddnum + 1 entries */
extern float *yc_buf;          /* ycnum + 1 entries */
extern float *yc_dlt;          /* ycnum + 1 change thresholds */
extern YkInfPrms *ykinf_PRMS;  /* yknum + 1 elements, PRMS mode only */
extern uint16_t YC_OFFSET_101; /* 0x4002 in PRMS mode */
extern uint16_t DD_OFFSET_101; /* 0x6401 in PRMS mode */
extern int32_t ycdltVer;       /* version found in ycdlt.ini; 10 at start */
extern uint64_t wOUTTime;      /* the application's; the loader never sets it */
extern uint8_t subAddr;        /* the application's; the loader never sets it */

#ifdef __cplusplus
}
#endif

#endif
