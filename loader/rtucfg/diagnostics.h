// SPDX-License-Identifier: MIT
// "FILE:LINE: warning|error: text" lines, in the order of the files and their lines.
#ifndef RTUCFG_DIAGNOSTICS_H
#define RTUCFG_DIAGNOSTICS_H

#include <cstdio>
#include <string>
#include <vector>

namespace rtucfg {

enum class Severity { Warning, Error };

struct Diagnostic {
  std::string file;  // as printed
  int order = 0;     // the files' order: the equipment file first, then its side tables
  int line = 0;      // 0 for the file as a whole
  Severity severity = Severity::Warning;
  std::string text;  // already in the terminal's character set
};

// Sorted by file, then line, keeping the order of diagnostics on one line.
void SortDiagnostics(std::vector<Diagnostic> &diagnostics);

void PrintDiagnostics(const std::vector<Diagnostic> &diagnostics, FILE *out);

bool HasErrors(const std::vector<Diagnostic> &diagnostics, bool warningsCount);

}  // namespace rtucfg

#endif
