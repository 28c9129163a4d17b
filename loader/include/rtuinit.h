// SPDX-License-Identifier: MIT
/*
 * RTU configuration loader: reads equipment.ini (and the side tables ycdlt.ini and ykprms.ini)
 * into the tables of rtutables.h. Every call runs in the calling thread, takes no lock and keeps
 * no state of its own beyond the tables. Traces go to standard output.
 */
#ifndef RTUINIT_H
#define RTUINIT_H

#include <stdint.h>
#include <stdio.h>

#include "rtutables.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define RTU_SCANF_FORMAT(fmt, first) __attribute__((format(scanf, fmt, first)))
#else
#define RTU_SCANF_FORMAT(fmt, first)
#endif

/*
 * Sets the connection and port defaults, clears the point totals and the port device counts,
 * then loads "equipment.ini" from the working directory. Returns ParseConfigFile's result.
 */
int32_t InitSys(void);

/*
 * Loads one equipment file into the tables, then allocates the point arrays and applies
 * ycdlt.ini and ykprms.ini from the working directory. Returns 0 when loaded, 1 when the file
 * cannot be opened, a section header is wrong, a device names no port from 1 to 9, there are
 * more than 60 devices, or the point arrays cannot be allocated. The tables are not reset first:
 * counts and port lists add to what an earlier load left unless InitSys ran.
 */
int32_t ParseConfigFile(const char *path);

/*
 * Runs "ifconfig <if1> <localIP> netmask <localmaskIP>", "ifconfig <if2> <devIP> netmask
 * <devmaskIP>" and "route add default gw <getwayIP>", found on PATH and started without a shell,
 * each waited for; a tool that is missing or fails does not stop the next. A tool whose address
 * is not dotted IPv4 text is not started (the message goes to standard error), so that no text of
 * the file can reach a tool as a keyword or option.
 */
void SetIpConfig(const SubNdRec *nd, const char *if1, const char *if2);

/*
 * Reads one parameter line "key=value [ignored...]": prints "buf = <token>" and
 * "Pos_str = <value text>", parses the value text (after the first '=' of the token, at most
 * 255 bytes) exactly as sscanf does with the format, and discards the rest of the line.
 * Destinations are those of sscanf: an int * for %d, a short * for %hd, a char array for %s
 * (256 bytes always hold the value text; a width such as %17s cuts it). A destination whose
 * conversion fails keeps its value. Returns fp (NULL when fp is NULL).
 */
FILE *GetParameter(FILE *fp, const char *format, ...) RTU_SCANF_FORMAT(2, 3);

/* Baud rate to Linux termios speed constant; an unsupported rate prints a note and gives B1200. */
uint32_t GetBaudRate(int32_t rate);

/* "TCP" 3, "UCP" 4, "RS485" 1, "RS422" 2, anything else (or NULL) 0. */
int32_t StringToPortType(const char *word);

/*
 * Reads the protocol lines of device d from fp into table[d].protoPara and, for protocol 4,
 * binds the device to Conn_net entry c. p is the device's zero-based port. Returns 0, or -1
 * without reading when table or fp is NULL, d or c is not below 60, or p is not below 9.
 */
int32_t handle_PROTOCOL_TVRNMODBUS(IdeNdRec *table, FILE *fp, int32_t d, int32_t c, int32_t p);

/* Milliseconds of a monotonic clock; only differences between readings are meaningful. */
double sGetSysMsTime(void);

#ifdef __cplusplus
}
#endif

#endif
