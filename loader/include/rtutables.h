// SPDX-License-Identifier: MIT
/**
 * @file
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

#define RTU_SIO_NUM 9   /**< Serial port entries; the equipment file describes the first 8. */
#define RTU_DEV_MAX 60  /**< Device records, addresses per port, Conn_net, listen_net. */
#define RTU_CONN_NUM 9  /**< Listening connection entries. */
#define RTU_ADDR_LEN 17 /**< Characters of an address text, without the terminating NUL. */

/** Station and network record: subNd, filled from the station section. */
typedef struct SubNdRec {
  uint8_t addr;                       /**< Station address. */
  char localIP[RTU_ADDR_LEN + 1];     /**< First (local) interface address, dotted text. */
  char devIP[RTU_ADDR_LEN + 1];       /**< Second (device-side) interface address. */
  char getwayIP[RTU_ADDR_LEN + 1];    /**< Default gateway. */
  char localmaskIP[RTU_ADDR_LEN + 1]; /**< Netmask of the first interface. */
  char devmaskIP[RTU_ADDR_LEN + 1];   /**< Netmask of the second interface. */
} SubNdRec;

/** One serial (or network) port: siopro, entries 0 to 7 filled from the serial section. */
typedef struct SioProRec {
  uint8_t appFlag0;             /**< Cleared by InitSys. */
  uint8_t appOwned0[7];         /**< The application's. */
  uint8_t devList[RTU_DEV_MAX]; /**< Addresses of the port's devices, in file order. */
  uint8_t devCnt;               /**< Valid entries of devList; cleared by InitSys. */
  uint8_t appFlag1;             /**< Cleared by InitSys. */
  uint8_t appFlag2;             /**< Cleared by InitSys. */
  uint8_t portType;             /**< 3 TCP, 4 UDP, 1 RS485, 2 RS422, 0 other. */
  uint32_t interval_Time;       /**< Poll interval, ms. */
  double lastTime;              /**< Last poll, ms; set one interval before the load. */
  uint32_t bault;               /**< Termios speed constant (GetBaudRate). */
  int32_t stBit;                /**< Stop bits. */
  int32_t dtBit;                /**< Data bits. */
  int32_t parBit;               /**< Parity. */
  uint8_t appOwned1[64];        /**< The application's. */
} SioProRec;

/**
 * Protocol parameters of a device, filled by handle_PROTOCOL_TVRNMODBUS: cleared, then the
 * protocol lines' values; a field keeps its default when its line does not give it.
 */
typedef struct ProtoPara {
  uint8_t parA1;  /**< First protocol line, value 1 (low 8 bits). */
  uint8_t parA2;  /**< First protocol line, value 2 (low 8 bits). */
  uint16_t parA3; /**< First protocol line, value 3 (low 16 bits). */
  uint16_t parA4; /**< First protocol line, value 4. */
  uint16_t parA5; /**< First protocol line, value 5. */
  uint16_t parA6; /**< First protocol line, value 6. */
  uint16_t parA7; /**< First protocol line, value 7. */
  int32_t parA8;  /**< First protocol line, value 8. */
  int32_t parB1;  /**< Second protocol line (protocols 12 and 13), value 1. */
  int32_t parB2;  /**< Second protocol line, value 2. */
  int32_t parB3;  /**< Second protocol line, value 3. */
  int32_t parB4;  /**< Second protocol line, value 4. */
  int32_t parB5;  /**< Second protocol line, value 5. */
  int32_t parB6;  /**< Second protocol line, value 6; default 1 for protocols 12 and 13. */
  int32_t parB7;  /**< Second protocol line, value 7. */
  int32_t parB8; /**< Second protocol line, value 8, default 1; protocol 13: third line, value 1. */
  int32_t parB9; /**< Second protocol line, value 9; protocol 13: third line, value 2. */
  int32_t parC1; /**< Protocol 12: third line, value 1. */
  int32_t parC2; /**< Protocol 12: third line, value 2. */
  int32_t parC3; /**< Protocol 12: third line, value 3. */
  int32_t parC4; /**< Protocol 12: third line, value 4. */
  int32_t parB10; /**< Second protocol line, value 10. */
  int32_t parD3;  /**< Protocol 13: third line, value 3. */
  double parTime; /**< Protocol 12: clock reading after the third line (sGetSysMsTime). */
} ProtoPara;

