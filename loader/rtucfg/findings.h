// SPDX-License-Identifier: MIT
// What the checks of a unit share: the unit, how its text is shown, the diagnostics so far, and
// how the lines of a section are displaced when one of them takes another's place.
#ifndef RTUCFG_FINDINGS_H
#define RTUCFG_FINDINGS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "display.h"
#include "unit.h"

namespace rtucfg {

class Findings {
 public:
  Findings(const LoadedUnit &unit, const Display &display);

  void Error(int line, const std::string &text);
  void Warning(int line, const std::string &text);
  // A diagnostic about a side table ("ycdlt.ini" or "ykprms.ini").
  void SideWarning(const char *table, int line, const std::string &text);

  // 'bytes' of the equipment file (or of a side table), as the terminal shows them.
  std::string Quote(std::string_view bytes) const;
  std::string QuoteIn(const UnitFile &file, std::string_view bytes) const;
  // One of the loader's GBK section headers.
  std::string Header(const char *gbk) const { return display_.ShowGbk(gbk); }

  const LoadedUnit &unit;
  const EquipmentReading &equipment;
  std::vector<Diagnostic> list;

 private:
  const Display &display_;
};

// What a parameter line's place holds: "localIP", "com3", "yc", "first protocol line".
std::string PlaceWord(const ParamLine &p);
// The place named in a message: "the localIP line", "the com3 line", "the first protocol line".
std::string PlaceName(const ParamLine &p);
// The key a line at p's place carries, or nullptr where keys are free.
std::string ExpectedKey(const ParamLine &p);
// The text before the token's first '=' (the whole token when it has none).
std::string KeyOf(const ParamLine &p);
// "the station section", "the serial section", "the device block of line 21".
std::string SectionName(const EquipmentReading &eq, const ParamLine &p);

// The first line of a section (station, serial, one device block) that takes another line's
// place, so that the lines after it are read at other places than they are written for.
struct Displacement {
  enum class Cause {
    Comment,  // a comment line read as a parameter line
    Header,   // a section header read as a parameter line
    Missing,  // a key that belongs further down: lines are missing before it
    Extra,    // a key that belongs further up: one line too many before it
  };
  Cause cause = Cause::Comment;
  std::size_t param = 0;  // index in EquipmentReading::params
  int keyPlace = -1;      // Missing, Extra: the place the key belongs to
};

class Displacements {
 public:
  explicit Displacements(const EquipmentReading &eq);
  // The displacement of p's section at or before p, if any.
  const Displacement *Of(std::size_t param) const;
  const std::vector<Displacement> &all() const { return all_; }

 private:
  std::vector<Displacement> all_;
  std::vector<int> index_;  // per param: the displacement in all_ at or before it, or -1
};

}  // namespace rtucfg

#endif
