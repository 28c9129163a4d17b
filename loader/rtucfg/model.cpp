// SPDX-License-Identifier: MIT
#include "model.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "display.h"

namespace rtucfg {
namespace {

using json = nlohmann::ordered_json;

// The double whose shortest decimal is the float's: 0.1f shows as 0.1, not 0.100000001490116.
// (std::to_chars would do, but pulls the C library's rounding-mode calls from libm.)
double Shortest(float value) {
  char text[32];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) {
      break;
    }
  }
  return std::strtod(text, nullptr);
}

std::string Text(const char *field, std::size_t size) {
  std::size_t n = 0;
  while (n < size && field[n] != '\0') {
    ++n;
  }
  return std::string(field, n);
}

json Station() {
  return {
      {"addr", subNd.addr},
      {"localIP", Text(subNd.localIP, sizeof subNd.localIP)},
      {"localmaskIP", Text(subNd.localmaskIP, sizeof subNd.localmaskIP)},
      {"devIP", Text(subNd.devIP, sizeof subNd.devIP)},
      {"devmaskIP", Text(subNd.devmaskIP, sizeof subNd.devmaskIP)},
      {"getwayIP", Text(subNd.getwayIP, sizeof subNd.getwayIP)},
      {"isPRMS", isPRMS},
      {"hasGps", hasGps},
      {"YC_OFFSET_101", YC_OFFSET_101},
      {"DD_OFFSET_101", DD_OFFSET_101},
  };
}

json Ports(const EquipmentReading &eq) {
  json ports = json::array();
  for (int i = 0; i < RTU_SIO_NUM; ++i) {
    const SioProRec &s = siopro[i];
    json port = {{"port", i + 1}};
    // The rate the file gave, which bault stands for; a line without one gave the loader 0.
    if (const ParamLine *line = eq.Param(Section::Serial, i); line != nullptr) {
      port["rate"] = line->scan.result >= 1 ? line->scan.values[0].number : 0;
    }
    port["bault"] = s.bault;
    port["stBit"] = s.stBit;
    port["dtBit"] = s.dtBit;
    port["parBit"] = s.parBit;
    port["interval_Time"] = s.interval_Time;
    port["portType"] = s.portType;
    port["devCnt"] = s.devCnt;
    port["devList"] = json::array();
    for (int k = 0; k < s.devCnt && k < RTU_DEV_MAX; ++k) {
      port["devList"].push_back(s.devList[k]);
    }
    ports.push_back(port);
  }
  return ports;
}

json ProtocolParameters(const ProtoPara &p) {
  return {
      {"parA1", p.parA1}, {"parA2", p.parA2},   {"parA3", p.parA3}, {"parA4", p.parA4},
      {"parA5", p.parA5}, {"parA6", p.parA6},   {"parA7", p.parA7}, {"parA8", p.parA8},
      {"parB1", p.parB1}, {"parB2", p.parB2},   {"parB3", p.parB3}, {"parB4", p.parB4},
      {"parB5", p.parB5}, {"parB6", p.parB6},   {"parB7", p.parB7}, {"parB8", p.parB8},
      {"parB9", p.parB9}, {"parB10", p.parB10}, {"parC1", p.parC1}, {"parC2", p.parC2},
      {"parC3", p.parC3}, {"parC4", p.parC4},   {"parD3", p.parD3},
  };
}

json Devices(const EquipmentReading &eq) {
  json devices = json::array();
  for (int i = 0; i < sysNdNum; ++i) {
    const IdeNdRec &d = ideNd[i];
    json device = {
        {"index", i},           {"port", d.portIdx + 1},
        {"addr", d.addr},       {"protocol", d.protocol},
        {"portIdx", d.portIdx}, {"chanIdx", d.chanIdx},
        {"ndId", d.ndId},       {"ycCnt", d.ycCnt},
        {"ycAux", d.ycAux},     {"yxCnt", d.yxCnt},
        {"yxAux", d.yxAux},     {"ddCnt", d.ddCnt},
        {"ddAux", d.ddAux},     {"protoPara", ProtocolParameters(d.protoPara)},
    };
    if (static_cast<std::size_t>(i) < eq.devices.size()) {
      device["line"] = eq.devices[static_cast<std::size_t>(i)].header.line;
    }
    devices.push_back(device);
  }
  return devices;
}

json Connections() {
  json connections = json::array();
  for (int i = 0; i < RTU_DEV_MAX; ++i) {
    const ConnNetRec &c = Conn_net[i];
    if (c.used == 1) {
      connections.push_back({{"index", i}, {"devIdx", c.devIdx}, {"portType", c.portType}});
    }
  }
  return connections;
}

json Ycdlt(const SideTableReading &side) {
  // The points the file's rows set, from the loader's own reading of each row.
  std::set<long long> points;
  for (const YcdltLine &line : side.lines) {
    if (line.scan && !line.version && !line.continued && line.scan->result >= 2) {
      const long long i = line.scan->values[0].number;
      if (i >= 0 && i < ycnum) {
        points.insert(i);
      }
    }
  }
  json rows = json::array();
  for (long long i : points) {
    const YcVal &yc = yc_val[i];
    rows.push_back({
        {"index", i},
        {"threshold", Shortest(yc_dlt[i])},
        {"coef", Shortest(yc.coef)},
        {"ycPar1", yc.ycPar1},
        {"ycPar2", yc.ycPar2},
        {"par2Set", yc.par2Set},
        {"ycPar3", yc.ycPar3},
    });
  }
  return {{"read", side.opened}, {"ycdltVer", ycdltVer}, {"points", rows}};
}

json Ykprms(const SideTableReading &side) {
  json entries = json::array();
  if (side.opened && ykinf_PRMS != nullptr) {
    for (int i = 0; i < yknum; ++i) {
      const YkInfPrms &e = ykinf_PRMS[i];
      entries.push_back(
          {{"index", i}, {"ykAddr", e.ykAddr}, {"ykPar1", e.ykPar1}, {"ykPar2", e.ykPar2}});
    }
  }
  return {{"read", side.opened}, {"entries", entries}};
}

void ConvertStrings(json &value, Charset charset) {
  if (value.is_string()) {
    value = Display::Utf8(value.get<std::string>(), charset);
  } else if (value.is_structured()) {
    for (json &item : value) {
      ConvertStrings(item, charset);
    }
  }
}

}  // namespace

json TablesModel(const LoadedUnit &unit) {
  const Reading &r = unit.reading;
  return {
      {"equipment", unit.name},
      {"station", Station()},
      {"ports", Ports(r.equipment)},
      {"devices", Devices(r.equipment)},
      {"connections", Connections()},
      {"totals",
       {{"sysNdNum", sysNdNum},
        {"ycnum", ycnum},
        {"yxnum", yxnum},
        {"ddnum", ddnum},
        {"yknum", yknum}}},
      {"ycdlt", Ycdlt(r.ycdlt)},
      {"ykprms", Ykprms(r.ykprms)},
  };
}

std::string JsonText(const nlohmann::ordered_json &model, Charset charset) {
  json converted = model;
  ConvertStrings(converted, charset);
  // The name of the file is the user's, not the file's text.
  converted["equipment"] = Display::Utf8(model.value("equipment", ""), Charset::Utf8);
  return converted.dump(2) + "\n";
}

}  // namespace rtucfg
