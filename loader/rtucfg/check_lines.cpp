// SPDX-License-Identifier: MIT
// Each parameter line: its key against its place, and what the loader made of its value
// (taken, cut, narrowed to its field, partly ignored, or not taken at all).
#include <arpa/inet.h>

#include <string>

#include "check.h"
#include "loader_internal.h"

namespace rtucfg {
namespace {

// Judges each parameter line by the place the loader read it at. CheckLines first reports every
// displacement through ReportDisplacement, then walks eq.params and skips the lines a displacement
// covers, so that one misplaced line does not bring a warning for each line after it. The other
// lines go to CheckValue, which stops at the first reason why no value was taken and otherwise
// looks at what was cut, ignored or, through CheckNarrowing, changed by the width of its field.
// PlaceOf connects a line with the table entry that describes its fields.
const ParamLine *NextInSection(const EquipmentReading &eq, std::size_t i) {
  if (i + 1 >= eq.params.size()) {
    return nullptr;
  }
  const ParamLine &p = eq.params[i];
  const ParamLine &q = eq.params[i + 1];
  // The next entry serves as an example only if it belongs to the same section and device and has
  // text. The last line of a block has no such follower.
  if (q.section != p.section || q.device != p.device || q.token.atEnd) {
    return nullptr;
  }
  return &q;
}

// Writes the one message for a displacement, placed at d.param, the line that began it. The lines
// it shifted get no message of their own; the one after it may be quoted as an example.
void ReportDisplacement(Findings &f, const Displacement &d) {
  const EquipmentReading &eq = f.equipment;
  const ParamLine &p = eq.params[d.param];
  const ParamLine *next = NextInSection(eq, d.param);
  const std::string section = SectionName(eq, p);
  const std::string example = next != nullptr ? " (line " + std::to_string(next->token.line) + " " +
                                                    f.Quote(next->token.word) + " is read as " +
                                                    PlaceName(*next) + ")"
                                              : "";
  switch (d.cause) {
    case Displacement::Cause::Comment: {
      // The rule quoted depends on the section, since comments have a place between device blocks
      // but none in the station and serial sections.
      const char *rule = p.section == Section::Device
                             ? "comments stand between device blocks only"
                             : "the station and serial sections take no comments";
      f.Error(p.token.line, "a comment is read as " + PlaceName(p) + " of " + section + " (" +
                                rule + "), so each later line of it lands one place late" +
                                example);
      return;
    }
    case Displacement::Cause::Header: {
      const std::string &word = p.token.word;
      if (p.section == Section::Station && word == rtuinit::kSerialHeader &&
          eq.stop == Stop::SerialHeader) {
        return;  // the failure at the next word says it
      }
      std::string why;
      if (p.section == Section::Serial) {
        // The place counts from 0, so it is also the number of lines read before the header: a
        // header at place 7 means the section has 7 lines.
        why = ": the serial section has " + Counted(p.place, "line", "lines") +
              " where it needs eight";
      } else if (p.section == Section::Station) {
        why = ": the station section has " + Counted(p.place, "line", "lines") +
              " where it needs eight";
      } else if (p.place >= kFirstProtocolLine) {
        // The header was read as one of the protocol lines, and the protocol decides that such
        // lines are read, so the message names its number. If that number was not read, general
        // words stand in for it.
        const ParamLine *protocol = eq.Param(Section::Device, kProtocol, p.device);
        const std::string code = protocol != nullptr && protocol->scan.result >= 1
                                     ? std::to_string(protocol->scan.values[0].number)
                                     : std::string("of the block");
        why = ", which ends before it: protocol " + code + " reads " + PlaceName(p) +
              " there, and the block the header starts is not read as a device";
      } else {
        // substr(4) drops the article "the " so that the sentence can say "has no". PlaceName has
        // to keep those four leading characters, because substr throws if the text is shorter than
        // the position.
        why = ", which ends before it: the block has no " + PlaceName(p).substr(4) +
              ", and the block the header starts is not read as a device";
      }
      const char *which = word == rtuinit::kDeviceHeader   ? "device"
                          : word == rtuinit::kSerialHeader ? "serial"
                                                           : "station";
      f.Error(p.token.line, std::string("the ") + which + " header " + f.Header(word.c_str()) +
                                " is read as " + PlaceName(p) + " of " + section + why);
      return;
    }
    case Displacement::Cause::Missing:
    case Displacement::Cause::Extra: {
      // A copy of the line moved to the place its key belongs to, so that PlaceName can name that
      // place; the recorded line stays as it is.
      ParamLine keyed = p;
      keyed.place = d.keyPlace;
      // The distance is kept without a sign because the cause already gives the direction. A line
      // read at place 3 whose key belongs to place 5 gives 2.
      const int shift = d.keyPlace > p.place ? d.keyPlace - p.place : p.place - d.keyPlace;
      const bool missing = d.cause == Displacement::Cause::Missing;
      f.Warning(p.token.line, "key " + f.Quote(KeyOf(p)) + " where " + PlaceName(p) +
                                  " is expected: the loader reads the lines of " + section +
                                  " by their place, so this value is stored as " + PlaceWord(p) +
                                  " and each later line lands " +
                                  Counted(shift, "place", "places") +
                                  (missing ? " early (is " + PlaceName(p) + " missing?)"
                                           : " late (is " + PlaceName(keyed) + " there twice?)"));
      return;
    }
  }
}

// The text of p's line after its token.
std::string RestOfLine(const Findings &f, const ParamLine &p) {
  const std::string_view line = f.unit.file.Line(p.token.line);
  const long lineStart = f.unit.file.LineStart(p.token.line);
  // Turns file offsets into a column just past the token. With the line starting at offset 100 and
  // a token of 5 bytes at offset 102, the rest begins at column 7.
  const long from = p.token.start - lineStart + static_cast<long>(p.token.word.size());
  // A token that runs to the end of its line has no rest, and a column outside the line must not
  // reach substr.
  if (from < 0 || static_cast<std::size_t>(from) >= line.size()) {
    return "";
  }
  std::string rest(line.substr(static_cast<std::size_t>(from)));
  const std::size_t first = rest.find_first_not_of(" \t");
  return first == std::string::npos ? "" : rest.substr(first);
}

// Station and device lines have one table entry for each place, while all serial lines share a
// single entry. The place is used as an index without a check, so it must be within the table of
// its section.
const Place &PlaceOf(const ParamLine &p) {
  if (p.section == Section::Station) {
    return kStationPlaces[p.place];
  }
  if (p.section == Section::Serial) {
    return kSerialPlace;
  }
  return kDevicePlacesOf[p.place];
}

// The value a field of this width keeps of v, as the loader's store does.
long long Narrowed(long long v, const Field &field) {
  // The shift needs a width below 64, and the sign test below needs at least 1; CheckNarrowing
  // passes widths of 1 to 31. With 8 bits the mask is 255, and 300 is kept as 44.
  const unsigned long long mask = (1ULL << field.bits) - 1;
  const unsigned long long low = static_cast<unsigned long long>(v) & mask;
  // In a signed field the top bit kept is the sign, so 2 to the power of the width is taken off:
  // 200 in 8 signed bits becomes 200 - 255 - 1, which is -56.
  if (field.isSigned && (low >> (field.bits - 1)) != 0) {
    return static_cast<long long>(low) - static_cast<long long>(mask) - 1;
  }
  return static_cast<long long>(low);
}

void CheckNarrowing(Findings &f, const ParamLine &p) {
  const Place &place = PlaceOf(p);
  // A scan may have given fewer values than the place has fields, so the loop ends at the shorter
  // of the two lists.
  for (std::size_t i = 0; i < p.scan.values.size() && i < place.fieldCount; ++i) {
    const Field &field = place.fields[i];
    const ScanValue &v = p.scan.values[i];
    // A width of 0 gives no range to check, and fields of 32 bits or more are passed over. Text
    // and floating point values are not compared by integer range.
    if (field.bits == 0 || field.bits >= 32 || v.kind == ScanValue::Kind::Text ||
        v.kind == ScanValue::Kind::Float) {
      continue;
    }
    const long long stored = Narrowed(v.number, field);
    if (stored == v.number) {
      continue;
    }
    // For 8 bits the range is -128 to 127 if signed, and 0 to 255 if not.
    const long long lowest = field.isSigned ? -(1LL << (field.bits - 1)) : 0;
    const long long highest =
        field.isSigned ? (1LL << (field.bits - 1)) - 1 : (1LL << field.bits) - 1;
    f.Warning(p.token.line, std::string(field.name) + " " + std::to_string(v.number) +
                                " is out of " + std::to_string(lowest) + " to " +
                                std::to_string(highest) + ": the loader stores " +
                                std::to_string(stored));
  }
}

// The order of the checks matters: each one that finds no value returns, and the code after them
// reads scan.values[0] and the last conversion made without testing again.
void CheckValue(Findings &f, const ParamLine &p) {
  const std::string expected = ExpectedKey(p);
  // A serial line that gives no rate still changes the port, so the note is added to each of the
  // three messages for a line without a value.
  const bool serialWithoutRate = p.section == Section::Serial && p.scan.result < 1;
  const std::string rateNote = serialWithoutRate ? ", so it sets the port to 1200 baud" : "";
  if (!p.hasEquals) {
    const std::string rest = RestOfLine(f, p);
    f.Warning(p.token.line,
              f.Quote(p.token.word) + " has no '=': the loader takes no value from " + "this line" +
                  (rest.empty() ? "" : " (nor from the rest of it, " + f.Quote(rest) + ")") +
                  rateNote);
    return;
  }
  // There is no return here: the value is stored in spite of its key, so it still has to pass the
  // checks for its place. An empty expected key means there is nothing to compare.
  if (!expected.empty() && KeyOf(p) != expected) {
    f.Warning(p.token.line, "key " + f.Quote(KeyOf(p)) + " where " + PlaceName(p) +
                                " is expected: the loader reads the line by its place and " +
                                "stores its value as " + PlaceWord(p));
  }
  if (p.value.empty()) {
    f.Warning(p.token.line, "the value of " + f.Quote(p.token.word) +
                                " is empty: the loader takes no value from this line" + rateNote);
    return;
  }
  const std::vector<Conversion> conversions = ParseConversions(p.scan.format.c_str());
  if (p.scan.result < 1) {
    f.Warning(
        p.token.line,
        f.Quote(p.value) + " is not a number: the loader takes no value from this line" + rateNote);
    return;
  }
  const std::size_t taken = ConsumedLength(p.value, conversions);
  if (taken < p.value.size()) {
    // The scan result counts the conversions that succeeded, so the last of them is at result - 1.
    const Conversion &last = conversions[static_cast<std::size_t>(p.scan.result) - 1];
    const std::string kept = p.value.substr(0, taken);
    const std::string rest = p.value.substr(taken);
    // Text read with a width stopped because the width was used up, so it is reported as cut and
    // not as followed by something ignored.
    if (last.letter == 's' && !last.width.empty()) {
      f.Warning(p.token.line, f.Quote(p.value) + " is longer than the " + last.width +
                                  " characters " + PlaceOf(p).fields[0].name +
                                  " holds: the loader keeps " + f.Quote(kept));
    } else {
      // The hint about separators is given only if conversions were left over. For 1,8,0 read by
      // three number conversions joined with signs, the scan stops after 1 with a result of 1, the
      // rest is ",8,0", and the hint appears.
      const bool separated = (rest[0] == ',' || rest[0] == ';' || rest[0] == '/') &&
                             static_cast<std::size_t>(p.scan.result) < conversions.size();
      f.Warning(p.token.line,
                "the loader reads " + f.Quote(kept) + " and ignores " + f.Quote(rest) +
                    " after it" +
                    (separated ? " (further values follow with + or -, as 1+8+0)" : ""));
    }
  }
  CheckNarrowing(f, p);
  // In the station section a first field of width 0 holds an address as text, so it is checked by
  // form and not by range.
  if (p.section == Section::Station && PlaceOf(p).fields[0].bits == 0) {
    const std::string &address = p.scan.values[0].text;
    in_addr parsed;
    // inet_pton returns 1 only for a complete address of four decimal parts; 192.168.1 gives 0.
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
      f.Warning(p.token.line, f.Quote(address) + " is not a dotted IPv4 address: SetIpConfig " +
                                  "passes it to no tool");
    }
  }
  if (p.section == Section::Serial) {
    for (const std::string &message : p.messages) {
      // The loader's own message, kept with the line, tells that the rate was refused, so no list
      // of rates is repeated here. The match depends on the message starting with exactly this
      // text.
      if (message.rfind("BaudRate ", 0) == 0) {
        f.Warning(p.token.line, "rate " + std::to_string(p.scan.values[0].number) +
                                    " is not one the loader supports: it sets the port to 1200 "
                                    "baud");
      }
    }
  }
}

}  // namespace

void CheckLines(Findings &f, const Displacements &displacements) {
  const EquipmentReading &eq = f.equipment;
  for (const Displacement &d : displacements.all()) {
    ReportDisplacement(f, d);
  }
  bool endReported = false;
  for (std::size_t i = 0; i < eq.params.size(); ++i) {
    const ParamLine &p = eq.params[i];
    if (displacements.Of(i) != nullptr) {
      continue;
    }
    if (p.token.atEnd) {
      // The station section's end is the failure's to tell.
      if (!endReported && p.section != Section::Station) {
        const std::string of = p.section == Section::Device ? " of " + SectionName(eq, p) : "";
        f.Warning(p.token.line, "the file ends before " + PlaceName(p) + of +
                                    ": the loader reads nothing in its place");
      }
      // Set for the station section too, although nothing is reported there. Every place looked
      // for after the end of the file has such an entry, and without this flag each would bring
      // the same warning.
      endReported = true;
      continue;
    }
    CheckValue(f, p);
  }
}

}  // namespace rtucfg
