// SPDX-License-Identifier: MIT
// Where a failed load stopped and why, and a file that is not the GBK text the loader compares
// its section headers with.
#include <cstring>
#include <string>

#include "check.h"
#include "loader_internal.h"

namespace rtucfg {
namespace {

// Explains why a load failed, and warns about a file in an encoding the loader does not compare
// with. CheckFailure chooses by the recorded stop, and hands the two section headers to
// StationHeaderFailure and SerialHeaderFailure. Both ask EncodedHeader whether the word found is
// the right header in the wrong bytes. CheckEncoding looks at the file as a whole and uses the
// same function to stay quiet when the station header's failure has already told the cause.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The header in UTF-8 where the file should hold its GBK bytes, or with a byte order mark in
// front: the message for it, or "" for another word.
std::string EncodedHeader(const Findings &f, const std::string &word, const char *header,
                          const char *utf8, const char *what) {
  // No white space parts the mark from the header, so both arrive as one word. The mark is three
  // bytes long, and substr(3) leaves the header alone for the comparisons below.
  const bool mark = word.rfind(kByteOrderMark, 0) == 0;
  const std::string w = mark ? word.substr(3) : word;
  const std::string shown = std::string("the ") + what + " " + f.Header(header);
  if (w == utf8) {
    return shown + " is written in UTF-8" + (mark ? " after a byte order mark" : "") +
           ", and the loader compares its GBK bytes: the load fails here (convert the file "
           "with iconv -f UTF-8 -t GBK)";
  }
  // A header in the right bytes is a fault only with the mark in front, so without the mark this
  // falls through to the empty string.
  if (mark && w == header) {
    return "the loader reads the byte order mark in front of " + shown +
           " as part of it: the load fails here (save the file without the mark)";
  }
  return "";
}

void StationHeaderFailure(Findings &f) {
  const EquipmentReading &eq = f.equipment;
  const std::string header = f.Header(rtuinit::kStationHeader);
  if (!eq.stationHeader || eq.stationHeader->atEnd) {
    f.Error(1, "the file holds no word: the loader expects the station header " + header +
                   " first, and the load fails here");
    return;
  }
  const WordRead &w = *eq.stationHeader;
  std::string text =
      EncodedHeader(f, w.word, rtuinit::kStationHeader, kStationHeaderUtf8, "station header");
  // For an empty std::string, index 0 gives the null character, so this test needs no check of the
  // length.
  if (text.empty() && w.word[0] == '#') {
    text =
        "the file begins with a comment: the loader takes its first word for the station "
        "header " +
        header + ", and the load fails here";
  } else if (text.empty()) {
    text = "the first word is " + f.Quote(w.word) + ", not the station header " + header +
           ": the load fails here";
  }
  f.Error(w.line, text);
}

// Goes through the station lines once and keeps the first one that is the serial header itself and
// the first comment that displaced a line. The header read too early is preferred as the cause,
// then the comment, then what the found word looks like.
void SerialHeaderFailure(Findings &f, const Displacements &displacements) {
  const EquipmentReading &eq = f.equipment;
  const std::string header = f.Header(rtuinit::kSerialHeader);
  int stationLines = 0;
  const ParamLine *swallowed = nullptr;
  const ParamLine *comment = nullptr;
  for (std::size_t i = 0; i < eq.params.size(); ++i) {
    const ParamLine &p = eq.params[i];
    // An entry at the end of the file stands for a line that was looked for and not there. Leaving
    // it out makes stationLines the number of lines the file really gave.
    if (p.section != Section::Station || p.token.atEnd) {
      continue;
    }
    ++stationLines;
    if (p.token.word == rtuinit::kSerialHeader && swallowed == nullptr) {
      swallowed = &p;
    }
    const Displacement *d = displacements.Of(i);
    if (d != nullptr && d->cause == Displacement::Cause::Comment && comment == nullptr) {
      // Line i may only be shifted by the comment, so the comment is fetched through d->param.
      comment = &eq.params[d->param];
    }
  }
  if (!eq.serialHeader || eq.serialHeader->atEnd) {
    // There is no word to point at, so the error goes to the last line of the file.
    const int last = f.unit.file.LineCount();
    f.Error(last, "the file ends inside the station section (" + std::to_string(stationLines) +
                      " of its eight lines): the loader expects the serial header " + header +
                      " after them, and the load fails here");
    return;
  }
  const WordRead &w = *eq.serialHeader;
  std::string why;
  if (swallowed != nullptr) {
    // Places count from 0, so the place at which the header was read equals the number of station
    // lines before it: at place 6, six lines came first.
    why = "; the serial header of line " + std::to_string(swallowed->token.line) + " was read as " +
          PlaceName(*swallowed) + ": the station section has " + std::to_string(swallowed->place) +
          " lines where it needs eight";
  } else if (comment != nullptr) {
    why = "; the comment of line " + std::to_string(comment->token.line) +
          " took the place of a station line";
  } else if (w.word.find('=') != std::string::npos) {
    why = "; the station section has eight lines, and this is a ninth";
  } else {
    const std::string text =
        EncodedHeader(f, w.word, rtuinit::kSerialHeader, kSerialHeaderUtf8, "serial header");
    // The text from EncodedHeader is a whole message with its own remedy, so it replaces the
    // general one and is not added to it as a cause.
    if (!text.empty()) {
      f.Error(w.line, text);
      return;
    }
  }
  f.Error(w.line, "the loader reads " + f.Quote(w.word) + " where the serial header " + header +
                      " should be, and the load fails here" + why);
}

}  // namespace

void CheckFailure(Findings &f, const Displacements &displacements) {
  const EquipmentReading &eq = f.equipment;
  switch (eq.stop) {
    case Stop::None: return;
    case Stop::NotOpened:
      f.Error(0, std::string("the loader cannot open the file: ") + std::strerror(eq.openError));
      return;
    case Stop::StationHeader: StationHeaderFailure(f); return;
    case Stop::SerialHeader: SerialHeaderFailure(f, displacements); return;
    case Stop::PortNumber: {
      // The block with the refused port is the last one recorded, so its index is the size less
      // one: with three blocks it is 2.
      const ParamLine *port =
          eq.devices.empty()
              ? nullptr
              : eq.Param(Section::Device, kPort, static_cast<int>(eq.devices.size()) - 1);
      if (port == nullptr) {
        break;
      }
      const std::string range = "between 1 and " + std::to_string(RTU_SIO_NUM);
      // values[0] may be read only if the scan converted something; a port line without a number
      // gets the other message.
      f.Error(port->token.line, port->scan.result >= 1
                                    ? "port " + std::to_string(port->scan.values[0].number) +
                                          " is not " + range + ": the load fails here"
                                    : "the port line gives no port number (a device's port is " +
                                          range + "): the load fails here");
      return;
    }
    case Stop::DeviceLimit:
      if (eq.limitHeader) {
        f.Error(eq.limitHeader->line, "a device block past the " + std::to_string(RTU_DEV_MAX) +
                                          " the loader holds: the load fails here");
        return;
      }
      break;
    case Stop::Allocation: {
      // Only the first piece of the error output is quoted, without its trailing line ends. If
      // there was none, the message ends after the colon.
      std::string said = eq.errorOutput.empty() ? "" : eq.errorOutput.front();
      while (!said.empty() && said.back() == '\n') {
        said.pop_back();
      }
      f.Error(0, "the load fails after the file was read: " + said);
      return;
    }
    case Stop::Other: break;
  }
  f.Error(0, "the load fails");
}

void CheckEncoding(Findings &f) {
  const UnitFile &file = f.unit.file;
  const EquipmentReading &eq = f.equipment;
  // The name passed is empty because only whether a message comes back matters here, not its
  // wording.
  if (eq.stop == Stop::StationHeader && eq.stationHeader &&
      !EncodedHeader(f, eq.stationHeader->word, rtuinit::kStationHeader, kStationHeaderUtf8, "")
           .empty()) {
    return;  // the failure says it
  }
  if (file.HasByteOrderMark()) {
    f.Warning(1,
              "the file begins with a UTF-8 byte order mark: the loader reads it as part of "
              "the first word; save the file without it");
  }
  // Plain ASCII text is valid UTF-8 as well, and its bytes mean the same in GBK, so a file without
  // other bytes gets no warning.
  const int line = file.FirstNonAsciiLine();
  if (line > 0 && file.IsUtf8Text()) {
    f.Warning(line,
              "the file is UTF-8 text, not GBK: the loader compares its section headers "
              "as GBK bytes and the board shows its text as GBK; convert it with "
              "iconv -f UTF-8 -t GBK");
  }
}

}  // namespace rtucfg
