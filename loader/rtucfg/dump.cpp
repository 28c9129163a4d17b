// SPDX-License-Identifier: MIT
#include "dump.h"

#include <cstdio>
#include <vector>

#include "layout.h"

namespace rtucfg {
namespace {

using json = nlohmann::ordered_json;
using Row = std::vector<std::string>;

// Columns left-aligned, two spaces apart, each row indented by two.
std::string Table(const std::vector<Row> &rows) {
  std::vector<std::size_t> widths;
  for (const Row &row : rows) {
    // Rows may differ in length, as those of the station table do, so widths grows to the longest
    // row and never shrinks.
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) {
      widths[i] = std::max(widths[i], row[i].size());
    }
  }
  std::string text;
  for (const Row &row : rows) {
    // This space and the one before the first cell make the indent of two.
    std::string line = " ";
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += " " + row[i];
      // The last cell of a row gets no padding, so no line ends in filler. With width 5 and a cell
      // of 2 characters, 4 spaces go here and 1 before the next cell, which starts 7 after this
      // one: the width plus two.
      if (i + 1 < row.size()) {
        line += std::string(widths[i] - row[i].size() + 1, ' ');
      }
    }
    text += line + "\n";
  }
  return text;
}

// A null is shown as "-", so its column still has a cell and the row does not shift.
std::string Number(const json &value) {
  if (value.is_number_float()) {
    return value.dump();
  }
  return value.is_null() ? "-" : value.dump();
}

std::string Hex(const json &value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value.get<unsigned>());
  return text;
}

// Number never gives an empty string, so an empty text reliably means that no value has been added
// yet; an empty list ends as "-".
std::string Join(const json &values, const char *separator = " ") {
  std::string text;
  for (const json &v : values) {
    text += (text.empty() ? "" : separator) + Number(v);
  }
  return text.empty() ? "-" : text;
}

std::string Parameters(const json &p) {
  auto list = [&](const char *prefix, int from, int to) {
    json values = json::array();
    for (int i = from; i <= to; ++i) {
      // The name is built from prefix and number, parA1 to parA8 for instance. As p is const, []
      // cannot add a missing key, so p must hold every name in these ranges.
      values.push_back(p[std::string(prefix) + std::to_string(i)]);
    }
    return Join(values);
  };
  return "parA " + list("parA", 1, 8) + "  parB " + list("parB", 1, 10) + "  parC " +
         list("parC", 1, 4) + "  parD3 " + Number(p["parD3"]);
}

}  // namespace

