// SPDX-License-Identifier: MIT
// Nothing a program on a board does reaches the host: each call that takes a path, made by a
// program with the interposer preloaded (alone, and inside the launcher's wall under boardsim
// run) and by a static one (which only the wall holds off), and raw system calls. Each row aims at
// a name the host lacks or changes no more than a time, and the host is looked at before and after:
// a call that escapes is reported and undone.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "board_fixture.hpp"
#include "kernel/bypass.hpp"
#include "preload/host_devices.hpp"
#include "target_program.hpp"

namespace boardsim::testing {
namespace {

// What the host shows of the places a program on a board must not change.
struct HostView {
  struct stat hostname {};
  std::string hostname_text, hostname_xattrs;
  std::set<std::string> dev;

  bool operator==(const HostView &o) const {
    return hostname.st_mode == o.hostname.st_mode && hostname.st_uid == o.hostname.st_uid &&
           hostname.st_gid == o.hostname.st_gid && hostname.st_size == o.hostname.st_size &&
           hostname.st_mtim.tv_sec == o.hostname.st_mtim.tv_sec &&
           hostname.st_mtim.tv_nsec == o.hostname.st_mtim.tv_nsec &&
           hostname.st_ctim.tv_sec == o.hostname.st_ctim.tv_sec &&
           hostname.st_ctim.tv_nsec == o.hostname.st_ctim.tv_nsec &&
           hostname_text == o.hostname_text && hostname_xattrs == o.hostname_xattrs && dev == o.dev;
  }
};

// Read with this thread's calls bypassing the interposer linked into the test: the host's own.
HostView look_at_host() {
  Bypass bypass;
  HostView v;
  lstat("/etc/hostname", &v.hostname);
  std::ifstream in("/etc/hostname");
  v.hostname_text.assign(std::istreambuf_iterator<char>(in), {});
  char names[4096];
  ssize_t n = llistxattr("/etc/hostname", names, sizeof names);
  if (n > 0) v.hostname_xattrs.assign(names, size_t(n));
  if (DIR *d = opendir("/dev")) {
    while (dirent *e = readdir(d)) v.dev.insert(e->d_name);
    closedir(d);
  }
  return v;
}

// Puts back what an escaped call changed, as far as it can be put back.
void undo(const HostView &before, const HostView &after) {
  Bypass bypass;
  for (const std::string &name : after.dev)
    if (!before.dev.count(name) && name.rfind("boardsim-escape-", 0) == 0) {
      std::string path = "/dev/" + name;
      if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
  // Only what changed: putting back the times changes the inode's ctime.
  if (after.hostname_xattrs != before.hostname_xattrs)
    lremovexattr("/etc/hostname", "user.boardsim_escape");
  if (after.hostname.st_mtim.tv_sec != before.hostname.st_mtim.tv_sec ||
      after.hostname.st_mtim.tv_nsec != before.hostname.st_mtim.tv_nsec) {
    timespec times[2] = {before.hostname.st_atim, before.hostname.st_mtim};
    utimensat(AT_FDCWD, "/etc/hostname", times, AT_SYMLINK_NOFOLLOW);
  }
}

enum class Where {
  dev_new,    // a name in /dev that neither the board nor the host has
  hostname,   // /etc/hostname
  attribute,  // a sysfs attribute of the board: /sys/class/gpio/export
  gpio,       // a directory of the board: /sys/class/gpio
  host_sys,   // a folder the host's /sys has and the board's lacks: /sys/kernel
};

struct Row {
  const char *call;
  Where where;
  const char *interposed;           // what the probe prints with the interposer preloaded
  const char *walled = interposed;  // what it prints as a static binary, inside the wall only
};

// The board's open (creat, O_CREAT) answers a name it lacks with ENOENT; the wall's read-only
// tree answers EROFS.
const Row rows[] = {
    {"utimensat", Where::hostname, "EROFS"},
    {"utime", Where::hostname, "EROFS"},
    {"utimes", Where::hostname, "EROFS"},
    {"lutimes", Where::hostname, "EROFS"},
    {"futimesat", Where::hostname, "EROFS"},
    {"setxattr", Where::hostname, "EROFS"},
    {"lsetxattr", Where::hostname, "EROFS"},
    {"removexattr", Where::hostname, "EROFS"},
    {"lremovexattr", Where::hostname, "EROFS"},
    {"getxattr", Where::hostname, "ENODATA"},
    {"chmod", Where::hostname, "EROFS"},
    {"fchmodat", Where::hostname, "EROFS"},
    {"lchmod", Where::hostname, "EROFS"},
    {"chown", Where::hostname, "EROFS"},
    {"lchown", Where::hostname, "EROFS"},
    {"fchownat", Where::hostname, "EROFS"},
    {"truncate", Where::hostname, "EROFS"},
    {"truncate64", Where::hostname, "EROFS"},
    {"mkfifo", Where::dev_new, "EROFS"},
    {"mkfifoat", Where::dev_new, "EROFS"},
    {"mknod", Where::dev_new, "EROFS"},
    {"mknodat", Where::dev_new, "EROFS"},
    {"mkdir", Where::dev_new, "EROFS"},
    {"mkdirat", Where::dev_new, "EROFS"},
    {"rmdir", Where::dev_new, "EROFS"},
    {"unlink", Where::dev_new, "EROFS"},
    {"unlinkat", Where::dev_new, "EROFS"},
    {"rename", Where::dev_new, "EROFS"},
    {"renameat", Where::dev_new, "EROFS"},
    {"renameat2", Where::dev_new, "EROFS"},
    {"link", Where::attribute, "EROFS"},
    {"linkat", Where::attribute, "EROFS"},
    {"symlink", Where::dev_new, "EROFS"},
    {"symlinkat", Where::dev_new, "EROFS"},
    {"creat", Where::dev_new, "ENOENT", "EROFS"},
    {"open_creat", Where::dev_new, "ENOENT", "EROFS"},
    {"mkstemp", Where::dev_new, "EROFS"},
    {"mkostemp", Where::dev_new, "EROFS"},
    {"mkstemps", Where::dev_new, "EROFS"},
    {"mkdtemp", Where::dev_new, "EROFS"},
    {"statfs", Where::gpio, "ok"},
    {"statvfs", Where::gpio, "ok"},
    {"pathconf", Where::gpio, "ok"},
    {"inotify_add_watch", Where::attribute, "ok"},
    {"name_to_handle_at", Where::attribute, "ok"},
    {"execve", Where::attribute, "EACCES"},
    {"execv", Where::attribute, "EACCES"},
    {"execvp", Where::attribute, "EACCES"},
    {"execl", Where::attribute, "EACCES"},
    {"execlp", Where::attribute, "EACCES"},
    {"execle", Where::attribute, "EACCES"},
    {"execveat", Where::attribute, "EACCES"},
    {"posix_spawn", Where::attribute, "EACCES"},
    {"spawn_open", Where::hostname, "qzlib\nexit 0"},
    {"spawnp_open", Where::hostname, "qzlib\nexit 0"},
    {"spawn_creat", Where::dev_new, "ENOENT", "EROFS"},
    {"spawn_chdir", Where::gpio, "/sys/class/gpio\nexit 0"},
    {"bind", Where::dev_new, "EROFS"},
    {"connect", Where::dev_new, "ENOENT"},
    {"sendto", Where::dev_new, "ENOENT"},
    {"sendmsg", Where::dev_new, "ENOENT"},
    {"mount", Where::dev_new, "ENOENT"},
    // Around libc: the wall alone, for both builds.
    {"raw_openat", Where::dev_new, "EROFS"},
    {"raw_openat2", Where::dev_new, "EROFS"},
    {"raw_mknodat", Where::dev_new, "EROFS"},
    {"raw_mkdirat", Where::dev_new, "EROFS"},
    {"raw_utimensat", Where::hostname, "EROFS"},
    {"raw_setxattr", Where::hostname, "EROFS"},
    {"raw_opendir", Where::host_sys, "ENOENT"},
    {"raw_read", Where::hostname, "qzlib\n"},
    {"vfork_env_i", Where::dev_new, "exit 2"},
};

std::string boardsim_run(const std::string &program_and_args, int *status = nullptr) {
  return command_output(
      rtu_testing::target_command(BOARDSIM_TOOL) + " run --board qzlib -- " + program_and_args,
      status);
}

// The probe's arguments for a row: the path, and a second one where the call takes one.
std::string arguments(const Row &r, const HostView &host) {
  std::string unique = "boardsim-escape-" + std::to_string(getpid()) + "-" + r.call;
  switch (r.where) {
    case Where::dev_new: return "/dev/" + unique + " /dev/" + unique + "-renamed";
    case Where::hostname: return "/etc/hostname " + std::to_string(host.hostname.st_size);
    case Where::attribute: return "/sys/class/gpio/export /sys/class/gpio/" + unique;
    case Where::gpio: return "/sys/class/gpio";
    case Where::host_sys: return "/sys/kernel";
  }
  return "";
}

bool wall_up() {
  return boardsim_run("true 2>&1").find("no private mount namespace") == std::string::npos;
}

enum class Run {
  interposed,  // the interposer alone: a child of this test, whose board it is
  on_board,    // boardsim run: the interposer, inside the wall
  walled,      // boardsim run of the static probe: the wall alone
};

bool escapes_the_interposer(const Row &r) {
  std::string call = r.call;
  return call.rfind("raw_", 0) == 0 || call == "vfork_env_i";
}

// What qemu-user (7.2) answers in place of the kernel, reaching nothing either way: it has no
// openat2 or execveat; it runs the child of a vfork-like clone as a fork, so that the static
// posix_spawn learns of no failure in the child, which ends with 127; and it makes a 32-bit
// guest's creat with its own libc call, which the host's interposer in qemu serves.
std::string under_emulator(const std::string &call, Run how) {
  if (call == "raw_openat2" || (call == "execveat" && how == Run::walled)) return "ENOSYS";
  if (call == "creat" && how == Run::walled) return "ENOENT";
  if ((call == "posix_spawn" || call == "spawn_creat") && how == Run::walled) return "exit 127";
  return "-";
}

void run_table(Run how) {
  const bool wall = how == Run::interposed || wall_up();
  if (!wall) GTEST_SKIP() << "this machine allows no mount namespace";
  const std::string program = rtu_testing::target_command(
      std::string(PROBE_DIR) + (how == Run::walled ? "/escape-probe-static" : "/escape-probe"));
  std::unique_ptr<TestBoard> board;
  if (how == Run::interposed) board = std::make_unique<TestBoard>("qzlib");
  for (const Row &r : rows) {
    if (how == Run::interposed && escapes_the_interposer(r)) continue;
    SCOPED_TRACE(r.call);
    HostView before = look_at_host();
    // The probe's stderr (a shell's complaint) is not its answer.
    std::string command = program + " " + r.call + " " + arguments(r, before) + " 2>/dev/null";
    std::string got = how == Run::interposed ? command_output(command) : boardsim_run(command);
    HostView after = look_at_host();
    if (!(after == before)) {
      ADD_FAILURE() << r.call << " changed the host; undoing it";
      undo(before, after);
    }
    const char *want = how == Run::walled ? r.walled : r.interposed;
    if (!rtu_testing::emulator().empty() && got == under_emulator(r.call, how)) continue;
    EXPECT_EQ(got, want);
  }
}

TEST(Escapes, NoCallOfAnInterposedProgramReachesTheHost) { run_table(Run::interposed); }

TEST(Escapes, NoCallOfAProgramOnABoardReachesTheHost) { run_table(Run::on_board); }

TEST(Escapes, NoCallOfAStaticProgramReachesTheHost) { run_table(Run::walled); }

// The wall holds the board's tree and the host's harmless nodes, and leaves the rest as it is:
// the program's ids, its working directory, /tmp.
TEST(Wall, ShowsTheBoardsTreeAndKeepsTheRestOfTheHost) {
  if (!wall_up()) GTEST_SKIP() << "this machine allows no mount namespace";
  const std::string probe =
      rtu_testing::target_command(std::string(PROBE_DIR) + "/escape-probe-static");
  std::string host_nodes;
  {
    Bypass bypass;
    std::set<std::string> names{"watchdog", "watchdog0"};
    for (std::string_view name : preload::host_devices) {
      struct stat st;
      if (lstat(("/dev/" + std::string(name)).c_str(), &st) == 0) names.insert(std::string(name));
    }
    for (const std::string &n : names) host_nodes += (host_nodes.empty() ? "" : ",") + n;
  }
  EXPECT_EQ(boardsim_run(probe + " raw_list /dev"), host_nodes);
  EXPECT_EQ(boardsim_run(probe + " raw_list /sys"), "class,devices");
  EXPECT_EQ(boardsim_run(probe + " raw_list /sys/class/gpio"), "export,unexport");
  EXPECT_EQ(
      command_output(rtu_testing::target_command(BOARDSIM_TOOL) +
                     " run --board qzlib --hostname unit7 -- " + probe + " raw_read /etc/hostname"),
      "unit7\n");

  std::string file = ::testing::TempDir() + "boardsim-wall." + std::to_string(getpid());
  { std::ofstream(file) << "kept"; }
  EXPECT_EQ(boardsim_run(probe + " raw_read " + file), "kept");
  unlink(file.c_str());
  EXPECT_EQ(boardsim_run("sh -c 'id -u; id -g; pwd; echo gone > /dev/null && echo null'"),
            std::to_string(getuid()) + "\n" + std::to_string(getgid()) + "\n" +
                std::filesystem::current_path().string() + "\nnull\n");
}

// A program on the board makes pseudo-terminals as on the host (a terminal emulator, expect,
// Python's pty): the multiplexer of the wall's /dev serves the host's devpts bound beside it.
TEST(Wall, GivesAProgramPseudoTerminals) {
  if (!wall_up()) GTEST_SKIP() << "this machine allows no mount namespace";
  if (!rtu_testing::emulator().empty()) GTEST_SKIP() << "Python is the host's";
  EXPECT_EQ(boardsim_run("/usr/bin/python3 -c \"import os; m, s = os.openpty(); "
                         "os.write(m, b'ping\\n'); print(os.ttyname(s).startswith('/dev/pts/'), "
                         "os.read(s, 16))\""),
            "True b'ping\\n'\n");
}

// TestBoard starts its programs in the same wall.
TEST(Wall, HoldsTheProgramsATestBoardRuns) {
  if (!wall_up()) GTEST_SKIP() << "this machine allows no mount namespace";
  std::string out = ::testing::TempDir() + "boardsim-wall-run." + std::to_string(getpid());
  std::string dev = "/dev/boardsim-escape-" + std::to_string(getpid()) + "-run";
  HostView before = look_at_host();
  {
    TestBoard board("qzlib");
    const std::string probe =
        rtu_testing::target_command(std::string(PROBE_DIR) + "/escape-probe-static");
    EXPECT_EQ(board.run({"sh", "-c",
                         probe + " raw_read /etc/hostname > " + out + "; " + probe +
                             " raw_openat " + dev + " >> " + out}),
              0);
  }
  HostView after = look_at_host();
  if (!(after == before)) {
    ADD_FAILURE() << "a program the test board ran changed the host; undoing it";
    undo(before, after);
  }
  std::ifstream in(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "qzlib\nEROFS");
  unlink(out.c_str());
}

// Where no namespace may be made, boardsim says so once and runs the program as before, the
// interposer its only wall.
TEST(Wall, WhereNamespacesAreRefusedTheProgramRunsAndBoardsimSaysSo) {
  int status;
  std::string out =
      command_output(std::string(PROBE_DIR) + "/without-namespaces " + BOARDSIM_TOOL +
                         " run --board qzlib -- sh -c 'cat /etc/hostname; exit 3' 2>&1",
                     &status);
  EXPECT_EQ(status, 3);
  std::string notice = "boardsim: this machine allows no private mount namespace here";
  size_t at = out.find(notice);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find(notice, at + 1), std::string::npos) << out;
  EXPECT_EQ(out.erase(at, out.find('\n', at) + 1 - at), "qzlib\n");
}

}  // namespace
}  // namespace boardsim::testing
