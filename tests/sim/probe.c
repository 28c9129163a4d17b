// SPDX-License-Identifier: MIT
/* One call per entry point, written as a program would write it. Compiled once per build
 * flag set (plain, -D_FILE_OFFSET_BITS=64, -O2 -D_FORTIFY_SOURCE=2, both), so that the same
 * source reaches open, open64, __open_2, __open64_2 and so on. Each probe leaves a short text
 * of what it saw in `out` (an errno name on failure). */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <glob.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "probe.h"

// Two levels are needed because ## pastes its operands unexpanded. CAT expands PROBE_VARIANT first
// and CAT2 then pastes its value; with ## in CAT itself, the result would be the literal name
// PROBE_VARIANTprobes.
#define CAT2(a, b) a##b
#define CAT(a, b) CAT2(a, b)
#define PROBE(name) CAT(PROBE_VARIANT, name)

/* Not constant, so that fortified open takes its checking form. */
static volatile int read_only = O_RDONLY;

// Reads errno, so call it before anything else can change it. The constant -1 lets a probe report
// and return in one statement.
static int fail(char *out, size_t n) {
  snprintf(out, n, "%s", strerrorname_np(errno));
  return -1;
}

// Keeps only what a test can compare: device numbers for a character device, the size for a
// regular file, the bare type otherwise. "lnk" can come only from p_lstat, since the other callers
// follow links.
static void describe(const struct stat *st, char *out, size_t n) {
  if (S_ISCHR(st->st_mode))
    snprintf(out, n, "chr %u:%u", major(st->st_rdev), minor(st->st_rdev));
  else if (S_ISREG(st->st_mode))
    snprintf(out, n, "reg %lld", (long long)st->st_size);
  else if (S_ISDIR(st->st_mode))
    snprintf(out, n, "dir");
  else if (S_ISLNK(st->st_mode))
    snprintf(out, n, "lnk");
  else
    snprintf(out, n, "other");
}

// Makes a single read, so a longer file is cut at 64 bytes or n - 1, whichever is less. With n =
// 16 it asks for 15, which leaves room for the zero stored at out[got]. n must be at least 1.
static int read_all(int fd, char *out, size_t n) {
  char buf[64];
  /* volatile: a count the compiler cannot bound keeps fortify's checking call */
  volatile size_t want = n - 1 < sizeof buf ? n - 1 : sizeof buf;
  ssize_t got = read(fd, buf, want);
  if (got < 0) return fail(out, n);
  memcpy(out, buf, (size_t)got);
  out[got] = 0;
  return 0;
}

static int p_open(const char *path, char *out, size_t n) {
  int fd = open(path, read_only);
  if (fd < 0) return fail(out, n);
  int r = read_all(fd, out, n);
  close(fd);
  return r;
}

static int p_openat(const char *path, char *out, size_t n) {
  int fd = openat(AT_FDCWD, path, read_only);
  if (fd < 0) return fail(out, n);
  int r = read_all(fd, out, n);
  close(fd);
  return r;
}

// pread takes its offset as an argument, so this reaches a different entry point from read_all and
// leaves the file position alone.
static int p_pread(const char *path, char *out, size_t n) {
  char buf[64];
  int fd = open(path, read_only);
  if (fd < 0) return fail(out, n);
  volatile size_t want = n - 1 < sizeof buf ? n - 1 : sizeof buf;
  ssize_t got = pread(fd, buf, want, 0);
  close(fd);
  if (got < 0) return fail(out, n);
  memcpy(out, buf, (size_t)got);
  out[got] = 0;
  return 0;
}

// Gives the first line only, with its newline, where read_all may give several. An empty file
// leaves an empty text and still counts as success.
static int p_fopen(const char *path, char *out, size_t n) {
  FILE *f = fopen(path, "r");
  if (!f) return fail(out, n);
  if (!fgets(out, (int)n, f)) out[0] = 0;
  fclose(f);
  return 0;
}

static int p_freopen(const char *path, char *out, size_t n) {
  // freopen needs an open stream to replace. It closes the old one even when it fails, so the
  // failure path has nothing left to close.
  FILE *f = fopen("/dev/null", "r");
  if (!f || !(f = freopen(path, "r", f))) return fail(out, n);
  if (!fgets(out, (int)n, f)) out[0] = 0;
  fclose(f);
  return 0;
}

