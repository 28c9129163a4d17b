// SPDX-License-Identifier: MIT
// ycdlt.ini and ykprms.ini: whether the loader found them where it looks (the working
// directory), and whether what it read matches the unit.
#include <unistd.h>

#include <map>
#include <string>

#include "check.h"

namespace rtucfg {
namespace {

// Compares what was read from the two side tables with the counts and settings of the loaded unit.
// CheckYcdlt and CheckYkprms each begin with whether their table was opened in the working
// directory, and use Beside to mention a copy lying next to the equipment file. They then walk the
// recorded scans, which keep the lines or offsets the findings point to. Both read globals such as
// ycnum, yknum and isPRMS, so they have to run after the load has set them.
std::string Where(const LoadedUnit &u) { return u.workDir; }

// A note that the table lies beside the equipment file, where the loader does not look.
std::string Beside(const LoadedUnit &u, const char *table) {
  if (u.besideDir.empty()) {
    return "";
  }
  const std::string path = u.besideDir + "/" + table;
  // F_OK asks only whether the path exists, not whether it can be read. The note is made to be
  // added to the end of another message, so it is empty when there is nothing to say.
  if (access(path.c_str(), F_OK) != 0) {
    return "";
  }
  return " (the one in " + u.besideDir + " is not read: run the application, and rtucfg, from " +
         "there)";
}

// Finds the station line at place 6, so that warnings about the switch point to where it is set.
// It gives 0 if that line was not read or the file ended before it.
int IsPrmsLine(const Findings &f) {
  const ParamLine *p = f.equipment.Param(Section::Station, 6);
  return p != nullptr && !p->token.atEnd ? p->token.line : 0;
}

void CheckYcdlt(Findings &f) {
  const SideTableReading &side = f.unit.reading.ycdlt;
  if (!side.opened) {
    // Without telemetry points a missing table changes nothing, so it is not mentioned.
    if (ycnum > 0) {
      f.Warning(0, "ycdlt.ini is not in " + Where(f.unit) +
                       ", where the loader looks for it: " + "the unit's " + std::to_string(ycnum) +
                       " telemetry points keep their default thresholds and coefficients" +
                       Beside(f.unit, "ycdlt.ini"));
    }
    return;
  }
  std::map<long long, int> rowOf;
  int cutLine = 0;
  long long rows = 0;
  for (const YcdltLine &line : side.lines) {
    if (line.continued) {
      // A very long line leaves several continued pieces with the same line number. A line of 600
      // characters read 254 at a time gives two after the first, and cutLine keeps the second from
      // being reported again.
      if (line.line != cutLine) {
        f.SideWarning("ycdlt.ini", line.line,
                      "the line is longer than 254 characters: the loader reads its rest as a "
                      "line of its own");
      }
      cutLine = line.line;
      continue;
    }
    if (!line.scan) {
      continue;
    }
    const ScanRead &scan = *line.scan;
    if (line.version) {
      if (scan.result < 1) {
        f.SideWarning("ycdlt.ini", line.line,
                      "no number follows the V of the version line: ycdltVer stays " +
                          std::to_string(ycdltVer));
      }
      continue;
    }
    if (scan.result < 2) {
      f.SideWarning("ycdlt.ini", line.line,
                    std::string("the loader reads ") +
                        (scan.result < 1 ? "no value" : "only a point index") +
                        " here, where a row needs a point index and a threshold: it ignores the "
                        "line");
      continue;
    }
    // Counts each row with an index and a threshold, before the index is judged, so rows for
    // points the unit does not have add to the total compared with ycnum at the end.
    ++rows;
    const long long index = scan.values[0].number;
    // Points count from 0: with 8 points, index 7 is the last one taken and 8 is refused. With
    // none, every index is refused.
    if (index < 0 || index >= ycnum) {
      const std::string points = ycnum > 0 ? "one of the unit's " + std::to_string(ycnum) +
                                                 " telemetry points (0 to " +
                                                 std::to_string(ycnum - 1) + ")"
                                           : "a telemetry point: the unit has none";
      f.SideWarning("ycdlt.ini", line.line,
                    "point " + std::to_string(index) + " is not " + points +
                        (ycnum > 0 ? ": the loader ignores the row" : ""));
      continue;
    }
    const auto [it, fresh] = rowOf.emplace(index, line.line);
    if (!fresh) {
      f.SideWarning("ycdlt.ini", line.line,
                    "a second row for point " + std::to_string(index) + " (the first is line " +
                        std::to_string(it->second) + "): this one overrides it");
      it->second = line.line;
    }
  }
  if (rows > ycnum) {
    f.SideWarning("ycdlt.ini", 0,
                  Counted(rows, "row", "rows") + " for the unit's " +
                      Counted(ycnum, "telemetry point", "telemetry points") +
                      ": is the table another unit's?");
  }
}

void CheckYkprms(Findings &f) {
  const LoadedUnit &u = f.unit;
  const SideTableReading &side = u.reading.ykprms;
  // Unless isPRMS is 1 the table is not read, so its presence is all there is to check, and
  // nothing below applies.
  if (isPRMS != 1) {
    if (access("ykprms.ini", F_OK) == 0) {
      f.Warning(IsPrmsLine(f), "ykprms.ini is in " + Where(u) + ", but the loader reads it " +
                                   "only when isPRMS is 1 (here " + std::to_string(isPRMS) + ")");
    }
    return;
  }
  if (!side.opened) {
    f.Warning(IsPrmsLine(f), "isPRMS is 1, but ykprms.ini is not in " + Where(u) +
                                 ", where the loader looks for it: it reads no telecontrol entry" +
                                 Beside(u, "ykprms.ini"));
    return;
  }
  const UnitFile &file = side.file;
  // A scan's offset may lie in the white space before its text; skipping that first gives the line
  // of the text and not the one before it.
  auto lineAt = [&](long offset) { return file.LineOf(file.SkipSpace(offset)); };
  // The count is read from values[0] further down, so a scan that did not give exactly one value
  // has to end the check here.
  if (!side.count || side.count->result != 1) {
    f.SideWarning("ykprms.ini", lineAt(0),
                  "the file does not begin with the number of entries: the loader keeps yknum at " +
                      std::to_string(yknum) + " and reads that many entries");
    return;
  }
  const long long count = side.count->values[0].number;
  if (count < 0) {
    f.SideWarning(
        "ykprms.ini", lineAt(side.count->before),
        "the entry count " + std::to_string(count) + " is negative: the loader reads no entry");
    return;
  }
  for (std::size_t k = 0; k < side.entries.size(); ++k) {
    const ScanRead &entry = side.entries[k];
    // The first entry that falls short ends the check, since the ones after it are left unset as
    // well. k counts from 0 and the message from 1.
    if (entry.result < 3) {
      f.SideWarning("ykprms.ini", lineAt(entry.before),
                    "entry " + std::to_string(k + 1) +
                        " does not read as a hexadecimal address and two numbers: the loader " +
                        "leaves it and every later entry unset");
      return;
    }
  }
  const long long held = static_cast<long long>(side.entries.size());
  if (held < count) {
    // With 5 entries announced and 3 held, the message names entries 4 to 5; with 4 announced it
    // names entry 4 alone.
    const std::string first = std::to_string(held + 1);
    f.SideWarning(
        "ykprms.ini", file.LineCount(),
        "the file announces " + std::to_string(count) + " entries and holds " +
            std::to_string(held) + ": " +
            (count - held == 1 ? "entry " + first + " gets"
                               : "entries " + first + " to " + std::to_string(count) + " get") +
            " the address 0");
    return;
  }
  // A negative closedAt means no closing offset was recorded, and the -1 passed on makes the test
  // below fail.
  const long rest = side.closedAt >= 0 ? file.SkipSpace(side.closedAt) : -1;
  // If only white space follows the last entry, SkipSpace reaches the size of the file and nothing
  // is reported.
  if (rest >= 0 && rest < static_cast<long>(file.bytes().size())) {
    f.SideWarning("ykprms.ini", file.LineOf(rest),
                  "the loader reads the " + Counted(count, "entry", "entries") +
                      " the file announces and ignores the text after them");
  }
}

}  // namespace

void CheckSideTables(Findings &f) {
  CheckYcdlt(f);
  CheckYkprms(f);
}

}  // namespace rtucfg
