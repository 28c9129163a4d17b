// SPDX-License-Identifier: MIT
/* The probes of probe.c, one table per build flag set. */
#ifndef PROBE_H
#define PROBE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct probe {
  const char *name;
  int (*run)(const char *path, char *out, size_t n);
};

extern const struct probe plain_probes[];
extern const struct probe lfs_probes[];
extern const struct probe fortify_probes[];
extern const struct probe lfs_fortify_probes[];

#ifdef __cplusplus
}
#endif

#endif
