// SPDX-License-Identifier: MIT
// A load by the loader's own code, with what it read and printed noted instead of printed: its
// calls of the C library's stream functions reach rtucfg's observers (RedirectLoaderIo.cmake).
#ifndef RTUCFG_LOADER_IO_H
#define RTUCFG_LOADER_IO_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rtutables.h"
#include "scan_format.h"

namespace rtucfg {

// The files the loader opens during a load.
enum class Stream { None, Equipment, Ycdlt, Ykprms, Other };

struct IoEvent {
  enum class Kind {
    Open,   // fopen: result is 0 or the errno of the failure
    Close,  // fclose: before is where the loader stood
    Print,  // printf, puts, fprintf: text is what it would have printed
    Scan,   // fscanf on a stream, or sscanf/vsscanf on the text in input
    Line,   // fgets: text is what it read
  };
  Kind kind = Kind::Print;
  Stream stream = Stream::None;
  long before = -1;  // position in the stream before and after the call; -1 when unknown
  long after = -1;
  bool toStderr = false;  // Print
  std::string input;      // Scan on a string: the text scanned
  std::string format;     // Scan, and the format of a printf
  std::string text;       // Print, Line
  int result = 0;         // Scan: conversions assigned, or EOF; Open: errno
  std::vector<ScanValue> values;
  std::array<uint8_t, RTU_SIO_NUM> portTypes{};  // siopro's port types when the call came
};

struct RecordedLoad {
  int result = 1;  // ParseConfigFile's
  std::vector<IoEvent> events;
};

// ParseConfigFile(path) with its I/O noted; it prints nothing.
RecordedLoad RecordLoad(const char *path);

}  // namespace rtucfg

#endif