/** One field device: ideNd, one record per device block, from index 0 upwards. */
typedef struct IdeNdRec {
  uint8_t addr;          /**< Device address. */
  uint8_t protocol;      /**< Protocol code. */
  uint8_t portIdx;       /**< Zero-based port: indexes siopro. */
  uint8_t appFlag1;      /**< 1 for every device the loader fills. */
  uint8_t appFlag2;      /**< Set to 0. */
  uint8_t appFlag3;      /**< Set to 0. */
  uint16_t yxAux;        /**< Second value of the yx line. */
  uint16_t ycAux;        /**< Second value of the yc line. */
  uint16_t ddAux;        /**< Second value of the dd line. */
  uint16_t yxCnt;        /**< Telesignal points. */
  uint16_t ycCnt;        /**< Telemetry points. */
  uint16_t ddCnt;        /**< Energy-counter points. */
  uint16_t ndId;         /**< Index in ideNd plus 2. */
  uint32_t appWord1;     /**< Set to 0. */
  uint32_t appWord2;     /**< Set to 0. */
  uint8_t chanIdx;       /**< Slot in the port's devList; the Conn_net entry for protocol 4. */
  uint8_t appMark;       /**< Set to 0x55. */
  uint8_t appOwned0[30]; /**< The application's. */
  uint64_t protoRt1;     /**< Cleared by the protocol handler. */
  uint64_t protoRt2;     /**< Cleared by the protocol handler. */
  ProtoPara protoPara;   /**< Protocol parameters (handle_PROTOCOL_TVRNMODBUS). */
  uint8_t appOwned1[64]; /**< The application's. */
} IdeNdRec;

/** One listening connection: Conns, set by InitSys. */
typedef struct ConnRec {
  int32_t fd;            /**< -1: no descriptor. */
  int32_t port;          /**< 2404, or 2414 for entry 8. */
  uint8_t appOwned0[8];  /**< The application's. */
  double appTime1;       /**< Clock reading of InitSys (entries 0 to 7). */
  double appTime2;       /**< Second clock reading of InitSys (entries 0 to 7). */
  uint16_t appCnt1;      /**< Set to 0 by InitSys (entries 0 to 7). */
  uint16_t appCnt2;      /**< Set to 0 by InitSys (entries 0 to 7). */
  uint16_t appCnt3;      /**< Set to 0 by InitSys (entries 0 to 7). */
  uint16_t appCnt4;      /**< Set to 0 by InitSys (entries 0 to 7). */
  uint16_t appCnt5;      /**< Set to 0 by InitSys (entries 0 to 7). */
  uint8_t appCode;       /**< Set to 5 by InitSys. */
  uint8_t appOwned1[61]; /**< The application's. */
} ConnRec;

/** One network connection bound to a device: Conn_net, bound by protocol-4 devices. */
typedef struct ConnNetRec {
  uint8_t appOwned0[16]; /**< The application's. */
  double bindTime;       /**< Clock reading when a device was bound. */
  uint8_t appOwned1[8];  /**< The application's. */
  uint8_t used;          /**< 0 after InitSys; 1 once a network device is bound. */
  uint8_t appOwned2[7];  /**< The application's. */
  uint8_t portType;      /**< Copy of the bound device's port type. */
  uint8_t appOwned3[3];  /**< The application's. */
  int32_t devIdx;        /**< Index in ideNd of the bound device. */
  uint8_t appOwned4[32]; /**< The application's. */
} ConnNetRec;

/** One listen record: listen_net, set by InitSys. */
typedef struct ListenNetRec {
  uint8_t appOwned0[16]; /**< The application's. */
  uint32_t appWord;      /**< Set to 0 by InitSys. */
  uint8_t appOwned1[12]; /**< The application's. */
  uint8_t appCode;       /**< Set to 5 by InitSys. */
  uint8_t appOwned2[31]; /**< The application's. */
} ListenNetRec;

