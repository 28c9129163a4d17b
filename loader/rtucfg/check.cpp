// SPDX-License-Identifier: MIT
#include "check.h"

#include <cstring>

namespace rtucfg {

std::vector<Diagnostic> CheckUnit(const LoadedUnit &unit, const Display &display) {
  Findings findings(unit, display);
  if (!unit.readable) {
    // This is the only finding for an unreadable file, so it returns before any check uses the
    // reading.
    findings.Error(0, std::string("cannot read the file: ") + unit.readError);
    return findings.list;
  }
  const Displacements displacements(unit.reading.equipment);
  CheckEncoding(findings);
  CheckFailure(findings, displacements);
  CheckLines(findings, displacements);
  CheckDevices(findings, displacements);
  // The loader applies ycdlt.ini and ykprms.ini only once the equipment file has loaded, so a
  // failed load skips their check.
  if (unit.load.result == 0) {
    CheckSideTables(findings);
  }
  SortDiagnostics(findings.list);
  return findings.list;
}

}  // namespace rtucfg
