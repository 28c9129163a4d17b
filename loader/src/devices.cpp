// SPDX-License-Identifier: MIT
// equipment.ini device blocks and the protocol handler.
#include <cstring>

#include "loader_internal.h"
#include "rtuinit.h"

namespace rtuinit {
namespace {

// The device reader matches "UDP"; StringToPortType keeps its historical "UCP".
constexpr PortTypeName kDevicePortTypes[4] = {{"TCP", 3}, {"UDP", 4}, {"RS485", 1}, {"RS422", 2}};

constexpr uint8_t kNetworkProtocol = 4;

bool CarriesProtocolLines(uint8_t protocol) {
  switch (protocol) {
    case 1:
    case 4:
    case 6:
    case 7:
    case 10:
    case 12:
    case 13:
    case 14:
    case 28: return true;
    default: return false;
  }
}

// A yc, yx or dd line: the point count and its second value. Returns the stored count.
uint16_t ReadCount(FILE *fp, uint16_t &count, uint16_t &aux) {
  int values[2] = {count, aux};
  GetParameter(fp, "%d %d", &values[0], &values[1]);
  StoreLow(count, values[0]);
  StoreLow(aux, values[1]);
  return count;
}

// Totals wrap like the 32-bit counters they are, however many loads add to them.
void AddTo(int32_t &total, uint16_t count) {
  total = static_cast<int32_t>(static_cast<uint32_t>(total) + count);
}

// Block lines 2 to 8 of device n; conn is the next free Conn_net entry of this load.
bool ReadDeviceBlock(FILE *fp, int n, int &conn) {
  // A port outside 1 to 9 (or none) fails the load: skipping the device would let a checker
  // pass a file that silently loses it.
  int port = 0;
  GetParameter(fp, "%d", &port);
  if (port < 1 || port > RTU_SIO_NUM) {
    std::printf("The port number of device %d is not between 1 and %d.\n", n + 1, RTU_SIO_NUM);
    return false;
  }
  const int p = port - 1;
  IdeNdRec &dev = ideNd[n];
  SioProRec &sio = siopro[p];
  StoreLow(dev.portIdx, p);
  dev.chanIdx = sio.devCnt;

  ReadInt(fp, dev.addr);
  if (sio.devCnt < RTU_DEV_MAX) {
    sio.devList[sio.devCnt] = dev.addr;
    ++sio.devCnt;
  }

  char type[32] = "";
  GetParameter(fp, "%31s", type);
  if (type[0] != '\0') {
    sio.portType = LookUpPortType(kDevicePortTypes, type);
  }

  AddTo(ycnum, ReadCount(fp, dev.ycCnt, dev.ycAux));
  AddTo(yxnum, ReadCount(fp, dev.yxCnt, dev.yxAux));
  AddTo(ddnum, ReadCount(fp, dev.ddCnt, dev.ddAux));
  ReadInt(fp, dev.protocol);

  dev.appMark = 0x55;
  dev.appFlag1 = 1;
  dev.appFlag2 = 0;
  dev.appFlag3 = 0;
  StoreLow(dev.ndId, n + 2);
  dev.appWord1 = 0;
  dev.appWord2 = 0;

  if (CarriesProtocolLines(dev.protocol)) {
    handle_PROTOCOL_TVRNMODBUS(ideNd, fp, n, conn, p);
    // Each network device gets its own entry; one shared entry would keep only the last.
    if (dev.protocol == kNetworkProtocol) {
      ++conn;
    }
  }
  return true;
}

}  // namespace

int ReadDevices(FILE *fp) {
  int n = 0;
  int conn = 0;
  for (;;) {
    const int c = std::getc(fp);
    if (c == EOF) {
      break;
    }
    if (c == '\r' || c == '\n') {
      continue;
    }
    if (c == '#') {
      char comment[255];
      if (std::fgets(comment, sizeof comment, fp) == nullptr) {
        break;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      // A line of spaces or tabs is blank; otherwise its word is read from where it
      // starts. Reading on across the line end would take a comment line as a word.
      int next;
      do {
        next = std::getc(fp);
      } while (next == ' ' || next == '\t');
      if (next == EOF) {
        break;
      }
      if (next == '\r' || next == '\n') {
        continue;
      }
      std::ungetc(next, fp);
    } else {
      std::ungetc(c, fp);
    }
    Word word;
    ReadWord(fp, word);
    if (word[0] == '\0') {
      break;  // only white space up to the end of the file
    }
    if (std::strcmp(word, kDeviceHeader) != 0) {
      std::puts("have not found device parameters.");
      break;
    }
    if (n == RTU_DEV_MAX) {
      std::puts("The number of devices exceeds the maximum number of devices.");
      return -1;
    }
    if (!ReadDeviceBlock(fp, n, conn)) {
      return -1;
    }
    ++n;
  }
  return n;
}

}  // namespace rtuinit

int32_t handle_PROTOCOL_TVRNMODBUS(IdeNdRec *table, FILE *fp, int32_t d, int32_t c, int32_t p) {
  if (table == nullptr || fp == nullptr || d < 0 || d >= RTU_DEV_MAX || c < 0 || c >= RTU_DEV_MAX ||
      p < 0 || p >= RTU_SIO_NUM) {
    return -1;
  }
  IdeNdRec &dev = table[d];
  ProtoPara &para = dev.protoPara;
  dev.protoRt1 = 0;
  dev.protoRt2 = 0;
  para = ProtoPara{};
  para.parB8 = 1;
  para.parB9 = 0;

  int a[8] = {};
  GetParameter(fp, "%d %d %d %d %d %d %d %d", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6],
               &a[7]);
  rtuinit::StoreLow(para.parA1, a[0]);
  rtuinit::StoreLow(para.parA2, a[1]);
  rtuinit::StoreLow(para.parA3, a[2]);
  rtuinit::StoreLow(para.parA4, a[3]);
  rtuinit::StoreLow(para.parA5, a[4]);
  rtuinit::StoreLow(para.parA6, a[5]);
  rtuinit::StoreLow(para.parA7, a[6]);
  para.parA8 = a[7];

  if (dev.protocol == rtuinit::kNetworkProtocol) {
    rtuinit::StoreLow(dev.chanIdx, c);
    ConnNetRec &net = Conn_net[c];
    net.used = 1;
    net.bindTime = sGetSysMsTime();
    net.portType = siopro[p].portType;
    net.devIdx = d;
    return 0;
  }
  if (dev.protocol != 12 && dev.protocol != 13) {
    return 0;
  }

  para.parB6 = 1;
  para.parB7 = 0;
  GetParameter(fp, "%d %d %d %d %d %d %d %d %d %d", &para.parB1, &para.parB2, &para.parB3,
               &para.parB4, &para.parB5, &para.parB6, &para.parB7, &para.parB8, &para.parB9,
               &para.parB10);
  // The third line is bare numbers read straight from the stream; whatever follows them is
  // left for the device loop.
  if (dev.protocol == 12) {
    para.parC1 = 0;
    std::fscanf(fp, "%d %d %d %d", &para.parC1, &para.parC2, &para.parC3, &para.parC4);
    para.parTime = sGetSysMsTime();
    return 0;
  }
  std::fscanf(fp, "%d %d %d", &para.parB8, &para.parB9, &para.parD3);
  return 0;
}
