// SPDX-License-Identifier: MIT
// The loader reads a word with one fscanf("%255s"); a parameter line is such a word followed by
// its "buf = " trace line and one vsscanf of the value text; the device part's numbers, comment
// lines and messages are calls of their own. Which word is a header and which a parameter
// follows from the calls that come after it.
#include "reading.h"

#include <cstring>

namespace rtucfg {
namespace {

constexpr char kTokenTrace[] = "buf = %s\n";
constexpr char kValueTrace[] = "Pos_str = %s\n";
constexpr char kNoDeviceHeader[] = "have not found device parameters.\n";
constexpr char kDeviceLimit[] = "The number of devices exceeds the maximum number of devices.\n";
constexpr char kPortNumber[] = "The port number of device %d is not between 1 and %d.\n";

bool IsWordScan(const IoEvent &e) {
  if (e.kind != IoEvent::Kind::Scan || e.stream != Stream::Equipment) {
    return false;
  }
  const std::vector<Conversion> conversions = ParseConversions(e.format.c_str());
  return conversions.size() == 1 && conversions[0].letter == 's';
}

bool IsPrint(const IoEvent &e, const char *format) {
  return e.kind == IoEvent::Kind::Print && (e.format == format || e.text == format);
}

WordRead WordOf(const IoEvent &e, const UnitFile &file) {
  WordRead w;
  if (e.result == 1 && !e.values.empty()) {
    w.word = e.values[0].text;
  }
  const long size = static_cast<long>(file.bytes().size());
  const long after = e.after >= 0 ? e.after : size;
  w.atEnd = w.word.empty();
  w.start = w.atEnd ? size : after - static_cast<long>(w.word.size());
  w.line = file.LineOf(w.atEnd ? size - 1 : w.start);
  return w;
}

ScanRead ScanOf(const IoEvent &e) {
  return ScanRead{e.before, e.after, e.format, e.result, e.values};
}

class EquipmentWalk {
 public:
  EquipmentWalk(const UnitFile &file, EquipmentReading &out) : file_(file), out_(out) {}

  void Take(const IoEvent &e) {
    if (awaitingStore_ != nullptr) {
      // The first call after a line's trace comes once the loader stored what the line gave.
      awaitingStore_->portTypesAfter = e.portTypes;
      awaitingStore_ = nullptr;
    }
    switch (e.kind) {
      case IoEvent::Kind::Open:
        if (e.stream == Stream::Equipment) {
          out_.opened = e.result == 0;
          out_.openError = e.result;
        }
        return;
      case IoEvent::Kind::Close:
        if (e.stream == Stream::Equipment) {
          ResolvePending(nullptr);
          out_.closedAt = e.before;
        }
        return;
      case IoEvent::Kind::Line:
        if (e.stream == Stream::Equipment) {
          ResolvePending(nullptr);
          CommentRead c;
          c.before = e.before;
          c.after = e.after;
          c.cut = !e.text.empty() && e.text.back() != '\n' && e.after >= 0 &&
                  e.after < static_cast<long>(file_.bytes().size());
          out_.comments.push_back(c);
        }
        return;
      case IoEvent::Kind::Scan: TakeScan(e); return;
      case IoEvent::Kind::Print: TakePrint(e); return;
    }
  }

 private:
  void TakeScan(const IoEvent &e) {
    if (IsWordScan(e)) {
      ResolvePending(nullptr);
      pending_ = &e;
      return;
    }
    if (e.stream == Stream::Equipment) {
      ResolvePending(nullptr);
      if (!out_.devices.empty()) {
        out_.devices.back().third = ScanOf(e);
      }
      return;
    }
    if (e.stream == Stream::None && current_ != nullptr && !scanned_) {
      current_->scan = ScanOf(e);
      scanned_ = true;
    }
  }

  void TakePrint(const IoEvent &e) {
    if (e.toStderr) {
      out_.errorOutput.push_back(e.text);
      out_.stop = Stop::Allocation;
      return;
    }
    if (e.format == kTokenTrace) {
      StartParam();
      return;
    }
    if (e.format == kValueTrace) {
      awaitingStore_ = current_;
      return;
    }
    ResolvePending(&e);
    if (IsPrint(e, kPortNumber)) {
      out_.stop = Stop::PortNumber;
    } else if (IsPrint(e, kDeviceLimit)) {
      out_.stop = Stop::DeviceLimit;
    } else if (current_ != nullptr) {
      current_->messages.push_back(e.text);
    }
  }

