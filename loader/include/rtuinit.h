// SPDX-License-Identifier: MIT
/**
 * @file
 * RTU configuration loader: reads equipment.ini (and the side tables ycdlt.ini and ykprms.ini)
 * into the tables of rtutables.h.
 *
 * Every call runs in the calling thread, takes no lock and keeps no state of its own beyond the
 * tables; traces go to standard output. Load in one thread (InitSys at start) before the
 * application's threads read the tables. The programs rtuinit(1) and cfgprobe(1) are this object
 * behind a command line; rtuinit(3) is the manual page.
 */
#ifndef RTUINIT_H
#define RTUINIT_H

#include <stdint.h>
#include <stdio.h>

#include "rtutables.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Lets GCC and clang check GetParameter's destinations against its format. */
#if defined(__GNUC__)
#define RTU_SCANF_FORMAT(fmt, first) __attribute__((format(scanf, fmt, first)))
#else
#define RTU_SCANF_FORMAT(fmt, first)
#endif

/**
 * Sets the connection and port defaults, then loads "equipment.ini" from the working directory.
 *
 * Conns entries 0 to 7 get two clock readings (appTime1, appTime2), counters 0, appCode 5, port
 * 2404 and fd -1; entry 8 appCode 5, port 2414, fd -1. Every siopro entry gets appFlag0,
 * devCnt, appFlag1 and appFlag2 0, siopara[i] = i; ycnum, yxnum and ddnum become 0; every
 * Conn_net used 0; every listen_net appWord 0 and appCode 5. Then ParseConfigFile.
 * Call it once, at start, before the application's threads read the tables.
 *
 * @return ParseConfigFile's result: 0 loaded, 1 failed (a missing equipment.ini included). It
 *         prints nothing of its own; the defaults stay set after a failure.
 */
int32_t InitSys(void);

/**
 * Loads one equipment file into the tables, then allocates the point arrays and applies
 * ycdlt.ini and ykprms.ini from the working directory.
 *
 * Prints the trace of every line it reads on standard output (see rtuinit(1)). The tables are
 * not reset first: counts and port lists add to what an earlier load left unless InitSys ran,
 * and new arrays replace the pointers without the old ones being freed. After a failure the
 * arrays of that load are not allocated and sysNdNum keeps its value; what the load stored in
 * subNd, siopro and ideNd before the failure stays stored.
 *
 * @param path  The equipment file (GBK text).
 * @return 0 when loaded; 1 when path is null or the file cannot be opened, a section header is
 *         wrong, a device names no port from 1 to 9 ("The port number of device N is not
 *         between 1 and 9."), there are more than 60 devices ("The number of devices exceeds
 *         the maximum number of devices."), or the point arrays cannot be allocated (a message
 *         on standard error). Unparsable values, unsupported rates and missing side tables
 *         still give 0.
 */
int32_t ParseConfigFile(const char *path);

/**
 * Applies the station's addresses to the host's two network interfaces.
 *
 * Runs "ifconfig if1 localIP netmask localmaskIP", "ifconfig if2 devIP netmask
 * devmaskIP" and "route add default gw getwayIP" (the fields of nd), found on PATH and started
 * without a shell, each waited for; a tool that is missing or fails does not stop the next, and
 * exit statuses are not examined. A tool whose address is not dotted IPv4 text is not started
 * ("SetIpConfig: FIELD "TEXT" is not a dotted IPv4 address; TOOL not run." on standard error), so
 * that no text of the file can reach a tool as a keyword or option. Null arguments do nothing. It
 * changes the host's network configuration, never the tables; it reads only the record given.
 *
 * @param nd   The station record, such as &subNd.
 * @param if1  Name of the first (local) interface.
 * @param if2  Name of the second (device-side) interface.
 */
void SetIpConfig(const SubNdRec *nd, const char *if1, const char *if2);

/**
 * Reads one parameter line "key=value [ignored...]".
 *
 * Reads the next white-space-delimited token (at most 255 bytes; empty at the end of the
 * stream), prints "buf = TOKEN", parses the value text (after the first '=' of the token,
 * empty without one) exactly as sscanf does with the format, prints "Pos_str = VALUE"
 * and discards the rest of the line. A destination whose conversion fails keeps its value.
 *
 * @param fp      The open equipment file.
 * @param format  A sscanf format; null parses nothing.
 * @param ...     Destinations as sscanf takes them: an int * for %d, a short * for %hd, a char
 *                array for %s (256 bytes always hold the value text; a width such as %17s cuts
 *                it).
 * @return fp; null when fp is null (nothing read or printed).
 */
FILE *GetParameter(FILE *fp, const char *format, ...) RTU_SCANF_FORMAT(2, 3);

/**
 * The Linux termios speed constant of a baud rate.
 *
 * @param rate  Bit/s: 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200.
 * @return B1200 (9) to B115200 (4098). Any other rate prints "BaudRate RATE is not been
 *         suppored, default use 1200." and gives B1200. Touches no table: any thread.
 */
uint32_t GetBaudRate(int32_t rate);

/**
 * The port type code of a word, compared exactly.
 *
 * "UCP", not "UDP", gives 4: callers of this function rely on it. The device reader matches
 * "UDP" itself and does not call this function.
 *
 * @param word  The word.
 * @return "TCP" 3, "UCP" 4, "RS485" 1, "RS422" 2, anything else (or null) 0.
 */
int32_t StringToPortType(const char *word);

/**
 * Reads the protocol lines of one device into its protocol parameter block.
 *
 * Clears protoRt1, protoRt2 and table[d].protoPara (then parB8 1), reads the first protocol line
 * into parA1 to parA8. Protocol 4 binds the device to Conn_net entry c (chanIdx c; the entry's
 * used 1, bindTime now, portType that of port p, devIdx d). Protocols 12 and 13 read a second
 * line into parB1 to parB10 (parB6 defaulting to 1) and a third line of bare numbers: parC1 to
 * parC4 for protocol 12 (then parTime now), parB8, parB9 and parD3 for protocol 13. The load
 * gives each protocol-4 device its own Conn_net entry, in file order from 0.
 *
 * @param table  The device table, ideNd.
 * @param fp     The open equipment file, after the device's protocol line.
 * @param d      The device's index in table, 0 to 59.
 * @param c      The Conn_net entry for a network device, 0 to 59.
 * @param p      The device's zero-based port, 0 to 8.
 * @return 0; -1 without reading when table or fp is null or an index is out of range.
 */
int32_t handle_PROTOCOL_TVRNMODBUS(IdeNdRec *table, FILE *fp, int32_t d, int32_t c, int32_t p);

/**
 * The loader's millisecond clock, CLOCK_MONOTONIC: only differences between readings are
 * meaningful, and a step of the wall clock never bends them. Any thread.
 *
 * @return Milliseconds.
 */
double sGetSysMsTime(void);

#ifdef __cplusplus
}
#endif

#endif
