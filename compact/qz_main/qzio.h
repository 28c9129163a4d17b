// SPDX-License-Identifier: MIT
// The requests of the "/dev/qzio" driver: read-and-write, type 0x55, an int-sized argument.
#pragma once

#include <linux/ioctl.h>

namespace qzio {

constexpr const char *kDevicePath = "/dev/qzio";

constexpr unsigned int QZIO_GET_DO = 0xC0045502u;      // int *: receives the output word
constexpr unsigned int QZIO_SET_DO = 0xC0045503u;      // int *: the new output word
constexpr unsigned int QZIO_GET_DI = 0xC0045504u;      // int *: receives the input word
constexpr unsigned int QZIO_GET_RUN = 0xC0045505u;     // int *: receives the run state
constexpr unsigned int QZIO_SET_RUN = 0xC0045506u;     // int *: the run state
constexpr unsigned int QZIO_WDT_ENABLE = 0xC0045507u;  // null
constexpr unsigned int QZIO_WDT_FEED = 0xC0045509u;    // null

static_assert(QZIO_GET_DO == _IOWR(0x55, 2, int) && QZIO_SET_DO == _IOWR(0x55, 3, int) &&
              QZIO_GET_DI == _IOWR(0x55, 4, int) && QZIO_GET_RUN == _IOWR(0x55, 5, int) &&
              QZIO_SET_RUN == _IOWR(0x55, 6, int) && QZIO_WDT_ENABLE == _IOWR(0x55, 7, int) &&
              QZIO_WDT_FEED == _IOWR(0x55, 9, int));

}  // namespace qzio