static int p_stat(const char *path, char *out, size_t n) {
  struct stat st;
  if (stat(path, &st) != 0) return fail(out, n);
  describe(&st, out, n);
  return 0;
}

static int p_lstat(const char *path, char *out, size_t n) {
  struct stat st;
  if (lstat(path, &st) != 0) return fail(out, n);
  describe(&st, out, n);
  return 0;
}

static int p_fstatat(const char *path, char *out, size_t n) {
  struct stat st;
  if (fstatat(AT_FDCWD, path, &st, 0) != 0) return fail(out, n);
  describe(&st, out, n);
  return 0;
}

static int p_fstat(const char *path, char *out, size_t n) {
  struct stat st;
  int fd = open(path, read_only);
  if (fd < 0) return fail(out, n);
  int r = fstat(fd, &st);
  close(fd);
  if (r != 0) return fail(out, n);
  describe(&st, out, n);
  return 0;
}

static int p_statx(const char *path, char *out, size_t n) {
  struct statx sx;
  if (statx(AT_FDCWD, path, 0, STATX_BASIC_STATS, &sx) != 0) return fail(out, n);
  // statx has its own structure with the device number already split. It is copied into a struct
  // stat so that describe gives the same text as for the other stat probes.
  struct stat st;
  memset(&st, 0, sizeof st);
  st.st_mode = sx.stx_mode;
  st.st_size = (off_t)sx.stx_size;
  st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
  describe(&st, out, n);
  return 0;
}

static int p_access(const char *path, char *out, size_t n) {
  if (access(path, F_OK) != 0) return fail(out, n);
  snprintf(out, n, "ok");
  return 0;
}

static int p_faccessat(const char *path, char *out, size_t n) {
  if (faccessat(AT_FDCWD, path, F_OK, 0) != 0) return fail(out, n);
  snprintf(out, n, "ok");
  return 0;
}

static int p_euidaccess(const char *path, char *out, size_t n) {
  if (euidaccess(path, F_OK) != 0) return fail(out, n);
  snprintf(out, n, "ok");
  return 0;
}

// qsort passes pointers to the elements, and these elements are themselves char pointers, hence
// the extra dereference.
static int by_name(const void *a, const void *b) {
  return strcmp(*(const char *const *)a, *(const char *const *)b);
}

static int p_opendir(const char *path, char *out, size_t n) {
  DIR *d = opendir(path);
  if (!d) return fail(out, n);
  char *names[64];
  int count = 0;
  struct dirent *e;
  // Names are copied because readdir may reuse its entry and closedir frees it. Dot names are
  // skipped, "." and ".." among them, and at most 64 names are kept.
  while ((e = readdir(d)) && count < 64)
    if (e->d_name[0] != '.') names[count++] = strdup(e->d_name);
  closedir(d);
  qsort(names, (size_t)count, sizeof names[0], by_name);
  out[0] = 0;
  for (int i = 0; i < count; ++i) {
    // strncat's limit leaves out the terminating zero, hence the - 1. With n = 10 and "abc" in
    // out, 6 more characters fit; a longer list is cut short.
    if (i) strncat(out, ",", n - strlen(out) - 1);
    strncat(out, names[i], n - strlen(out) - 1);
    free(names[i]);
  }
  return 0;
}

static int visible(const struct dirent *e) { return e->d_name[0] != '.'; }

static int p_scandir(const char *path, char *out, size_t n) {
  struct dirent **list;
  // scandir filters and sorts by itself. It allocates each entry and the array, so the loop frees
  // the entries and the array goes last.
  int count = scandir(path, &list, visible, alphasort);
  if (count < 0) return fail(out, n);
  out[0] = 0;
  for (int i = 0; i < count; ++i) {
    if (i) strncat(out, ",", n - strlen(out) - 1);
    strncat(out, list[i]->d_name, n - strlen(out) - 1);
    free(list[i]);
  }
  free(list);
  return 0;
}

static int p_readlink(const char *path, char *out, size_t n) {
  char buf[256];
  volatile size_t want = n - 1 < sizeof buf ? n - 1 : sizeof buf;
  ssize_t got = readlink(path, buf, want);
  if (got < 0) return fail(out, n);
  memcpy(out, buf, (size_t)got);
  out[got] = 0;
  return 0;
}

