// SPDX-License-Identifier: MIT
// equipment.ini: the station and serial sections, and the course of a whole load.
#include <cstring>
#include <termios.h>

#include "loader_internal.h"
#include "rtuinit.h"

namespace rtuinit {

uint8_t LookUpPortType(const PortTypeName (&names)[4], const char *word) {
  if (word == nullptr) {
    return 0;
  }
  for (const PortTypeName &name : names) {
    if (std::strcmp(word, name.word) == 0) {
      return name.code;
    }
  }
  return 0;
}

namespace {

bool ReadHeader(FILE *fp, const char *header) {
  Word word;
  ReadWord(fp, word);
  return std::strcmp(word, header) == 0;
}

bool ReadStation(FILE *fp) {
  if (!ReadHeader(fp, kStationHeader)) {
    return false;
  }
  GetParameter(fp, "%17s", subNd.localIP);
  GetParameter(fp, "%17s", subNd.localmaskIP);
  GetParameter(fp, "%17s", subNd.devIP);
  GetParameter(fp, "%17s", subNd.devmaskIP);
  GetParameter(fp, "%17s", subNd.getwayIP);
  ReadInt(fp, subNd.addr);
  ReadInt(fp, isPRMS);
  ReadInt(fp, hasGps);

  std::printf("subNd.localIP: %s\n", subNd.localIP);
  std::printf("subNd.localmaskIP: %s\n", subNd.localmaskIP);
  std::printf("subNd.devIP: %s\n", subNd.devIP);
  std::printf("subNd.devmaskIP: %s\n", subNd.devmaskIP);
  std::printf("subNd.getwayIP: %s\n", subNd.getwayIP);
  std::printf("subNd.addr: %d\n", subNd.addr);
  std::printf("isPRMS: %d\n", isPRMS);
  std::printf("hasGps: %d\n", hasGps);
  return true;
}

bool ReadSerialPorts(FILE *fp) {
  if (!ReadHeader(fp, kSerialHeader)) {
    return false;
  }
  for (int i = 0; i < 8; ++i) {
    SioProRec &port = siopro[i];
    // A line without a rate passes 0, which GetBaudRate reports and maps to B1200: never
    // B0, which would hang the line up.
    // The interval is unsigned 32-bit: "%u" reads 4000000000 as such where long has 32
    // bits too, while "%d" would stop at INT_MAX there.
    int rate = 0;
    unsigned interval = port.interval_Time;
    GetParameter(fp, "%d %d %d %d %u", &rate, &port.stBit, &port.dtBit, &port.parBit, &interval);
    port.interval_Time = interval;
    port.bault = GetBaudRate(rate);
    port.lastTime = sGetSysMsTime() - port.interval_Time;

    std::printf("siopro[%d].bault: %d\n", i, static_cast<int>(port.bault));
    std::printf("siopro[%d].stBit: %d\n", i, port.stBit);
    std::printf("siopro[%d].dtBit: %d\n", i, port.dtBit);
    std::printf("siopro[%d].parBit: %d\n", i, port.parBit);
    std::printf("siopro[%d].interval_Time: %d\n", i, static_cast<int>(port.interval_Time));
  }
  return true;
}

// Head part and device blocks: the number of devices, or -1 when the load fails.
int ReadEquipment(FILE *fp) {
  if (!ReadStation(fp) || !ReadSerialPorts(fp)) {
    return -1;
  }
  return ReadDevices(fp);
}

}  // namespace
}  // namespace rtuinit

int32_t ParseConfigFile(const char *path) {
  if (path == nullptr) {
    return 1;
  }
  FILE *fp = std::fopen(path, "r");
  if (fp == nullptr) {
    return 1;
  }
  const int devices = rtuinit::ReadEquipment(fp);
  std::fclose(fp);
  if (devices < 0) {
    return 1;
  }

  rtuinit::PendingArrays pending;
  if (!rtuinit::AllocatePointArrays(pending)) {
    return 1;
  }
  sysNdNum = static_cast<uint8_t>(devices);
  rtuinit::InstallPointArrays(pending);
  return 0;
}

uint32_t GetBaudRate(int32_t rate) {
  switch (rate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default:
      std::printf("BaudRate %d is not been suppored, default use 1200.\n", rate);
      return B1200;
  }
}

int32_t StringToPortType(const char *word) {
  // "UCP", not "UDP": callers of this function have always relied on it.
  static constexpr rtuinit::PortTypeName kNames[4] = {
      {"TCP", 3}, {"UCP", 4}, {"RS485", 1}, {"RS422", 2}};
  return rtuinit::LookUpPortType(kNames, word);
}
