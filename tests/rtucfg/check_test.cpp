// SPDX-License-Identifier: MIT
// rtucfg check: one small unit per diagnostic, each with the exact lines it prints (--raw, so
// the files' GBK text comes out as its bytes) and the exit status.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "rtucfg_fixture.h"

namespace rtucfgtest {
namespace {

// Runs rtucfg check on one small unit per table row and compares its output and exit status
// exactly. Cases() builds the rows from the fixture's text, which HeadWith, Insert, Remove and
// Utf8 can alter, so that a message can be traced to its change. Google Test makes a CheckTest of
// each row; the test body writes the row's files, runs the tool, fills in the working directory's
// name and compares. The expected line numbers depend on the fixture's layout: 18 lines of head,
// then 9 lines for a device block with one protocol line.
struct Case {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores, or Google Test refuses it.
  const char *name;
  // Written even when it is empty. EmptyFile checks just that file, while the rows that name
  // another path in args leave an empty file here that is not the one they check.
  std::string equipment;                                   // equipment.ini
  // Pairs of relative path and content. A path may name a folder, as unit/ycdlt.ini does, and the
  // test creates it. Empty content still makes a file: CountsOutOfRange supplies an empty
  // ycdlt.ini, so that its telemetry points do not add the warning about a missing table.
  std::vector<std::pair<std::string, std::string>> files;  // the folder's other files
  // Compared as a whole, so the order of the joined messages counts as well as their text. @DIR@
  // stands for the working directory, which the test puts in at run time.
  std::string expected;                                    // rtucfg check --raw, every line
  // 1 for a row with an error, or with a warning under --werror. The default 0 fits the rows whose
  // messages are all warnings.
  int status = 0;
  // Appended after check --raw: a file, a folder or an option. When it is empty, the tool is
  // expected to check equipment.ini in the working directory.
  std::vector<std::string> args = {};  // more arguments
};

std::string Diag(const std::string &file, int line, const char *severity, const std::string &text) {
  return file + ":" + std::to_string(line) + ": " + severity + ": " + text + "\n";
}
// For equipment.ini in the working directory only. Messages about a side table or a file in a
// folder call Diag with their own path. A warning alone leaves the exit status at 0.
std::string Warn(int line, const std::string &text) {
  return Diag("equipment.ini", line, "warning", text);
}
// A row that expects one of these also needs status 1, which has to be given in the row because it
// is not derived from the text.
std::string Err(int line, const std::string &text) {
  return Diag("equipment.ini", line, "error", text);
}

Station Prms() {
  Station s;
  s.isPRMS = "1";
  return s;
}

// The head part with its lines changed: each pair replaces the line that starts with its key.
std::string HeadWith(const std::vector<std::pair<std::string, std::string>> &changes) {
  std::string head = Head();
  for (const auto &[key, line] : changes) {
    // The newline in front ties the key to the start of a line, and adding 1 steps over it. The
    // key has to start a line below the first: a failed find gives npos, and npos + 1 wraps to 0,
    // which is the first line. The first match wins, so a key that is a prefix of several lines
    // changes the topmost.
    const std::size_t at = head.find("\n" + key) + 1;
    // Stops before the newline, which therefore survives the replacement. The new line is given
    // without one.
    const std::size_t end = head.find('\n', at);
    head.replace(at, end - at, line);
  }
  return head;
}

// The equipment file in UTF-8, as a text editor may save it.
std::string Utf8(std::string text) {
  // Only the three headers are converted, as they are the words the loader compares. A row that
  // wants other UTF-8 text adds it itself, like the comment at the top of
  // Utf8FileBeginningWithAComment.
  const std::pair<std::string, std::string> headers[] = {
      {kStationHeader, "[网口参数]"}, {kSerialHeader, "[串口参数]"}, {kDeviceHeader, "[设备参数]"}};
  for (const auto &[gbk, utf8] : headers) {
    // The device header can occur once per block, so the search starts again after each
    // replacement until find gives npos. It ends because the UTF-8 spelling put in does not
    // contain the GBK spelling searched for.
    for (std::size_t at; (at = text.find(gbk)) != std::string::npos;) {
      // Sizes are in bytes. The four characters between the brackets take 8 bytes in GBK and 12 in
      // UTF-8, so the text behind a header moves, but the number of lines stays the same.
      text.replace(at, gbk.size(), utf8);
    }
  }
  return text;
}

// text with `line` put before the first line that starts with `before`.
std::string Insert(std::string text, const std::string &before, const std::string &line) {
  text.insert(text.find("\n" + before) + 1, line + "\n");
  return text;
}

std::string Remove(std::string text, const std::string &line) {
  // Newlines on both sides make the match a complete line, not a prefix of one. Erasing size + 1
  // characters from the line's start takes its own newline along and keeps the one before it. The
  // line has to be present, below the first line and ended by a newline; otherwise the erased
  // characters would come from the start of the text.
  text.erase(text.find("\n" + line + "\n") + 1, line.size() + 1);
  return text;
}

std::string SixtyOneDevices() {
  std::string text = Head();
  // The addresses run from 1 to 61 on one port. Equal ones would draw the warning about a port and
  // address already in use, and the row expects the single error about the block past the limit.
  for (int i = 1; i <= 61; ++i) {
    text += Block(Meter("1", std::to_string(i)));
  }
  return text;
}

// Google Test calls this while it registers the tests, before a test body runs, so the rows must
// not depend on the working directory or on files. They share just the strings below, which the
// helpers take by value or build anew, so a change for one row does not reach another.
std::vector<Case> Cases() {
  const std::string h = Head();
  // With isPRMS=1 the loader reads ykprms.ini, so the rows about that table's content start from
  // this head. With h the same file draws just the warning that it is not read, which
  // YkprmsOutsidePrmsMode checks.
  const std::string prms = Head(Prms());
  // Right after the head, its nine lines are 19 the header, 20 port, 21 addr, 22 type, 23 yc, 24
  // yx, 25 dd, 26 protocol and 27 m=1. The loader goes by place, so one lost line affects all
  // below it: without yx, dd is read at 24 as yx, and the next block's header lands at 27, where
  // protocol 1 wants its line.
  const std::string m = Block(Meter());
  const std::string m2 = Block(Meter("2"));
  // Eight telemetry points, numbered 0 to 7, make the loader look for ycdlt.ini, so most rows
  // about that table use this block. Point 8 is the first index out of range. It has one protocol
  // line, as protocol 1 needs, so the equipment file itself adds no message.
  const std::string yc8 = Block({.yc = "8", .protocol = "1", .protocolLines = {"m=1"}});
  // The end of the device part is an error when device blocks are lost with the rest of the file
  // and a warning when none is: "protocol=3" after the last block gives status 0, but "com9=9600"
  // before a block gives 1. Stored values are worked out by hand: 70000 - 65536 = 4464 and -1
  // becomes 65535 in 16 bits, and 300 - 256 = 44 in 8 bits. A row that ends early gets status 0
  // and no arguments.
  return {
      // Failed loads: where the loader stopped and why.
      {"CannotRead",
       "",
       {},
       Diag("missing.ini", 0, "error", "cannot read the file: No such file or directory"),
       1,
       {"missing.ini"}},
      {"EmptyFile",
       "",
       {},
       Err(1, "the file holds no word: the loader expects the station header " + kStationHeader +
                  " first, and the load fails here"),
       1},
      {"Utf8File",
       Utf8(h + m),
       {},
       Err(1, "the station header " + kStationHeader +
                  " is written in UTF-8, and the loader compares its GBK bytes: the load fails "
                  "here (convert the file with iconv -f UTF-8 -t GBK)"),
       1},
      {"Utf8FileBeginningWithAComment",
       "# 变电站 7\n" + Utf8(h),
       {},
       Warn(1,
            "the file is UTF-8 text, not GBK: the loader compares its section headers as GBK "
            "bytes and the board shows its text as GBK; convert it with iconv -f UTF-8 -t "
            "GBK") +
           Err(1,
               "the file begins with a comment: the loader takes its first word for the station "
               "header " +
                   kStationHeader + ", and the load fails here"),
       1},
      {"ByteOrderMark",
       "\xEF\xBB\xBF" + h,
       {},
       Err(1, "the loader reads the byte order mark in front of the station header " +
                  kStationHeader +
                  " as part of it: the load fails here (save the file without the mark)"),
       1},
      {"CommentFirst",
       "# unit 7\n" + h,
       {},
       Err(1,
           "the file begins with a comment: the loader takes its first word for the station "
           "header " +
               kStationHeader + ", and the load fails here"),
       1},
      {"WrongFirstWord",
       "[station]\n" + h.substr(h.find('\n') + 1),
       {},
       Err(1, "the first word is '[station]', not the station header " + kStationHeader +
                  ": the load fails here"),
       1},
      {"StationSectionOfSevenLines",
       Remove(h, "hasGps=0"),
       {},
       Err(10, "the loader reads 'com1=9600+1+8+0+1000' where the serial header " + kSerialHeader +
                   " should be, and the load fails here; the serial header of line 9 was read as "
                   "the hasGps line: the station section has 7 lines where it needs eight"),
       1},
      {"FileEndsInStationSection",
       h.substr(0, h.find("devIP")),
       {},
       Err(3,
           "the file ends inside the station section (2 of its eight lines): the loader expects "
           "the serial header " +
               kSerialHeader + " after them, and the load fails here"),
       1},
      {"CommentInStationSection",
       Insert(h, "localIP", "# office"),
       {},
       Err(2,
           "a comment is read as the localIP line of the station section (the station and serial "
           "sections take no comments), so each later line of it lands one place late (line 3 "
           "'localIP=192.168.1.100' is read as the localmaskIP line)") +
           Err(10, "the loader reads 'hasGps=0' where the serial header " + kSerialHeader +
                       " should be, and the load fails here; the comment of line 2 took the place "
                       "of a station line"),
       1},
      {"NinthStationLine",
       Insert(h, kSerialHeader, "ntp=1"),
       {},
       Err(10, "the loader reads 'ntp=1' where the serial header " + kSerialHeader +
                   " should be, and the load fails here; the station section has eight lines, and "
                   "this is a ninth"),
       1},
      {"SerialSectionOfSevenLines",
       Remove(h, "com8=9600+1+8+0+1000") + m,
       {},
       Err(18, "the device header " + kDeviceHeader +
                   " is read as the com8 line of the serial section: the serial section has 7 "
                   "lines where it needs eight") +
           Warn(19, "the device part ends here: the loader reads 'port=1' where a device header " +
                        kDeviceHeader + " should be and ignores the rest of the file"),
       1},
      {"NinthSerialLine",
       h + "com9=9600\n" + m,
       {},
       Err(19, "the device part ends here: the loader reads 'com9=9600' where a device header " +
                   kDeviceHeader +
                   " should be and ignores the rest of the file, 1 device block with it; the "
                   "serial section has eight lines, and this is a ninth"),
       1},
      {"PortZero",
       h + Block(Meter("0")),
       {},
       Err(20, "port 0 is not between 1 and 9: the load fails here"),
       1},
      {"PortTen",
       h + Block(Meter("10")),
       {},
       Err(20, "port 10 is not between 1 and 9: the load fails here"),
       1},
      {"PortMissing",
       h + Block(Meter("")),
       {},
       Err(20,
           "the port line gives no port number (a device's port is between 1 and 9): the load "
           "fails here") +
           Warn(20, "the value of 'port=' is empty: the loader takes no value from this line"),
       1},
      {"SixtyFirstDevice",
       SixtyOneDevices(),
       {},
       Err(559, "a device block past the 60 the loader holds: the load fails here"),
       1},
      // Lines at another place than they are written for.
      {"CommentInDeviceBlock",
       h + Insert(m, "type", "# meter") + m2,
       {},
       Err(22,
           "a comment is read as the type line of the device block of line 19 (comments stand "
           "between device blocks only), so each later line of it lands one place late (line 23 "
           "'type=RS485' is read as the yc line)") +
           Err(27,
               "the device part ends here: the loader reads 'protocol=1' where a device header " +
                   kDeviceHeader +
                   " should be and ignores the rest of the file, 1 device block with it; line 22 "
                   "displaced the lines of the block above"),
       1},
      {"DeviceHeaderReadAsAProtocolLine",
       h + Block({.protocol = "12", .protocolLines = {"a=1"}}) + m2,
       {},
       Err(28, "the device header " + kDeviceHeader +
                   " is read as the second protocol line of the device block of line 19, which "
                   "ends before it: protocol 12 reads the second protocol line there, and the "
                   "block the header starts is not read as a device") +
           Warn(29, "the device part ends here: the loader reads 'port=2' where a device header " +
                        kDeviceHeader +
                        " should be and ignores the rest of the file; the device header of line 28 "
                        "was read as a line of the block above"),
       1},
      {"KeyOfAnotherPlace",
       Insert(Remove(h, "devIP=192.168.2.100"), "devmaskIP", "ip2=192.168.2.100") + m,
       {},
       Warn(4,
            "key 'ip2' where the devIP line is expected: the loader reads the line by its place "
            "and stores its value as devIP")},
      {"MissingLine",
       h + Remove(m, "yx=0") + m2,
       {},
       Warn(24,
            "key 'dd' where the yx line is expected: the loader reads the lines of the device "
            "block of line 19 by their place, so this value is stored as yx and each later line "
            "lands 1 place early (is the yx line missing?)") +
           Err(27, "the device header " + kDeviceHeader +
                       " is read as the first protocol line of the device block of line 19, which "
                       "ends before it: protocol 1 reads the first protocol line there, and the "
                       "block the header starts is not read as a device") +
           Warn(28, "the device part ends here: the loader reads 'port=2' where a device header " +
                        kDeviceHeader +
                        " should be and ignores the rest of the file; line 24 displaced the lines "
                        "of the block above"),
       1},
      {"LineTwice",
       h + Insert(m, "yx", "yc=0") + m2,
       {},
       Warn(24,
            "key 'yc' where the yx line is expected: the loader reads the lines of the device "
            "block of line 19 by their place, so this value is stored as yx and each later line "
            "lands 1 place late (is the yc line there twice?)") +
           Err(27,
               "the device part ends here: the loader reads 'protocol=1' where a device header " +
                   kDeviceHeader +
                   " should be and ignores the rest of the file, 1 device block with it; line 24 "
                   "displaced the lines of the block above"),
       1},
      {"BlankLineInDeviceBlock",
       h + Insert(Insert(m, "addr", ""), "m=1", ""),
       {},
       Warn(21,
            "a blank line inside the device block of line 19: the loader skips it and reads line "
            "22 as the addr line") +
           Warn(28,
                "a blank line inside the device block of line 19: the loader skips it and reads "
                "line 29 as the first protocol line")},
      // Values the loader takes but changes.
      {"CountsOutOfRange",
       h + Block({.yc = "70000",
                  .yx = "-1",
                  .dd = "65535",
                  .protocol = "1",
                  .protocolLines = {"m=300+2+70000"}}),
       {{"ycdlt.ini", ""}},
       Warn(23, "ycCnt 70000 is out of 0 to 65535: the loader stores 4464") +
           Warn(24, "yxCnt -1 is out of 0 to 65535: the loader stores 65535") +
           Warn(27, "parA1 300 is out of 0 to 255: the loader stores 44") +
           Warn(27, "parA3 70000 is out of 0 to 65535: the loader stores 4464")},
      {"TrailingText",
       HeadWith({{"com1", "com1=4800x"}}) + Block({.addr = "5,6",
                                                   .yx = "12abc",
                                                   .protocol = "1",
                                                   .protocolLines = {"m=1+2+3+4+5+6+7+8+9"}}),
       {},
       Warn(11, "the loader reads '4800' and ignores 'x' after it") +
           Warn(21, "the loader reads '5' and ignores ',6' after it") +
           Warn(24, "the loader reads '12' and ignores 'abc' after it") +
           Warn(27, "the loader reads '1+2+3+4+5+6+7+8' and ignores '+9' after it")},
      {"EmptyValue",
       HeadWith({{"com2", "com2="}}) + Block({.dd = "", .protocol = "1", .protocolLines = {"m="}}),
       {},
       Warn(12,
            "the value of 'com2=' is empty: the loader takes no value from this line, so it sets "
            "the port to 1200 baud") +
           Warn(25, "the value of 'dd=' is empty: the loader takes no value from this line") +
           Warn(27, "the value of 'm=' is empty: the loader takes no value from this line")},
      {"NoEquals",
       HeadWith({{"localIP", "localIP 192.168.1.100"}}) + m,
       {},
       Warn(2,
            "'localIP' has no '=': the loader takes no value from this line (nor from the rest of "
            "it, '192.168.1.100')")},
      {"NotANumber",
       HeadWith({{"addr", "addr=x"}}) + Insert(Remove(m, "protocol=1"), "m=1", "protocol=modbus"),
       {},
       Warn(7, "'x' is not a number: the loader takes no value from this line") +
           Warn(26, "'modbus' is not a number: the loader takes no value from this line") +
           Warn(26,
                "protocol 0 is not one the loader reads protocol lines for: it leaves the device's "
                "protocol parameters as they were") +
           Warn(27, "the device part ends here: the loader reads 'm=1' where a device header " +
                        kDeviceHeader + " should be and ignores the rest of the file")},
      {"AddressTooLong",
       HeadWith({{"devIP", "devIP=192.168.200.100.1234567890"}}) + m,
       {},
       Warn(4,
            "'192.168.200.100.1234567890' is longer than the 17 characters devIP holds: the loader "
            "keeps '192.168.200.100.1'") +
           Warn(4,
                "'192.168.200.100.1' is not a dotted IPv4 address: SetIpConfig passes it to no "
                "tool")},
      {"NotDottedIpv4",
       HeadWith({{"getwayIP", "getwayIP=gateway"}}) + m,
       {},
       Warn(6, "'gateway' is not a dotted IPv4 address: SetIpConfig passes it to no tool")},
      {"StationAddressOutOfRange",
       HeadWith({{"addr", "addr=300"}}) + m,
       {},
       Warn(7, "addr 300 is out of 0 to 255: the loader stores 44")},
      {"UnsupportedRate",
       HeadWith({{"com3", "com3=300+1+8+0+10"}}) + m,
       {},
       Warn(13, "rate 300 is not one the loader supports: it sets the port to 1200 baud")},
      // Device blocks.
      {"UnknownPortType",
       h + Block({.type = "RS232", .protocol = "1", .protocolLines = {"m=1"}}),
       {},
       Warn(22,
            "'RS232' is not a port type the loader knows (TCP, UDP, RS485, RS422): port 1 gets "
            "type 0 (other)")},
      {"PortTypeChanges",
       h +
           Block({.port = "9",
                  .addr = "1",
                  .type = "TCP",
                  .protocol = "1",
                  .protocolLines = {"m=1"}}) +
           Block({.port = "9",
                  .addr = "2",
                  .type = "UDP",
                  .protocol = "1",
                  .protocolLines = {"m=1"}}),
       {},
       Warn(31,
            "port 9 had type TCP from the device of line 22: the last device's type wins, so it "
            "becomes UDP")},
      {"UnhandledProtocol",
       h + Block({.protocol = "3"}),
       {},
       Warn(26,
            "protocol 3 is not one the loader reads protocol lines for: it leaves the device's "
            "protocol parameters as they were")},
      {"ProtocolLinesOfAnUnhandledProtocol",
       h + Block({.protocol = "3", .protocolLines = {"m=1"}}) + m2,
       {},
       Warn(26,
            "protocol 3 is not one the loader reads protocol lines for: it leaves the device's "
            "protocol parameters as they were") +
           Err(27, "the device part ends here: the loader reads 'm=1' where a device header " +
                       kDeviceHeader +
                       " should be and ignores the rest of the file, 1 device block with it; "
                       "protocol 3 of the block above reads no protocol lines, so this line stands "
                       "where the next device header should"),
       1},
      {"SamePortAndAddress",
       h + Block(Meter("1", "5")) + Block(Meter("1", "5")),
       {},
       Warn(30, "port 1 has a device with address 5 already (line 21)")},
      {"ThirdProtocolLineMissing",
       h + Block({.protocol = "12", .protocolLines = {"a=1", "b=1"}}) + m2,
       {},
       Warn(29,
            "protocol 12 takes a third line of 4 numbers after the device block of line 19; the "
            "loader finds none here and leaves those fields as they were")},
      {"ThirdProtocolLineShort",
       h + Block({.protocol = "13", .protocolLines = {"a=1", "b=1", "7 8"}}),
       {},
       Warn(29,
            "the third protocol line gives 2 of its 3 numbers: the loader leaves the others as "
            "they were")},
      {"TextAfterThirdProtocolLine",
       h + Block({.protocol = "13", .protocolLines = {"a=1", "b=1", "7 8 9 # bay"}}) + m2,
       {},
       Err(29, "the device part ends here: the loader reads '#' where a device header " +
                   kDeviceHeader +
                   " should be and ignores the rest of the file, 1 device block with it; it "
                   "follows the numbers of the third protocol line, and the loader reads the text "
                   "after them as a line"),
       1},
      {"LongCommentBetweenBlocks",
       h + m + "#" + std::string(300, 'x') + "\n" + m2,
       {},
       Err(28,
           "the device part ends here: the loader reads "
           "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' where a device header " +
               kDeviceHeader +
               " should be and ignores the rest of the file, 1 device block with it; the comment "
               "of line 28 is longer than 254 characters, and the loader reads its rest as a line"),
       1},
      {"FileEndsInsideABlock",
       h + m.substr(0, m.find("yx")),
       {},
       Warn(23,
            "the file ends before the yx line of the device block of line 19: the loader reads "
            "nothing in its place")},
      {"TrailingLineAfterTheLastBlock",
       h + m + "protocol=3\n",
       {},
       Warn(28, "the device part ends here: the loader reads 'protocol=3' where a device header " +
                    kDeviceHeader + " should be and ignores the rest of the file")},
      // Side tables.
      {"YcdltMissing",
       h + yc8,
       {},
       Warn(0,
            "ycdlt.ini is not in @DIR@, where the loader looks for it: the unit's 8 telemetry "
            "points keep their default thresholds and coefficients")},
      {"YcdltBesideTheFileNotInTheWorkingDirectory",
       "",
       {{"unit/equipment.ini", h + yc8}, {"unit/ycdlt.ini", "0 1.5\n"}},
       Diag("unit/equipment.ini", 0, "warning",
            "ycdlt.ini is not in @DIR@, where the loader looks for it: the unit's 8 telemetry "
            "points keep their default thresholds and coefficients (the one in unit is not read: "
            "run the application, and rtucfg, from there)"),
       0,
       {"unit/equipment.ini"}},
      {"UnitInAFolder",
       "",
       {{"unit/equipment.ini", h + yc8}, {"unit/ycdlt.ini", "8 1.5\n"}},
       Diag("unit/ycdlt.ini", 1, "warning",
            "point 8 is not one of the unit's 8 telemetry points (0 to 7): the loader ignores the "
            "row"),
       0,
       {"unit"}},
      {"YcdltRows",
       h + yc8,
       {{"ycdlt.ini", "# points\n[V]\n0 1.5\n8 1.0\n-1 2\n0 2.5\n7\nx y\n  [V3]\n"}},
       Diag("ycdlt.ini", 2, "warning",
            "no number follows the V of the version line: ycdltVer stays 10") +
           Diag("ycdlt.ini", 4, "warning",
                "point 8 is not one of the unit's 8 telemetry points (0 to 7): the loader ignores "
                "the row") +
           Diag("ycdlt.ini", 5, "warning",
                "point -1 is not one of the unit's 8 telemetry points (0 to 7): the loader ignores "
                "the row") +
           Diag("ycdlt.ini", 6, "warning",
                "a second row for point 0 (the first is line 3): this one overrides it") +
           Diag("ycdlt.ini", 7, "warning",
                "the loader reads only a point index here, where a row needs a point index and a "
                "threshold: it ignores the line") +
           Diag("ycdlt.ini", 8, "warning",
                "the loader reads no value here, where a row needs a point index and a threshold: "
                "it ignores the line") +
           Diag("ycdlt.ini", 9, "warning",
                "the loader reads no value here, where a row needs a point index and a threshold: "
                "it ignores the line")},
      {"YcdltMoreRowsThanPoints",
       h + Block({.yc = "2", .protocol = "1", .protocolLines = {"m=1"}}),
       {{"ycdlt.ini", "0 1.5\n1 1.5\n2 1.5\n"}},
       Diag("ycdlt.ini", 0, "warning",
            "3 rows for the unit's 2 telemetry points: is the table another unit's?") +
           Diag("ycdlt.ini", 3, "warning",
                "point 2 is not one of the unit's 2 telemetry points (0 to 1): the loader "
                "ignores the row")},
      {"YcdltLongLine",
       h + yc8,
       {{"ycdlt.ini", "1 1.5" + std::string(260, ' ') + "2 2.5\n"}},
       Diag("ycdlt.ini", 1, "warning",
            "the line is longer than 254 characters: the loader reads its rest as a line of its "
            "own")},
      {"YkprmsMissingInPrmsMode",
       prms + m,
       {},
       Warn(8,
            "isPRMS is 1, but ykprms.ini is not in @DIR@, where the loader looks for it: it reads "
            "no telecontrol entry")},
      {"YkprmsOutsidePrmsMode",
       h + m,
       {{"ykprms.ini", "1\n6001 1 0\n"}},
       Warn(8, "ykprms.ini is in @DIR@, but the loader reads it only when isPRMS is 1 (here 0)")},
      {"YkprmsShorterThanItsCount",
       prms + m,
       {{"ykprms.ini", "3\n6001 1 0\n6002 1 1\n"}},
       Diag("ykprms.ini", 3, "warning",
            "the file announces 3 entries and holds 2: entry 3 gets the address 0")},
      {"YkprmsLongerThanItsCount",
       prms + m,
       {{"ykprms.ini", "1\n6001 1 0\n6002 1 1\n"}},
       Diag("ykprms.ini", 3, "warning",
            "the loader reads the 1 entry the file announces and ignores the text after them")},
      {"YkprmsEntryThatDoesNotParse",
       prms + m,
       {{"ykprms.ini", "3\n6001 1 0\nzz 1 1\n"}},
       Diag("ykprms.ini", 3, "warning",
            "entry 2 does not read as a hexadecimal address and two numbers: the loader leaves it "
            "and every later entry unset")},
      {"YkprmsNegativeCount",
       prms + m,
       {{"ykprms.ini", "-2\n"}},
       Diag("ykprms.ini", 1, "warning",
            "the entry count -2 is negative: the loader reads no entry")},
      {"YkprmsWithoutCount",
       prms + m,
       {{"ykprms.ini", "six\n"}},
       Diag("ykprms.ini", 1, "warning",
            "the file does not begin with the number of entries: the loader keeps yknum at 0 and "
            "reads that many entries")},
      // Exit status.
      {"WarningsCountWithWerror",
       h + Block({.protocol = "3"}),
       {},
       Warn(26,
            "protocol 3 is not one the loader reads protocol lines for: it leaves the device's "
            "protocol parameters as they were"),
       1,
       {"--werror"}},
  };
}

// Joins the fixture, which supplies WriteFile and Rtucfg, with the parameter interface, which
// supplies GetParam(). Google Test makes a new object for each row.
class CheckTest : public RtucfgTest, public ::testing::WithParamInterface<Case> {};

// The order matters: all the files have to be in place before the tool runs, as it also reports on
// side tables that are missing or that lie in the wrong folder. Relative names are used
// throughout, so WriteFile, the folders made here and the tool have to agree on the working
// directory.
TEST_P(CheckTest, PrintsEachDiagnosticAtItsLine) {
  const Case &c = GetParam();
  // Comes first and without a condition, so rows that check a file in a folder also have this one,
  // possibly empty, beside that folder.
  WriteFile("equipment.ini", c.equipment);
  for (const auto &[name, content] : c.files) {
    // A plain name such as ycdlt.ini has an empty parent path, which names no folder that could be
    // created, so "." stands in and the call finds it there. For unit/ycdlt.ini the parent is
    // unit; when an earlier file of the row has created it already, the call changes nothing.
    std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
                                            ? "."
                                            : std::filesystem::path(name).parent_path());
    WriteFile(name, content);
  }
  // --raw has the GBK bytes of the headers printed as they are, so the expected text can use
  // kDeviceHeader and its like directly. The row's own arguments follow, giving for example "check
  // --raw unit/equipment.ini".
  std::vector<std::string> args = {"check", "--raw"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Result r = Rtucfg(args);
  // The working directory's own name, which messages about the side tables give.
  std::string expected = c.expected;
  // Absolute and with symbolic links resolved. The messages have to show the directory in this
  // form, or the rows with @DIR@ fail where the path runs through a link.
  const std::string dir = std::filesystem::canonical(".").string();
  // 5 is the length of "@DIR@". The loop goes on until no mark is left, so a row may hold several
  // or none; the directory's own name must not contain the mark, or the loop would not end.
  for (std::size_t at; (at = expected.find("@DIR@")) != std::string::npos;) {
    expected.replace(at, 5, dir);
  }
  // The comparison covers the complete output, so an additional, missing or reordered message
  // fails the row too.
  EXPECT_EQ(r.out, expected);
  // Diagnostics go to standard output, even for a file that cannot be read. EXPECT rather than
  // ASSERT lets one run report a wrong output and a wrong status together.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, c.status);
}

// Cases() runs when Google Test sets up the parameterized tests, and ValuesIn keeps a copy of its
// rows for the whole run. A row added to the table becomes a test with no change here.
INSTANTIATE_TEST_SUITE_P(Diagnostics, CheckTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &which) {
                           // Without this function the tests would be numbered. With it, a failure
                           // or a filter names the row:
                           // Diagnostics/CheckTest.PrintsEachDiagnosticAtItsLine/PortZero.
                           return std::string(which.param.name);
                         });

}  // namespace
}  // namespace rtucfgtest
