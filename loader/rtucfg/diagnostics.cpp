// SPDX-License-Identifier: MIT
#include "diagnostics.h"

#include <algorithm>

namespace rtucfg {

// Orders, prints and tests a list of diagnostics; sorting is a separate step, because printing
// takes the list in whatever order it stands.
void SortDiagnostics(std::vector<Diagnostic> &diagnostics) {
  std::stable_sort(diagnostics.begin(), diagnostics.end(),
                   [](const Diagnostic &a, const Diagnostic &b) {
                     return a.order != b.order ? a.order < b.order : a.line < b.line;
                   });
}

void PrintDiagnostics(const std::vector<Diagnostic> &diagnostics, FILE *out) {
  for (const Diagnostic &d : diagnostics) {
    std::fprintf(out, "%s:%d: %s: %s\n", d.file.c_str(), d.line,
                 d.severity == Severity::Error ? "error" : "warning", d.text.c_str());
  }
}

bool HasErrors(const std::vector<Diagnostic> &diagnostics, bool warningsCount) {
  return std::any_of(diagnostics.begin(), diagnostics.end(), [&](const Diagnostic &d) {
    // With warningsCount set, one warning is enough to give true; an empty list gives false either
    // way.
    return d.severity == Severity::Error || warningsCount;
  });
}

}  // namespace rtucfg