// Builds the text section by section in a fixed order. The model is const here, so each key read
// without a contains test must be present.
std::string DumpText(const json &m, Charset charset, const Display &display) {
  // Takes the string itself, because dump would add JSON quotes and skip the conversion from the
  // file's character set.
  auto show = [&](const json &s) { return display.Show(s.get<std::string>(), charset); };
  std::string text;
  const json &st = m["station"];
  text += "station\n";
  text += Table(
      {{"addr", Number(st["addr"]), "isPRMS", Number(st["isPRMS"]), "hasGps", Number(st["hasGps"])},
       {"localIP", show(st["localIP"]), "localmaskIP", show(st["localmaskIP"])},
       {"devIP", show(st["devIP"]), "devmaskIP", show(st["devmaskIP"])},
       {"getwayIP", show(st["getwayIP"])},
       {"YC_OFFSET_101", Hex(st["YC_OFFSET_101"]), "DD_OFFSET_101", Hex(st["DD_OFFSET_101"])}});

  text += "ports\n";
  std::vector<Row> ports = {{"port", "rate", "bault", "stBit", "dtBit", "parBit", "interval_Time",
                             "portType", "devList"}};
  for (const json &p : m["ports"]) {
    // The rate is optional in the model and shows as "-" when absent, while the other fields must
    // be there. A portType outside 1 to 4 prints as "other".
    ports.push_back({Number(p["port"]), p.contains("rate") ? Number(p["rate"]) : "-",
                     Number(p["bault"]), Number(p["stBit"]), Number(p["dtBit"]),
                     Number(p["parBit"]), Number(p["interval_Time"]),
                     std::string(PortTypeName(p["portType"].get<int>())), Join(p["devList"])});
  }
  text += Table(ports);

  text += "devices (" + std::to_string(m["devices"].size()) + ")\n";
  // The header row is always present, so a unit without devices still prints the column names
  // under "devices (0)".
  std::vector<Row> devices = {{"index", "line", "port", "addr", "protocol", "chanIdx", "ndId",
                               "ycCnt", "ycAux", "yxCnt", "yxAux", "ddCnt", "ddAux"}};
  for (const json &d : m["devices"]) {
    devices.push_back({Number(d["index"]), d.contains("line") ? Number(d["line"]) : "-",
                       Number(d["port"]), Number(d["addr"]), Number(d["protocol"]),
                       Number(d["chanIdx"]), Number(d["ndId"]), Number(d["ycCnt"]),
                       Number(d["ycAux"]), Number(d["yxCnt"]), Number(d["yxAux"]),
                       Number(d["ddCnt"]), Number(d["ddAux"])});
  }
  text += Table(devices);
  std::vector<Row> parameters;
  for (const json &d : m["devices"]) {
    // The parameters go in a table of their own, tied to the devices by index. Each set is a
    // single cell, so its values are not aligned from row to row.
    parameters.push_back({Number(d["index"]), Parameters(d["protoPara"])});
  }
  // This table has no header row, so its title is left out too when there are no devices.
  if (!parameters.empty()) {
    text += "protocol parameters\n" + Table(parameters);
  }

  text += "connections (" + std::to_string(m["connections"].size()) + ")\n";
  std::vector<Row> connections;
  for (const json &c : m["connections"]) {
    // Index 3 gives "Conn_net[3]", the same name that the diff uses for a connection.
    connections.push_back({"Conn_net[" + Number(c["index"]) + "]", "devIdx", Number(c["devIdx"]),
                           "portType", PortTypeName(c["portType"].get<int>())});
  }
  text += Table(connections);

  const json &t = m["totals"];
  text += "totals\n";
  // A single row of names and values, so each column is as wide as its own cell.
  text += Table({{"sysNdNum", Number(t["sysNdNum"]), "ycnum", Number(t["ycnum"]), "yxnum",
                  Number(t["yxnum"]), "ddnum", Number(t["ddnum"]), "yknum", Number(t["yknum"])}});

  const json &yc = m["ycdlt"];
  text += std::string("ycdlt.ini (") + (yc["read"].get<bool>() ? "read" : "not found") +
          "): ycdltVer " + Number(yc["ycdltVer"]) + ", " +
          Counted(static_cast<long long>(yc["points"].size()), "point", "points") + " set\n";
  // Without this test, an empty list would print a header row with nothing below it; the count
  // above already says 0 points.
  if (!yc["points"].empty()) {
    std::vector<Row> points = {
        {"index", "threshold", "coef", "ycPar1", "ycPar2", "par2Set", "ycPar3"}};
    for (const json &p : yc["points"]) {
      points.push_back({Number(p["index"]), Number(p["threshold"]), Number(p["coef"]),
                        Number(p["ycPar1"]), Number(p["ycPar2"]), Number(p["par2Set"]),
                        Number(p["ycPar3"])});
    }
    text += Table(points);
  }

  const json &yk = m["ykprms"];
  text += std::string("ykprms.ini (") + (yk["read"].get<bool>() ? "read" : "not read") +
          "): " + Counted(static_cast<long long>(yk["entries"].size()), "entry", "entries") + "\n";
  if (!yk["entries"].empty()) {
    std::vector<Row> entries = {{"index", "ykAddr", "ykPar1", "ykPar2"}};
    for (const json &e : yk["entries"]) {
      // The address is in hexadecimal, in the same form as in the diff, so that the two outputs
      // can be compared by eye.
      entries.push_back(
          {Number(e["index"]), Hex(e["ykAddr"]), Number(e["ykPar1"]), Number(e["ykPar2"])});
    }
    text += Table(entries);
  }
  return text;
}

}  // namespace rtucfg
