// SPDX-License-Identifier: MIT
// rtucfg check: everything about a unit's load that its integrator would want to know.
#ifndef RTUCFG_CHECK_H
#define RTUCFG_CHECK_H

#include <vector>

#include "diagnostics.h"
#include "display.h"
#include "findings.h"
#include "unit.h"

namespace rtucfg {

// All diagnostics of a loaded unit, sorted.
std::vector<Diagnostic> CheckUnit(const LoadedUnit &unit, const Display &display);

// The parts of the check, each adding to findings.
void CheckFailure(Findings &findings, const Displacements &displacements);
void CheckEncoding(Findings &findings);
void CheckLines(Findings &findings, const Displacements &displacements);
void CheckDevices(Findings &findings, const Displacements &displacements);
void CheckSideTables(Findings &findings);

}  // namespace rtucfg

#endif
