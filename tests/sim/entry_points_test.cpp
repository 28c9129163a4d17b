// SPDX-License-Identifier: MIT
// Every wrapped entry point reaches the board, for each build flag set a program may use:
// in this process (the interposer linked in) and in a child (the interposer preloaded).
#include <sys/stat.h>

#include "board_fixture.hpp"
#include "probe.h"
#include "target_program.hpp"

extern "C" {
// Declared here with C linkage so that the calls bind to the plain symbol names, which newer glibc
// headers no longer offer.
int __xstat(int ver, const char *path, struct stat *st);
int __lxstat(int ver, const char *path, struct stat *st);
int __fxstatat(int ver, int dirfd, const char *path, struct stat *st, int flags);
}

namespace boardsim::testing {
namespace {

struct Row {
  const char *probe;
  const char *path;
  const char *expected;
  bool opens;  // the board's log shows an open of the path
};

const char *const value = "/sys/class/gpio/gpio203/value";

// Both tests compare the whole text, so directory listings are written in sorted order. The
// readlink row gives the link's relative target; resolved from /sys/class/gpio, its two ".." steps
// lead to /sys, which gives the absolute path in the realpath row.
const Row rows[] = {
    {"open", value, "0\n", true},
    {"openat", value, "0\n", true},
    {"pread", value, "0\n", true},
    {"fopen", value, "0\n", true},
    {"freopen", value, "0\n", true},
    {"stat", value, "reg 4096", false},
    {"stat", "/dev/watchdog", "chr 10:130", false},
    {"lstat", "/sys/class/gpio/gpio203", "lnk", false},
    {"fstatat", "/dev/watchdog0", "chr 10:130", false},
    {"fstat", value, "reg 4096", true},
    {"statx", "/dev/watchdog", "chr 10:130", false},
    {"access", "/sys/class/gpio/export", "ok", false},
    {"faccessat", "/sys/class/gpio/export", "ok", false},
    {"euidaccess", "/sys/class/gpio/export", "ok", false},
    {"opendir", "/sys/class/gpio", "export,gpio203,unexport", false},
    {"scandir", "/sys/class/gpio", "export,gpio203,unexport", false},
    {"readlink", "/sys/class/gpio/gpio203", "../../devices/platform/gpio-board/gpio/gpio203",
     false},
    {"realpath", value, "/sys/devices/platform/gpio-board/gpio/gpio203/value", false},
    {"poll", value, "readable", true},
    {"glob", "/sys/class/gpio",
     "/sys/class/gpio/export,/sys/class/gpio/gpio203,/sys/class/gpio/unexport", false},
    {"nftw", "/sys/class/gpio", "export f 4096,gpio203 sl,unexport f 4096", false},
};

// The name is also the suffix of the child's binary: "lfs" runs probe-lfs, while the table holds
// the probes linked into this process.
struct Variant {
  const char *name;
  const probe *probes;
};

const Variant variants[] = {
    {"plain", plain_probes},
    {"lfs", lfs_probes},
    {"fortify", fortify_probes},
    {"lfs_fortify", lfs_fortify_probes},
};

// The table ends at an entry whose name is null. An unknown name gives nullptr, which the caller
// must check before running the probe.
const probe *find(const probe *table, const char *name) {
  for (const probe *p = table; p->name; ++p)
    if (std::string(p->name) == name) return p;
  return nullptr;
}

// Builds a command line such as "probe-lfs stat /dev/watchdog" and returns what it prints. The
// path is not quoted, so a row's path must hold no spaces or shell characters.
std::string child(const Variant &v, const Row &r) {
  return command_output(rtu_testing::target_command(std::string(PROBE_DIR) + "/probe-" + v.name) +
                        " " + r.probe + " " + r.path);
}

using EntryPoints = ExportedLine;

TEST_F(EntryPoints, EveryEntryPointReachesTheBoardInThisProcess) {
  for (const Variant &v : variants)
    for (const Row &r : rows) {
      SCOPED_TRACE(std::string(v.name) + " " + r.probe + " " + r.path);
      const probe *p = find(v.probes, r.probe);
      ASSERT_NE(p, nullptr);
      // Many rows open the same path; without clearing, the open logged for an earlier row would
      // satisfy the check for this one.
      board.clear_events();
      char out[512];
      p->run(r.path, out, sizeof out);
      EXPECT_STREQ(out, r.expected);
      // Rows with opens false claim nothing about the log; they do not assert that no open took
      // place.
      if (r.opens) {
        EXPECT_TRUE(board.saw({opened(r.path)}));
      }
    }
}

TEST_F(EntryPoints, EveryEntryPointReachesTheBoardInAPreloadedChild) {
  for (const Variant &v : variants)
    for (const Row &r : rows) {
      SCOPED_TRACE(std::string(v.name) + " " + r.probe + " " + r.path);
      board.clear_events();
      // The child's answer comes back as its output, but its opens are looked up in the log of
      // this process's board, which shows that the child reached this very board.
      EXPECT_EQ(child(v, r), r.expected);
      if (r.opens) {
        EXPECT_TRUE(board.saw({opened(r.path)}));
      }
    }
}

// Binaries built against glibc before 2.33 stat through these.
TEST_F(EntryPoints, LegacyStatNamesReachTheBoard) {
  struct stat st;
  ASSERT_EQ(__xstat(1, "/dev/watchdog", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // The lstat form must report the link itself, where a call that follows links would report the
  // directory behind it.
  ASSERT_EQ(__lxstat(1, "/sys/class/gpio/gpio203", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The path is absolute, so the directory argument plays no part.
  ASSERT_EQ(__fxstatat(1, AT_FDCWD, value, &st, 0), 0);
  EXPECT_EQ(st.st_size, 4096);
}

}  // namespace
}  // namespace boardsim::testing
