// SPDX-License-Identifier: MIT
// Pieces of the loader shared between its source files; not part of the rtuinit interface.
#ifndef LOADER_INTERNAL_H
#define LOADER_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "rtuinit.h"

namespace rtuinit {

// Section headers, GBK bytes: [网口参数], [串口参数], [设备参数].
constexpr char kStationHeader[] = "[\xCD\xF8\xBF\xDA\xB2\xCE\xCA\xFD]";
constexpr char kSerialHeader[] = "[\xB4\xAE\xBF\xDA\xB2\xCE\xCA\xFD]";
constexpr char kDeviceHeader[] = "[\xC9\xE8\xB1\xB8\xB2\xCE\xCA\xFD]";

// Longest word or parameter token; a longer one is cut.
constexpr std::size_t kWordMax = 255;
using Word = char[kWordMax + 1];

// Next white-space-delimited word of the stream; empty at the end of the stream. The delimiter
// is left in the stream.
void ReadWord(FILE *fp, Word &word);

// A "%d" value lands in an int; the field keeps the low bits that fit its own width.
template <typename Field>
void StoreLow(Field &field, int value) {
  field = static_cast<Field>(value);
}

// A "%d" parameter line into a field of any integer width; the field keeps its value when the
// line gives none.
template <typename Field>
void ReadInt(FILE *fp, Field &field) {
  int value = field;
  GetParameter(fp, "%d", &value);
  StoreLow(field, value);
}

struct PortTypeName {
  const char *word;
  uint8_t code;
};

// Code of word in names, 0 when it is none of them.
uint8_t LookUpPortType(const PortTypeName (&names)[4], const char *word);

// Device blocks after the serial section: the number of devices read, or -1 when the load
// fails (a device without a port from 1 to 9, or more than 60 devices).
int ReadDevices(FILE *fp);

// Point arrays and side-table state gathered before anything is stored, so that a failed
// allocation leaves every table as it was.
struct PendingArrays {
  YcVal *ycVal = nullptr;
  YxVal *yxVal = nullptr;
  uint32_t *ddVal = nullptr;
  float *ycBuf = nullptr;
  float *ycDlt = nullptr;
  FILE *ykprms = nullptr;  // open ykprms.ini, PRMS mode only
  int32_t ykCount = 0;
  YkInfPrms *ykInf = nullptr;
};

// Allocates everything a successful load installs; on failure prints why and frees it again.
bool AllocatePointArrays(PendingArrays &pending);

// Installs the arrays with their defaults and applies ycdlt.ini and ykprms.ini.
void InstallPointArrays(PendingArrays &pending);

}  // namespace rtuinit

#endif
