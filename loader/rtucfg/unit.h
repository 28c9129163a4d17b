// SPDX-License-Identifier: MIT
// Loading a unit as the loader does: its equipment file from the path given (or equipment.ini
// in a folder given), its side tables from the working directory (the folder's, for a folder).
#ifndef RTUCFG_UNIT_H
#define RTUCFG_UNIT_H

#include <functional>
#include <string>

#include "loader_io.h"
#include "reading.h"
#include "unit_file.h"

namespace rtucfg {

struct LoadedUnit {
  std::string name;        // the equipment file as messages name it
  std::string sidePrefix;  // put before ycdlt.ini and ykprms.ini in messages ("" or "dir/")
  std::string workDir;     // where the loader looked for the side tables
  std::string besideDir;   // the equipment file's folder when it is not workDir, else ""
  bool readable = false;   // rtucfg could read the equipment file
  std::string readError;
  UnitFile file;
  RecordedLoad load;
  Reading reading;
};

// Loads the unit that arg names into the tables and calls use while they hold it; then puts
// the tables back as they were. False when the equipment file cannot be read (use is still
// called, with readable false and readError set).
bool LoadUnit(const std::string &arg, const std::function<void(const LoadedUnit &)> &use);

}  // namespace rtucfg

#endif
