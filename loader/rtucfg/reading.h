// SPDX-License-Identifier: MIT
// What the loader read each line of a unit's files as: its recorded I/O related to the files'
// lines. Nothing here reads the files' format itself; the loader's own calls decide.
#ifndef RTUCFG_READING_H
#define RTUCFG_READING_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layout.h"
#include "loader_io.h"
#include "unit_file.h"

namespace rtucfg {

// A word the loader read: a section header, a parameter token, or the word that ended the
// device part.
struct WordRead {
  std::string word;
  long start = 0;  // offset of its first byte; the file's size when the file ended first
  int line = 0;
  bool atEnd = false;  // the file ended before any word
};

// A scanf call's outcome.
struct ScanRead {
  long before = -1;
  long after = -1;
  std::string format;
  int result = 0;
  std::vector<ScanValue> values;
};

// One parameter line (one GetParameter call).
struct ParamLine {
  Section section = Section::Station;
  int device = -1;  // the block, for Section::Device
  int place = 0;    // station and serial 0 to 7; DevicePlace in a block
  WordRead token;
  bool hasEquals = false;
  std::string value;  // text after the token's first '='
  ScanRead scan;
  std::vector<std::string> messages;  // what the loader printed on this line beside its trace
  std::array<uint8_t, RTU_SIO_NUM> portTypesAfter{};  // siopro's port types once it was stored
};

struct DeviceBlock {
  WordRead header;
  std::vector<std::size_t> params;  // ParamLine indices, in place order
  std::optional<ScanRead> third;    // third protocol line, numbers read straight from the stream
};

// A comment line between device blocks, read with one fgets.
struct CommentRead {
  long before = 0;  // after its '#'
  long after = 0;
  bool cut = false;  // longer than one read: its rest is left for the device part
};

enum class Stop {
  None,
  NotOpened,
  StationHeader,
  SerialHeader,
  PortNumber,
  DeviceLimit,
  Allocation,
  Other,
};

struct EquipmentReading {
  bool opened = false;
  int openError = 0;
  std::optional<WordRead> stationHeader;
  std::optional<WordRead> serialHeader;
  std::vector<ParamLine> params;
  std::vector<DeviceBlock> devices;
  std::vector<CommentRead> comments;
  std::optional<WordRead> endWord;       // not a device header: the device part ended at it
  std::optional<WordRead> limitHeader;   // the device header past the last device record
  std::vector<std::string> errorOutput;  // what the loader wrote on standard error
  Stop stop = Stop::None;
  long closedAt = -1;

  const ParamLine *Param(Section section, int place, int device = -1) const;
};

// ycdlt.ini, read a line at a time.
struct YcdltLine {
  long before = 0;
  std::string text;
  int line = 0;
  bool continued = false;        // the rest of a line longer than one read
  bool version = false;          // read as a version line
  std::optional<ScanRead> scan;  // the row's or version's conversion
};

struct SideTableReading {
  bool tried = false;  // the loader looked for the file
  bool opened = false;
  int openError = 0;
  long closedAt = -1;
  UnitFile file;                  // its bytes, as rtucfg read them after the load
  std::vector<YcdltLine> lines;   // ycdlt.ini
  std::optional<ScanRead> count;  // ykprms.ini: the entry count
  std::vector<ScanRead> entries;  // ykprms.ini: one read per entry
};

struct Reading {
  EquipmentReading equipment;
  SideTableReading ycdlt;
  SideTableReading ykprms;
};

// Relates a recorded load to the lines of the equipment file (and reads the side tables the
// loader opened, from the working directory, for their lines).
Reading ReadingOf(const RecordedLoad &load, const UnitFile &equipment);

}  // namespace rtucfg

#endif