/** One telemetry point: yc_val; the values at load are those of the loader's defaults. */
typedef struct YcVal {
  float val;           /**< Current value; 0.0 at load. */
  uint8_t appFlag1;    /**< 0 at load. */
  uint8_t quality;     /**< 0x80 at load. */
  float coef;          /**< Scale coefficient, ycdlt.ini column 3; 1.0 at load. */
  int16_t ycPar1;      /**< ycdlt.ini column 4; 0 at load. */
  int16_t ycPar2;      /**< ycdlt.ini column 5; 32767 at load. */
  int16_t ycPar3;      /**< ycdlt.ini column 6; 10 at load. */
  uint8_t appBytes[8]; /**< The application's; 0 at load. */
  uint8_t appFlag2;    /**< 0 at load. */
  uint8_t par2Set;     /**< 1 when ycdlt.ini gave ycPar2. */
  uint8_t appFlag3;    /**< 0 at load. */
  uint8_t appFlag4;    /**< 0 at load. */
} YcVal;

/** One telesignal point: yx_val. */
typedef struct YxVal {
  uint16_t pointNo;     /**< One-based point number. */
  uint8_t yxState;      /**< 0x83 at load. */
  uint8_t appFlag1;     /**< 0 at load. */
  uint8_t appFlag2;     /**< 0 at load. */
  uint8_t appOwned0[3]; /**< The application's. */
  uint8_t appMark;      /**< 0x55 at load. */
  uint8_t appOwned1[7]; /**< The application's. */
} YxVal;

/** One telecontrol entry in PRMS mode: ykinf_PRMS, read from ykprms.ini. */
typedef struct YkInfPrms {
  uint32_t ykAddr; /**< Telecontrol address, hexadecimal in ykprms.ini. */
  int32_t ykPar1;  /**< First decimal value of the entry. */
  int32_t ykPar2;  /**< Second decimal value of the entry. */
} YkInfPrms;

extern SubNdRec subNd;                /**< Station and network record. */
extern SioProRec siopro[RTU_SIO_NUM]; /**< Serial ports; the file fills entries 0 to 7. */
extern int32_t siopara[RTU_SIO_NUM];  /**< siopara[i] is i after InitSys. */
extern IdeNdRec ideNd[RTU_DEV_MAX];   /**< Device records, filled from index 0 upwards. */
extern uint8_t sysNdNum;              /**< Devices filled by the last successful load. */
extern ConnRec Conns[RTU_CONN_NUM]; /**< Listening connections: ports 2404 (entries 0 to 7) and 2414
                                       after InitSys. */
extern ConnNetRec Conn_net[RTU_DEV_MAX];     /**< Network connections bound to devices. */
extern ListenNetRec listen_net[RTU_DEV_MAX]; /**< Listen records. */
extern int32_t isPRMS;        /**< 1 selects PRMS mode (ykprms.ini and the 101 offsets). */
extern int32_t hasGps;        /**< Station flag; stored and printed, not otherwise used. */
extern int32_t ycnum;         /**< Telemetry points of the loaded devices. */
extern int32_t yxnum;         /**< Telesignal points. */
extern int32_t ddnum;         /**< Energy-counter points. */
extern int32_t yknum;         /**< Entries announced by ykprms.ini. */
extern YcVal *yc_val;         /**< ycnum + 1 telemetry points; the application's after the load. */
extern YxVal *yx_val;         /**< yxnum + 1 telesignal points. */
extern uint32_t *dd_val;      /**< ddnum + 1 energy counters, 0 at load. */
extern float *yc_buf;         /**< ycnum + 1 values, 0.0 at load. */
extern float *yc_dlt;         /**< ycnum + 1 change thresholds, 3.0 unless ycdlt.ini gives one. */
extern YkInfPrms *ykinf_PRMS; /**< yknum + 1 telecontrol entries, PRMS mode only. */
extern uint16_t
    YC_OFFSET_101; /**< Telemetry address offset for IEC 60870-5-101; 0x4002 in PRMS mode. */
extern uint16_t DD_OFFSET_101; /**< Energy-counter address offset; 0x6401 in PRMS mode. */
extern int32_t ycdltVer;       /**< Version found in ycdlt.ini; 10 at process start. */
extern uint64_t wOUTTime;      /**< The application's; the loader never sets it. */
extern uint8_t subAddr;        /**< The application's; the loader never sets it. */

#ifdef __cplusplus
}
#endif

#endif
