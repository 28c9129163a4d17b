// SPDX-License-Identifier: MIT
/* A C99 application of the rtuinit object: the headers compile as C, the tables link by name. */
#include <stdio.h>
#include <string.h>

#include "rtuinit.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    return 2;
  }
  if (ParseConfigFile(argv[1]) != 0) {
    return 1;
  }
  /* The example file: eight ports, devices on serial and network ports, PRMS mode. */
  if (isPRMS != 1 || YC_OFFSET_101 != 0x4002 || DD_OFFSET_101 != 0x6401 || sysNdNum == 0 ||
      yc_val == NULL || ykinf_PRMS == NULL || yknum <= 0) {
    return 1;
  }
  if (strcmp(subNd.localIP, "192.168.1.100") != 0 || siopro[0].bault != GetBaudRate(9600)) {
    return 1;
  }
  if (Conn_net[0].used != 1 || ideNd[Conn_net[0].devIdx].protocol != 4) {
    return 1;
  }
  printf("%d devices, %d yc, %d yx, %d dd, %d yk\n", sysNdNum, ycnum, yxnum, ddnum, yknum);
  return 0;
}