static int p_realpath(const char *path, char *out, size_t n) {
  char buf[PATH_MAX];
  if (!realpath(path, buf)) return fail(out, n);
  snprintf(out, n, "%s", buf);
  return 0;
}

static int p_poll(const char *path, char *out, size_t n) {
  struct pollfd fds[1];
  volatile nfds_t count = 1;
  int fd = open(path, read_only);
  if (fd < 0) return fail(out, n);
  fds[0].fd = fd;
  fds[0].events = POLLIN;
  // Waits at most one second. "quiet" covers both a timeout and events that do not include POLLIN.
  int r = poll(fds, count, 1000);
  close(fd);
  if (r < 0) return fail(out, n);
  snprintf(out, n, "%s", (fds[0].revents & POLLIN) ? "readable" : "quiet");
  return 0;
}

/* PATH/[!.]*, the names found joined with commas. */
static int p_glob(const char *path, char *out, size_t n) {
  char pattern[PATH_MAX];
  snprintf(pattern, sizeof pattern, "%s/[!.]*", path);
  glob_t g;
  int r = glob(pattern, 0, NULL, &g);
  // glob reports through its return value, not errno, so fail cannot be used here. The comma
  // expression writes the text and then returns -1.
  if (r != 0) return snprintf(out, n, "%s", r == GLOB_NOMATCH ? "none" : "error"), -1;
  out[0] = 0;
  for (size_t i = 0; i < g.gl_pathc; ++i) {
    if (i) strncat(out, ",", n - strlen(out) - 1);
    strncat(out, g.gl_pathv[i], n - strlen(out) - 1);
  }
  globfree(&g);
  return 0;
}

/* The entries under PATH (not PATH itself), as "name type [size]" sorted and joined. */
static char walked[64][96];
// nftw passes no caller's pointer to its callback, so visit hands its results over in these
// statics. Two walks must not run at once.
static int nwalked;

// Level 0 is PATH itself. Returning 0 keeps the walk going, even once the table is full. Every
// type but a directory or a symbolic link is written as "f", and a link has no size: a 5-byte file
// named hostname becomes "hostname f 5".
static int visit(const char *name, const struct stat *st, int type, struct FTW *f) {
  if (f->level == 0 || nwalked == 64) return 0;
  if (type == FTW_SL)
    snprintf(walked[nwalked++], sizeof walked[0], "%s sl", name + f->base);
  else
    snprintf(walked[nwalked++], sizeof walked[0], "%s %s %lld", name + f->base,
             type == FTW_D ? "d" : "f", (long long)st->st_size);
  return 0;
}

// The rows of walked are char arrays, not pointers, so each argument is already the text, unlike
// in by_name.
static int by_text(const void *a, const void *b) { return strcmp(a, b); }

static int p_nftw(const char *path, char *out, size_t n) {
  nwalked = 0;
  // 8 is the number of directories nftw may hold open at once. FTW_PHYS reports links instead of
  // following them, which is what makes FTW_SL appear.
  if (nftw(path, visit, 8, FTW_PHYS) != 0) return fail(out, n);
  qsort(walked, (size_t)nwalked, sizeof walked[0], by_text);
  out[0] = 0;
  for (int i = 0; i < nwalked; ++i) {
    if (i) strncat(out, ",", n - strlen(out) - 1);
    strncat(out, walked[i], n - strlen(out) - 1);
  }
  return 0;
}

// The one symbol with external linkage here. Its name carries the variant, so the objects built
// from this source can be linked into one program. The null entry ends the table, so new probes go
// before it.
const struct probe PROBE(probes)[] = {
    {"open", p_open},
    {"openat", p_openat},
    {"pread", p_pread},
    {"fopen", p_fopen},
    {"freopen", p_freopen},
    {"stat", p_stat},
    {"lstat", p_lstat},
    {"fstatat", p_fstatat},
    {"fstat", p_fstat},
    {"statx", p_statx},
    {"access", p_access},
    {"faccessat", p_faccessat},
    {"euidaccess", p_euidaccess},
    {"opendir", p_opendir},
    {"scandir", p_scandir},
    {"readlink", p_readlink},
    {"realpath", p_realpath},
    {"poll", p_poll},
    {"glob", p_glob},
    {"nftw", p_nftw},
    {0, 0},
};
