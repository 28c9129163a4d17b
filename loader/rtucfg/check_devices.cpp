// SPDX-License-Identifier: MIT
// The device blocks as the loader took them: blank lines inside them, port types, protocols it
// reads no lines for, short third lines, two devices at one port and address, and where the
// device part ended before the end of the file.
#include <map>
#include <string>
#include <utility>

#include "check.h"
#include "loader_internal.h"

namespace rtucfg {
namespace {

// Turns the recorded reading of the device blocks into findings about them. CheckDevices takes the
// blocks in file order, has CheckBlankLines look at each one, and then compares the entries the
// loader stored in ideNd with the lines they were read from. A line that a displacement covers is
// left out of those comparisons, because its value was read at a place its text was not meant for.
// CheckThirdLine looks at the numbers after a block, and CheckEnd runs after the loop to explain
// the word at which the device part stopped. The displacements and the loaded tables must
// therefore be ready before CheckDevices is called.
bool Displaced(const Displacements &displacements, const std::size_t param) {
  return displacements.Of(param) != nullptr;
}

// block.params holds indexes into eq.params in the order the block's lines were read, so a place
// is a position in that list. A block with three lines gives null for place 3, and callers test
// for that. A negative place turns into a huge unsigned number and gives null too.
const ParamLine *At(const EquipmentReading &eq, const DeviceBlock &block, int place) {
  return static_cast<std::size_t>(place) < block.params.size()
             ? &eq.params[block.params[static_cast<std::size_t>(place)]]
             : nullptr;
}

// Each run of blank lines between two lines the block's reading took.
void CheckBlankLines(Findings &f, const DeviceBlock &block) {
  const EquipmentReading &eq = f.equipment;
  int previous = block.header.line;
  auto next = [&](int line, const std::string &what) {
    if (line > previous + 1) {
      f.Warning(previous + 1, "a blank line inside the device block of line " +
                                  std::to_string(block.header.line) +
                                  ": the loader skips it and reads line " + std::to_string(line) +
                                  " as " + what);
    }
    // Moved on whether or not there was a warning, so that each gap is measured from the nearest
    // line read before it.
    previous = line;
  };
  for (std::size_t index : block.params) {
    const ParamLine &p = eq.params[index];
    // From here on the file had no more text for the block, so there is no line to measure a gap
    // to, and the third line is not looked at either.
    if (p.token.atEnd) {
      return;
    }
    next(p.token.line, PlaceName(p));
  }
  // The third line has a position to report only if it gave at least one number. Its offset may
  // lie in the white space before the numbers, so SkipSpace moves to the text before the line is
  // looked up.
  if (block.third && block.third->result > 0) {
    next(f.unit.file.LineOf(f.unit.file.SkipSpace(block.third->before)), "the third protocol line");
  }
}

// The third protocol line: bare numbers, read straight from the stream.
void CheckThirdLine(Findings &f, const DeviceBlock &block, int protocol) {
  const ScanRead &third = *block.third;
  const std::size_t wanted = ParseConversions(third.format.c_str()).size();
  // A negative result, as the scanf functions give at the end of input, has to become 0 first: the
  // unsigned comparison below would take -1 for a huge count and report nothing.
  const int got = third.result < 0 ? 0 : third.result;
  if (static_cast<std::size_t>(got) >= wanted) {
    return;
  }
  const UnitFile &file = f.unit.file;
  const long at = file.SkipSpace(third.before);
  const int line = file.LineOf(at);
  const std::string numbers = std::to_string(wanted) + " numbers";
  if (got == 0) {
    f.Warning(line, "protocol " + std::to_string(protocol) + " takes a third line of " + numbers +
                        " after the device block of line " + std::to_string(block.header.line) +
                        "; the loader finds none here and leaves those fields as they were");
  } else {
    f.Warning(line, "the third protocol line gives " + std::to_string(got) + " of its " + numbers +
                        ": the loader leaves the others as they were");
  }
}

// Device headers from offset to the end of the file: the device blocks a loader that stopped
// there never reads.
int HeadersAfter(const UnitFile &file, long offset) {
  int headers = 0;
  const std::string header = rtuinit::kDeviceHeader;
  for (int line = file.LineOf(offset) + 1; line <= file.LineCount(); ++line) {
    std::string_view text = file.Line(line);
    const std::size_t first = text.find_first_not_of(" \t");
    // rfind with position 0 is a prefix test: text may follow the header on its line, and spaces
    // or tabs may stand before it, but a header further along a line does not count.
    if (first != std::string_view::npos && text.substr(first).rfind(header, 0) == 0) {
      ++headers;
    }
  }
  return headers;
}

// Builds one message for the word that ended the device part, with the first cause that fits added
// in why; if none fits, why stays empty and the message stands alone. It dereferences eq.endWord,
// so the caller must have tested it.
void CheckEnd(Findings &f, const Displacements &displacements) {
  const EquipmentReading &eq = f.equipment;
  const WordRead &w = *eq.endWord;
  const UnitFile &file = f.unit.file;
  std::string why;
  const DeviceBlock *last = eq.devices.empty() ? nullptr : &eq.devices.back();
  const ParamLine *protocol = last != nullptr ? At(eq, *last, kProtocol) : nullptr;
  // The last comment is the cause only if its reading ended exactly where the end word starts,
  // which makes that word the rest of the comment.
  if (!eq.comments.empty() && eq.comments.back().cut && eq.comments.back().after == w.start) {
    why = "; the comment of line " + std::to_string(file.LineOf(eq.comments.back().before)) +
          " is longer than 254 characters, and the loader reads its rest as a line";
  } else if (last != nullptr && last->third && last->third->after >= 0 &&
             file.LineOf(last->third->after) == w.line &&
             file.LineStart(w.line) < last->third->after) {
    // The scan ended on the end word's line and past the start of that line, so numbers and word
    // share it. A scan that ended at the very start of the line does not count as this case.
    why =
        "; it follows the numbers of the third protocol line, and the loader reads the text "
        "after them as a line";
  } else if (last != nullptr && !last->params.empty() &&
             Displaced(displacements, last->params.back())) {
    // The displacement covering the block's last line may have begun at an earlier one, so the
    // line number comes from d.param and not from the last line.
    const Displacement &d = *displacements.Of(last->params.back());
    const int line = eq.params[d.param].token.line;
    why = d.cause == Displacement::Cause::Header
              ? "; the device header of line " + std::to_string(line) +
                    " was read as a line of the block above"
              : "; line " + std::to_string(line) + " displaced the lines of the block above";
  } else if (last != nullptr && protocol != nullptr && last->params.size() == kProtocol + 1 &&
             w.word.find('=') != std::string::npos && protocol->scan.result >= 1) {
    // The block has nothing after its protocol line, and the end word has the key=value form. The
    // test for a scan result of at least 1 is what allows values[0] to be read here.
    why = "; protocol " + std::to_string(protocol->scan.values[0].number) +
          " of the block above reads no protocol lines, so this line stands where the next "
          "device header should";
  } else if (w.word == kDeviceHeaderUtf8) {
    why = "; it is the device header in UTF-8, and the loader compares the GBK bytes";
  } else if (eq.devices.empty() && w.word.rfind("com", 0) == 0) {
    why = "; the serial section has eight lines, and this is a ninth";
  }
  const int lost = HeadersAfter(file, w.start);
  const std::string text = "the device part ends here: the loader reads " + f.Quote(w.word) +
                           " where a device header " + f.Header(rtuinit::kDeviceHeader) +
                           " should be and ignores the rest of the file";
  // Device blocks that go unread make this an error; without them it is a warning.
  if (lost > 0) {
    f.Error(w.line,
            text + ", " + Counted(lost, "device block", "device blocks") + " with it" + why);
  } else {
    f.Warning(w.line, text + why);
  }
}

}  // namespace

void CheckDevices(Findings &f, const Displacements &displacements) {
  const EquipmentReading &eq = f.equipment;
  // With a load result of 0 the number of filled entries comes from sysNdNum, otherwise from the
  // blocks read. A block at or past that number gets the blank line check and nothing that needs
  // ideNd.
  const int stored = f.unit.load.result == 0 ? sysNdNum : static_cast<int>(eq.devices.size());
  // Per port: the type the last device gave it, with that device's line.
  std::map<int, std::pair<int, int>> typeOfPort;
  std::map<std::pair<int, int>, int> deviceAt;  // (port, address) to the line of its addr
  for (std::size_t d = 0; d < eq.devices.size(); ++d) {
    const DeviceBlock &block = eq.devices[d];
    CheckBlankLines(f, block);
    // After a stop at a port number, the last block is the one whose port was refused.
    // CheckFailure reports it, and its entry is not used here.
    if (static_cast<int>(d) >= stored ||
        (eq.stop == Stop::PortNumber && d + 1 == eq.devices.size())) {
      continue;
    }
    const IdeNdRec &dev = ideNd[d];
    // portIdx counts from 0 and the file's ports from 1, so index 0 is shown as port 1.
    const int port = dev.portIdx + 1;
    const ParamLine *addr = At(eq, block, kAddr);
    if (addr != nullptr && !Displaced(displacements, block.params[kAddr]) && !addr->token.atEnd) {
      const auto key = std::make_pair(port, static_cast<int>(dev.addr));
      // emplace leaves an existing entry alone, so a second and a third device at the same port
      // and address are both reported against the line of the first.
      const auto [it, fresh] = deviceAt.emplace(key, addr->token.line);
      if (!fresh) {
        f.Warning(addr->token.line, "port " + std::to_string(port) + " has a device with address " +
                                        std::to_string(dev.addr) + " already (line " +
                                        std::to_string(it->second) + ")");
      }
    }
    const ParamLine *type = At(eq, block, kType);
    if (type != nullptr && !Displaced(displacements, block.params[kType]) &&
        type->scan.result >= 1) {
      // The type comes from the state kept with this very line, so a device further down that
      // changes the same port has no effect on what is compared here.
      const int code = type->portTypesAfter[dev.portIdx];
      const std::string &word = type->scan.values[0].text;
      if (code == 0) {
        f.Warning(type->token.line, f.Quote(word) + " is not a port type the loader knows " +
                                        "(TCP, UDP, RS485, RS422): port " + std::to_string(port) +
                                        " gets type 0 (other)");
      }
      const auto before = typeOfPort.find(port);
      if (before != typeOfPort.end() && before->second.first != code) {
        f.Warning(type->token.line,
                  "port " + std::to_string(port) + " had type " +
                      PortTypeName(before->second.first) + " from the device of line " +
                      std::to_string(before->second.second) + ": the last device's type wins, " +
                      "so it becomes " + PortTypeName(code));
      }
      typeOfPort[port] = {code, type->token.line};
    }
    const ParamLine *protocol = At(eq, block, kProtocol);
    // A block of exactly kProtocol + 1 lines ended at its protocol line, so no protocol lines were
    // read for it. If the protocol line is displaced, its number is not what the file meant, and
    // nothing is said.
    if (protocol != nullptr && !Displaced(displacements, block.params[kProtocol]) &&
        !protocol->token.atEnd && block.params.size() == kProtocol + 1) {
      f.Warning(protocol->token.line, "protocol " + std::to_string(dev.protocol) +
                                          " is not one the loader reads protocol lines for: " +
                                          "it leaves the device's protocol parameters as they "
                                          "were");
    }
    // A protocol line that was found also proves that params is not empty, which back() needs. If
    // the block's last line is displaced, the numbers after it are not judged.
    if (block.third && protocol != nullptr && !Displaced(displacements, block.params.back())) {
      CheckThirdLine(f, block, dev.protocol);
    }
  }
  if (eq.endWord) {
    CheckEnd(f, displacements);
  }
}

}  // namespace rtucfg
