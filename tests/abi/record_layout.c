// SPDX-License-Identifier: MIT
/* The layout of every record type that an application or a board driver shares with us:
 * size, alignment, and each field's offset and size, one line each.
 *   record_layout             prints the table
 *   record_layout EXPECTED    compares it with the file EXPECTED (the checked-in table, the
 *                             same for every architecture); exit status 1 on any difference
 * The records of our public headers come from the generated record_fields.h, so none is left
 * out; the kernel's records, whose headers we do not parse, are listed here. */
#include <linux/can.h>
#include <linux/spi/spidev.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "kelvar-irigb.h"
#include "qzlib.h"
#include "rtutables.h"

static char table[64 * 1024];
static size_t used;

static void append(int n) {
  if (n > 0 && (size_t)n < sizeof table - used) used += (size_t)n;
}

#define RECORD(type)                                                                   \
  append(snprintf(table + used, sizeof table - used, "%s size %zu align %zu\n", #type, \
                  sizeof(type), _Alignof(type)));
#define FIELD(type, field)                                                                         \
  append(snprintf(table + used, sizeof table - used, "%s.%s offset %zu size %zu\n", #type, #field, \
                  offsetof(type, field), sizeof(((type *)0)->field)));

static void make_table(void) {
#include "record_fields.h"

  /* SocketCAN's classic frame and address, spidev's transfer record. */
  typedef struct can_frame can_frame;
  RECORD(can_frame)
  FIELD(can_frame, can_id)
  FIELD(can_frame, len)
  FIELD(can_frame, __pad)
  FIELD(can_frame, __res0)
  FIELD(can_frame, len8_dlc)
  FIELD(can_frame, data)
  typedef struct sockaddr_can sockaddr_can;
  RECORD(sockaddr_can)
  FIELD(sockaddr_can, can_family)
  FIELD(sockaddr_can, can_ifindex)
  FIELD(sockaddr_can, can_addr)
  typedef struct spi_ioc_transfer spi_ioc_transfer;
  RECORD(spi_ioc_transfer)
  FIELD(spi_ioc_transfer, tx_buf)
  FIELD(spi_ioc_transfer, rx_buf)
  FIELD(spi_ioc_transfer, len)
  FIELD(spi_ioc_transfer, speed_hz)
  FIELD(spi_ioc_transfer, delay_usecs)
  FIELD(spi_ioc_transfer, bits_per_word)
  FIELD(spi_ioc_transfer, cs_change)
  FIELD(spi_ioc_transfer, tx_nbits)
  FIELD(spi_ioc_transfer, rx_nbits)
  FIELD(spi_ioc_transfer, word_delay_usecs)
  FIELD(spi_ioc_transfer, pad)
}

/* Prints the lines where the table and `want` differ, side by side (both list the records in
 * the same order); returns the number of such lines. */
static int compare(const char *want) {
  int differences = 0;
  const char *a = want, *b = table;
  while (*a || *b) {
    size_t n = strcspn(a, "\n"), m = strcspn(b, "\n");
    if (n != m || memcmp(a, b, n) != 0) {
      printf("expected: %.*s\n    here: %.*s\n", (int)n, a, (int)m, b);
      ++differences;
    }
    a += n + (a[n] == '\n');
    b += m + (b[m] == '\n');
  }
  return differences;
}

int main(int argc, char **argv) {
  make_table();
  if (argc < 2) {
    fputs(table, stdout);
    return 0;
  }
  static char want[64 * 1024];
  FILE *f = fopen(argv[1], "r");
  size_t n = f ? fread(want, 1, sizeof want - 1, f) : 0;
  if (f) fclose(f);
  if (n == 0) {
    fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 2;
  }
  want[n] = '\0';
  return compare(want) ? 1 : 0;
}