  void StartParam() {
    ParamLine p;
    if (pending_ != nullptr) {
      p.token = WordOf(*pending_, file_);
      pending_ = nullptr;
    }
    const std::string &t = p.token.word;
    const std::size_t equals = t.find('=');
    p.hasEquals = equals != std::string::npos;
    p.value = p.hasEquals ? t.substr(equals + 1) : "";
    if (headerWords_ <= 1) {
      p.section = Section::Station;
      p.place = placeInSection_++;
    } else if (headerWords_ == 2) {
      p.section = Section::Serial;
      p.place = placeInSection_++;
    } else {
      p.section = Section::Device;
      p.device = static_cast<int>(out_.devices.size()) - 1;
      p.place = placeInSection_++;
    }
    out_.params.push_back(p);
    if (p.section == Section::Device && p.device >= 0) {
      out_.devices[static_cast<std::size_t>(p.device)].params.push_back(out_.params.size() - 1);
    }
    current_ = &out_.params.back();
    scanned_ = false;
  }

  // The pending word was not a parameter token; what came next (a print, or nullptr for
  // another call) says what it was.
  void ResolvePending(const IoEvent *next) {
    if (pending_ == nullptr) {
      return;
    }
    const WordRead w = WordOf(*pending_, file_);
    pending_ = nullptr;
    current_ = nullptr;
    awaitingStore_ = nullptr;
    ++headerWords_;
    placeInSection_ = 0;
    if (headerWords_ == 1) {
      out_.stationHeader = w;
    } else if (headerWords_ == 2) {
      out_.serialHeader = w;
    } else if (next != nullptr && IsPrint(*next, kNoDeviceHeader)) {
      out_.endWord = w;
    } else if (next != nullptr && IsPrint(*next, kDeviceLimit)) {
      out_.limitHeader = w;
    } else if (!w.atEnd) {
      DeviceBlock block;
      block.header = w;
      out_.devices.push_back(block);
    }
  }

  const UnitFile &file_;
  EquipmentReading &out_;
  const IoEvent *pending_ = nullptr;
  ParamLine *current_ = nullptr;
  ParamLine *awaitingStore_ = nullptr;
  bool scanned_ = false;
  int headerWords_ = 0;
  int placeInSection_ = 0;
};

void ReadSideTable(const char *name, SideTableReading &side) {
  std::string ignored;
  if (side.opened && !side.file.Read(name, &ignored)) {
    side.file.Assign("");
  }
}

}  // namespace

const ParamLine *EquipmentReading::Param(Section section, int place, int device) const {
  for (const ParamLine &p : params) {
    if (p.section == section && p.place == place && p.device == device) {
      return &p;
    }
  }
  return nullptr;
}

Reading ReadingOf(const RecordedLoad &load, const UnitFile &equipment) {
  Reading reading;
  // Params point into this vector while it grows: reserve for the most a load can read.
  reading.equipment.params.reserve(load.events.size());
  EquipmentWalk walk(equipment, reading.equipment);
  for (const IoEvent &e : load.events) {
    if (e.stream == Stream::Ycdlt || e.stream == Stream::Ykprms) {
      SideTableReading &side = e.stream == Stream::Ycdlt ? reading.ycdlt : reading.ykprms;
      if (e.kind == IoEvent::Kind::Open) {
        side.tried = true;
        side.opened = e.result == 0;
        side.openError = e.result;
      } else if (e.kind == IoEvent::Kind::Close) {
        side.closedAt = e.before;
      } else if (e.kind == IoEvent::Kind::Line && e.result != 0) {
        YcdltLine line;
        line.before = e.before;
        line.text = e.text;
        side.lines.push_back(line);
      } else if (e.kind == IoEvent::Kind::Scan) {
        (side.count ? side.entries.emplace_back() : side.count.emplace()) = ScanOf(e);
      }
      continue;
    }
    if (e.kind == IoEvent::Kind::Scan && e.stream == Stream::None && !reading.ycdlt.lines.empty() &&
        reading.ycdlt.closedAt < 0) {
      YcdltLine &line = reading.ycdlt.lines.back();
      if (!line.scan) {
        line.scan = ScanOf(e);
        // A version line scans the text after its 'V'; a row scans the whole line.
        line.version = e.input != line.text;
      }
      continue;
    }
    if (e.kind == IoEvent::Kind::Open && e.stream == Stream::Other) {
      continue;
    }
    walk.Take(e);
  }

  EquipmentReading &eq = reading.equipment;
  if (load.result != 0 && eq.stop == Stop::None) {
    if (!eq.opened) {
      eq.stop = Stop::NotOpened;
    } else if (eq.serialHeader.has_value() || eq.params.size() >= kStationLines) {
      eq.stop = Stop::SerialHeader;
    } else if (eq.params.empty()) {
      eq.stop = Stop::StationHeader;
    } else {
      eq.stop = Stop::Other;
    }
  }

  ReadSideTable("ycdlt.ini", reading.ycdlt);
  ReadSideTable("ykprms.ini", reading.ykprms);
  const UnitFile &ycdlt = reading.ycdlt.file;
  for (YcdltLine &line : reading.ycdlt.lines) {
    line.line = ycdlt.LineOf(line.before);
    line.continued = line.before > 0 && line.before != ycdlt.LineStart(line.line);
  }
  return reading;
}

}  // namespace rtucfg
