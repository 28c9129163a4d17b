// SPDX-License-Identifier: MIT
// The places of an equipment file's lines: the key a writer gives each line, and the fields the
// loader stores its values in, with the widths of the tables' own types.
#ifndef RTUCFG_LAYOUT_H
#define RTUCFG_LAYOUT_H

#include <array>
#include <cstddef>
#include <type_traits>

#include "rtutables.h"

namespace rtucfg {

// A destination of one value of a line.
struct Field {
  const char *name;
  int bits;  // width of the table field; 0 for text
  bool isSigned;
};

template <typename T>
constexpr Field FieldOf(const char *name) {
  if constexpr (std::is_array_v<T>) {
    return {name, 0, false};
  } else {
    return {name, static_cast<int>(sizeof(T) * 8), std::is_signed_v<T>};
  }
}

struct Place {
  const char *key;   // the key a line there carries; nullptr where keys are free
  const char *what;  // how a message names the line
  std::array<Field, 10> fields;
  std::size_t fieldCount;
};

enum class Section { Station, Serial, Device };

constexpr int kStationLines = 8;
constexpr int kSerialLines = 8;

constexpr std::array<Place, kStationLines> kStationPlaces = {{
    {"localIP", "localIP", {FieldOf<decltype(SubNdRec::localIP)>("localIP")}, 1},
    {"localmaskIP", "localmaskIP", {FieldOf<decltype(SubNdRec::localmaskIP)>("localmaskIP")}, 1},
    {"devIP", "devIP", {FieldOf<decltype(SubNdRec::devIP)>("devIP")}, 1},
    {"devmaskIP", "devmaskIP", {FieldOf<decltype(SubNdRec::devmaskIP)>("devmaskIP")}, 1},
    {"getwayIP", "getwayIP", {FieldOf<decltype(SubNdRec::getwayIP)>("getwayIP")}, 1},
    {"addr", "addr", {FieldOf<decltype(SubNdRec::addr)>("addr")}, 1},
    {"isPRMS", "isPRMS", {FieldOf<int32_t>("isPRMS")}, 1},
    {"hasGps", "hasGps", {FieldOf<int32_t>("hasGps")}, 1},
}};

// Keys com1 to com8; every serial line has the same fields.
constexpr Place kSerialPlace = {
    nullptr,
    "serial",
    {FieldOf<int32_t>("rate"), FieldOf<decltype(SioProRec::stBit)>("stBit"),
     FieldOf<decltype(SioProRec::dtBit)>("dtBit"), FieldOf<decltype(SioProRec::parBit)>("parBit"),
     FieldOf<decltype(SioProRec::interval_Time)>("interval_Time")},
    5};

enum DevicePlace {
  kPort,
  kAddr,
  kType,
  kYc,
  kYx,
  kDd,
  kProtocol,
  kFirstProtocolLine,
  kSecondProtocolLine,
  kDevicePlaces
};

constexpr std::array<Place, kDevicePlaces> kDevicePlacesOf = {{
    {"port", "port", {FieldOf<int32_t>("port")}, 1},
    {"addr", "addr", {FieldOf<decltype(IdeNdRec::addr)>("addr")}, 1},
    {"type", "type", {FieldOf<char[32]>("type")}, 1},
    {"yc",
     "yc",
     {FieldOf<decltype(IdeNdRec::ycCnt)>("ycCnt"), FieldOf<decltype(IdeNdRec::ycAux)>("ycAux")},
     2},
    {"yx",
     "yx",
     {FieldOf<decltype(IdeNdRec::yxCnt)>("yxCnt"), FieldOf<decltype(IdeNdRec::yxAux)>("yxAux")},
     2},
    {"dd",
     "dd",
     {FieldOf<decltype(IdeNdRec::ddCnt)>("ddCnt"), FieldOf<decltype(IdeNdRec::ddAux)>("ddAux")},
     2},
    {"protocol", "protocol", {FieldOf<decltype(IdeNdRec::protocol)>("protocol")}, 1},
    {nullptr,
     "first protocol line",
     {FieldOf<decltype(ProtoPara::parA1)>("parA1"), FieldOf<decltype(ProtoPara::parA2)>("parA2"),
      FieldOf<decltype(ProtoPara::parA3)>("parA3"), FieldOf<decltype(ProtoPara::parA4)>("parA4"),
      FieldOf<decltype(ProtoPara::parA5)>("parA5"), FieldOf<decltype(ProtoPara::parA6)>("parA6"),
      FieldOf<decltype(ProtoPara::parA7)>("parA7"), FieldOf<decltype(ProtoPara::parA8)>("parA8")},
     8},
    {nullptr,
     "second protocol line",
     {FieldOf<decltype(ProtoPara::parB1)>("parB1"), FieldOf<decltype(ProtoPara::parB2)>("parB2"),
      FieldOf<decltype(ProtoPara::parB3)>("parB3"), FieldOf<decltype(ProtoPara::parB4)>("parB4"),
      FieldOf<decltype(ProtoPara::parB5)>("parB5"), FieldOf<decltype(ProtoPara::parB6)>("parB6"),
      FieldOf<decltype(ProtoPara::parB7)>("parB7"), FieldOf<decltype(ProtoPara::parB8)>("parB8"),
      FieldOf<decltype(ProtoPara::parB9)>("parB9"), FieldOf<decltype(ProtoPara::parB10)>("parB10")},
     10},
}};

// The section headers as a file written in UTF-8 by mistake holds them (the loader compares
// the GBK bytes of loader_internal.h). Spelled out, so that telling them needs no converter.
constexpr char kStationHeaderUtf8[] = "[\xE7\xBD\x91\xE5\x8F\xA3\xE5\x8F\x82\xE6\x95\xB0]";
constexpr char kSerialHeaderUtf8[] = "[\xE4\xB8\xB2\xE5\x8F\xA3\xE5\x8F\x82\xE6\x95\xB0]";
constexpr char kDeviceHeaderUtf8[] = "[\xE8\xAE\xBE\xE5\xA4\x87\xE5\x8F\x82\xE6\x95\xB0]";

// The meaning of a portType code, as rtutables.h gives it.
constexpr const char *PortTypeName(int code) {
  switch (code) {
    case 1: return "RS485";
    case 2: return "RS422";
    case 3: return "TCP";
    case 4: return "UDP";
    default: return "other";
  }
}

}  // namespace rtucfg

#endif
