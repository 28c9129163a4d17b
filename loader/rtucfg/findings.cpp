// SPDX-License-Identifier: MIT
#include "findings.h"

#include "loader_internal.h"

namespace rtucfg {

// Gathers the diagnostics of one unit and supplies the words their messages use for lines, keys
// and sections. Findings refers to the unit and the display without copying them, so both must
// outlive it. The naming functions work from a line's section and place, and Displacements builds
// on them: it walks the parameter lines once, in file order, and compares each key with the one
// its place expects. A check can then ask for any line whether an earlier one in its section, or
// the line itself, has upset the places.
Findings::Findings(const LoadedUnit &u, const Display &display)
    : unit(u), equipment(u.reading.equipment), display_(display) {}

// Order 0 puts the equipment file ahead of its side tables when the list is sorted.
void Findings::Error(int line, const std::string &text) {
  list.push_back({unit.name, 0, line, Severity::Error, text});
}

void Findings::Warning(int line, const std::string &text) {
  list.push_back({unit.name, 0, line, Severity::Warning, text});
}

void Findings::SideWarning(const char *table, int line, const std::string &text) {
  // Gives ycdlt.ini order 1 and any other table order 2, so the sorted output keeps the two tables
  // apart.
  const bool ycdlt = std::string(table) == "ycdlt.ini";
  list.push_back({unit.sidePrefix + table, ycdlt ? 1 : 2, line, Severity::Warning, text});
}

std::string Findings::Quote(std::string_view bytes) const { return QuoteIn(unit.file, bytes); }

// The character set is taken from the file given, since a side table may be written in another one
// than the equipment file.
std::string Findings::QuoteIn(const UnitFile &file, std::string_view bytes) const {
  return "'" + display_.Show(bytes, file.charset()) + "'";
}

std::string PlaceWord(const ParamLine &p) {
  switch (p.section) {
    case Section::Station: return kStationPlaces[p.place].what;
    case Section::Serial: return "com" + std::to_string(p.place + 1);
    case Section::Device:
      if (p.place < kDevicePlaces) {
        return kDevicePlacesOf[p.place].what;
      }
      return "line " + std::to_string(p.place + 2) + " of the block";
  }
  return "";
}

std::string PlaceName(const ParamLine &p) {
  const std::string word = PlaceWord(p);
  const bool line = word.find("line") != std::string::npos;
  return (line && word.rfind("line", 0) == 0 ? "" : "the ") + word + (line ? "" : " line");
}

std::string ExpectedKey(const ParamLine &p) {
  switch (p.section) {
    case Section::Station: return kStationPlaces[p.place].key;
    case Section::Serial: return "com" + std::to_string(p.place + 1);
    case Section::Device:
      if (p.place < kDevicePlaces && kDevicePlacesOf[p.place].key != nullptr) {
        return kDevicePlacesOf[p.place].key;
      }
      // An empty string means that the key is free, as on the protocol lines, so callers must test
      // for it before comparing.
      return "";
  }
  return "";
}

std::string KeyOf(const ParamLine &p) {
  const std::string &t = p.token.word;
  // Without a '=', find gives npos and substr returns the whole word.
  return t.substr(0, t.find('='));
}

std::string SectionName(const EquipmentReading &eq, const ParamLine &p) {
  switch (p.section) {
    case Section::Station: return "the station section";
    case Section::Serial: return "the serial section";
    case Section::Device:
      // p.device is used as an index without a check, so a Device line must carry the number of an
      // existing block.
      return "the device block of line " +
             std::to_string(eq.devices[static_cast<std::size_t>(p.device)].header.line);
  }
  return "";
}

namespace {

bool IsHeader(const std::string &word) {
  return word == rtuinit::kStationHeader || word == rtuinit::kSerialHeader ||
         word == rtuinit::kDeviceHeader;
}

// The other place of p's section whose key is key, or -1.
int PlaceOfKey(const ParamLine &p, const std::string &key) {
  // For a device only the places up to protocol are searched, since the keys of the lines after it
  // are free.
  const int places = p.section == Section::Station  ? kStationLines
                     : p.section == Section::Serial ? kSerialLines
                                                    : kProtocol + 1;
  for (int place = 0; place < places; ++place) {
    // A copy with only the place changed lets ExpectedKey serve for every candidate place.
    ParamLine other = p;
    other.place = place;
    if (place != p.place && ExpectedKey(other) == key) {
      return place;
    }
  }
  return -1;
}

}  // namespace

Displacements::Displacements(const EquipmentReading &eq) : index_(eq.params.size(), -1) {
  bool groupDone = false;
  for (std::size_t i = 0; i < eq.params.size(); ++i) {
    const ParamLine &p = eq.params[i];
    // The device number is compared too, because two device blocks in a row have the same section.
    const bool newGroup =
        i == 0 || p.section != eq.params[i - 1].section || p.device != eq.params[i - 1].device;
    if (newGroup) {
      groupDone = false;
    } else if (index_[i - 1] >= 0) {
      // Later lines of a group inherit the displacement found before them, even those skipped
      // below as past the end of the file.
      index_[i] = index_[i - 1];
    }
    if (p.token.atEnd) {
      continue;
    }
    const std::string &word = p.token.word;
    Displacement d;
    d.param = i;
    if (IsHeader(word)) {
      // Even in a section displaced before: each header read as a line costs a block.
      d.cause = Displacement::Cause::Header;
      all_.push_back(d);
      // A header after the group's first displacement is listed in all_, but the lines keep
      // pointing to the first.
      if (!groupDone) {
        index_[i] = static_cast<int>(all_.size()) - 1;
      }
      groupDone = true;
      continue;
    }
    if (groupDone) {
      continue;
    }
    if (!word.empty() && word[0] == '#') {
      d.cause = Displacement::Cause::Comment;
    } else {
      const std::string expected = ExpectedKey(p);
      // Nothing can be concluded from a free place or from a line without '=', and a matching key
      // is where it belongs.
      if (expected.empty() || !p.hasEquals || KeyOf(p) == expected) {
        continue;
      }
      d.keyPlace = PlaceOfKey(p, KeyOf(p));
      if (d.keyPlace < 0) {
        continue;  // another key: the line is still at its own place
      }
      // With devIP left out, devmaskIP, which belongs at place 3, is read at place 2: 3 > 2, so a
      // line is missing. A key that belongs further up means one line too many.
      d.cause = d.keyPlace > p.place ? Displacement::Cause::Missing : Displacement::Cause::Extra;
    }
    all_.push_back(d);
    index_[i] = static_cast<int>(all_.size()) - 1;
    groupDone = true;
  }
}

const Displacement *Displacements::Of(std::size_t param) const {
  // Gives null for an index past the end as well as for a line with no displacement. The pointer
  // is valid as long as this object, since all_ is filled only in the constructor.
  const int i = param < index_.size() ? index_[param] : -1;
  return i >= 0 ? &all_[static_cast<std::size_t>(i)] : nullptr;
}

}  // namespace rtucfg
