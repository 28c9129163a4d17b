// SPDX-License-Identifier: MIT
// Start-up call of the application: connection and port defaults, then the load.
#include "rtuinit.h"

int32_t InitSys(void) {
  for (int i = 0; i < 8; ++i) {
    ConnRec &conn = Conns[i];
    conn.appTime1 = sGetSysMsTime();
    conn.appTime2 = sGetSysMsTime();
    conn.appCnt1 = 0;
    conn.appCnt2 = 0;
    conn.appCnt3 = 0;
    conn.appCnt4 = 0;
    conn.appCode = 5;
    conn.appCnt5 = 0;
    conn.port = 2404;
    conn.fd = -1;
  }
  // The ninth entry listens on 2414; its times and counters stay the application's.
  Conns[8].appCode = 5;
  Conns[8].port = 2414;
  Conns[8].fd = -1;

  for (int i = 0; i < RTU_SIO_NUM; ++i) {
    SioProRec &port = siopro[i];
    port.appFlag0 = 0;
    port.devCnt = 0;
    port.appFlag1 = 0;
    port.appFlag2 = 0;
    siopara[i] = i;
  }
  ycnum = 0;
  yxnum = 0;
  ddnum = 0;
  for (ConnNetRec &net : Conn_net) {
    net.used = 0;
  }
  for (ListenNetRec &listen : listen_net) {
    listen.appWord = 0;
    listen.appCode = 5;
  }
  return ParseConfigFile("equipment.ini");
}
