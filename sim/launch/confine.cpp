// SPDX-License-Identifier: MIT
#include "launch/confine.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "preload/host_devices.hpp"

namespace fs = std::filesystem;

namespace boardsim {
namespace {

enum Step : int32_t {
  step_unshare = 1,
  step_setgroups,
  step_uid_map,
  step_gid_map,
  step_private,
  step_source,
  step_dev,
  step_mount_point,
  step_bind,
  step_read_only,
  step_link,
  step_sys,
  step_hostname,
  step_multiplexer,
};

// The child's calls go straight to the kernel: in a test process the interposer is linked in,
// and none of this is the board's business.
int sys_open(const char *path, int flags, mode_t mode = 0) {
  return int(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}
int sys_close(int fd) { return int(syscall(SYS_close, fd)); }
int sys_mount(const char *source, const char *target, const char *type, unsigned long flags,
              const char *data) {
  return int(syscall(SYS_mount, source, target, type, flags, data));
}

bool write_file(const char *path, const std::string &text) {
  int fd = sys_open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = syscall(SYS_write, fd, text.data(), text.size()) == ssize_t(text.size());
  int e = errno;
  sys_close(fd);
  errno = e;
  return ok;
}

// "/proc/self/fd/N", which a bind mount takes as its source: the place the descriptor was
// opened at, whatever has been mounted over its path since.
void fd_path(int fd, char (&out)[32]) {
  char digits[12];
  int n = 0;
  do digits[n++] = char('0' + fd % 10);
  while ((fd /= 10) > 0);
  std::memcpy(out, "/proc/self/fd/", 14);
  int i = 14;
  while (n > 0) out[i++] = digits[--n];
  out[i] = 0;
}

bool bind(int fd, const char *target) {
  char source[32];
  fd_path(fd, source);
  return sys_mount(source, target, nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

// A bind mount made read-only keeps the flags its source mount has (in a user namespace they
// are locked: a remount that drops one is refused).
bool read_only(int source_fd, const char *target) {
  struct statfs st;
  unsigned long keep = 0;
  if (fstatfs(source_fd, &st) == 0) {
    if (st.f_flags & ST_NOSUID) keep |= MS_NOSUID;
    if (st.f_flags & ST_NODEV) keep |= MS_NODEV;
    if (st.f_flags & ST_NOEXEC) keep |= MS_NOEXEC;
  }
  return sys_mount(nullptr, target, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | keep, nullptr) == 0;
}

bool fail(WallReport &r, WallReport::Stage stage, Step step) {
  r.stage = stage;
  r.step = step;
  r.error = errno;
  return false;
}

}  // namespace

Wall::Wall(const Board &board) {
  // The host's harmless nodes first: an entry of the board's with one of their names is the
  // host's for the interposer too.
  for (std::string_view name : preload::host_devices) {
    std::string path = "/dev/" + std::string(name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      std::string text = fs::read_symlink(path, ec).string();
      if (!ec) dev_.push_back({Entry::link, path, text, false});
    } else if (name == "ptmx" && S_ISCHR(st.st_mode)) {
      dev_.push_back({Entry::multiplexer, path, path, false, st.st_mode, st.st_rdev});
    } else {
      dev_.push_back({S_ISDIR(st.st_mode) ? Entry::dir : Entry::node, path, path, false});
    }
  }
  std::error_code ec;
  std::string root = board.root();
  for (const auto &e : fs::directory_iterator(root + "/dev", ec)) {
    std::string name = e.path().filename().string();
    if (preload::is_host_device(name)) continue;
    std::string path = "/dev/" + name;
    if (e.is_symlink(ec))
      dev_.push_back({Entry::link, path, fs::read_symlink(e.path(), ec).string(), true});
    else
      dev_.push_back(
          {e.is_directory(ec) ? Entry::dir : Entry::node, path, e.path().string(), true});
  }
  if (fs::is_directory(root + "/sys", ec)) sys_ = root + "/sys";
  struct stat st;
  if (::stat((root + "/etc/hostname").c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ::stat("/etc/hostname", &st) == 0 && S_ISREG(st.st_mode))
    hostname_ = root + "/etc/hostname";
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd)) cwd_ = cwd;
  uid_map_ = std::to_string(geteuid()) + " " + std::to_string(geteuid()) + " 1\n";
  gid_map_ = std::to_string(getegid()) + " " + std::to_string(getegid()) + " 1\n";
  fds_.assign(dev_.size(), -1);
}

bool Wall::raise(WallReport &report) const noexcept {
  // A privileged launcher needs no user namespace, and the program keeps every privilege it
  // has outside; an unprivileged one gets a user namespace in which its ids map to themselves.
  if (syscall(SYS_unshare, CLONE_NEWNS) != 0) {
    if (syscall(SYS_unshare, CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return fail(report, WallReport::refused, step_unshare);
    if (!write_file("/proc/self/setgroups", "deny") && errno != ENOENT)
      return fail(report, WallReport::failed, step_setgroups);
    if (!write_file("/proc/self/uid_map", uid_map_))
      return fail(report, WallReport::failed, step_uid_map);
    if (!write_file("/proc/self/gid_map", gid_map_))
      return fail(report, WallReport::failed, step_gid_map);
  }
  // Nothing mounted here may propagate to the host's namespace. Until the first mount over a
  // platform path has been made, a failure (a security module that lets the namespace be made
  // but no mount in it, a root that is no mount point in a chroot) leaves the program's view
  // as it was: the wall is refused, not broken.
  if (sys_mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return fail(report, WallReport::refused, step_private);

  // Every source is held by a descriptor before anything is mounted over its path (the
  // board's tree may lie under /dev/shm).
  size_t n = dev_.size();
  int *fds = fds_.data();
  for (size_t i = 0; i < n; ++i)
    if (dev_[i].kind != Entry::link && dev_[i].kind != Entry::multiplexer &&
        (fds[i] = sys_open(dev_[i].source.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)) < 0)
      return fail(report, WallReport::failed, step_source);
  int sys_fd = -1, hostname_fd = -1;
  if (!sys_.empty() && (sys_fd = sys_open(sys_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0)
    return fail(report, WallReport::failed, step_source);
  if (!hostname_.empty() && (hostname_fd = sys_open(hostname_.c_str(), O_PATH | O_CLOEXEC)) < 0)
    return fail(report, WallReport::failed, step_source);

  if (sys_mount("tmpfs", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755") != 0)
    return fail(report, WallReport::refused, step_dev);
  for (size_t i = 0; i < n; ++i) {
    const Entry &e = dev_[i];
    const char *target = e.target.c_str();
    if (e.kind == Entry::link) {
      if (syscall(SYS_symlinkat, e.source.c_str(), AT_FDCWD, target) != 0)
        return fail(report, WallReport::failed, step_link);
      continue;
    }
    // The multiplexer serves the devpts found at "pts" beside the node it is opened through:
    // through a bind mount of the host's node it finds none (ENOENT). A node of its own here
    // finds the host's pts bound beside it. Making one needs CAP_MKNOD, which a user namespace
    // lacks: there the devpts's own multiplexer stands in, as containers link it.
    if (e.kind == Entry::multiplexer) {
      if (syscall(SYS_mknodat, AT_FDCWD, target, e.mode, e.rdev) != 0 &&
          (errno != EPERM || syscall(SYS_symlinkat, "pts/ptmx", AT_FDCWD, target) != 0))
        return fail(report, WallReport::failed, step_multiplexer);
      continue;
    }
    if (e.kind == Entry::dir) {
      if (syscall(SYS_mkdirat, AT_FDCWD, target, 0755) != 0)
        return fail(report, WallReport::failed, step_mount_point);
    } else {
      int fd = sys_open(target, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
      if (fd < 0) return fail(report, WallReport::failed, step_mount_point);
      sys_close(fd);
    }
    if (!bind(fds[i], target)) return fail(report, WallReport::failed, step_bind);
    if (e.board && !read_only(fds[i], target))
      return fail(report, WallReport::failed, step_read_only);
  }
  if (sys_mount(nullptr, "/dev", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NOEXEC,
                nullptr) != 0)
    return fail(report, WallReport::failed, step_read_only);

  if (sys_fd >= 0) {
    if (!bind(sys_fd, "/sys") || !read_only(sys_fd, "/sys"))
      return fail(report, WallReport::failed, step_sys);
  } else if (sys_mount("tmpfs", "/sys", "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                       "mode=0555") != 0) {
    return fail(report, WallReport::failed, step_sys);
  }
  if (hostname_fd >= 0 &&
      (!bind(hostname_fd, "/etc/hostname") || !read_only(hostname_fd, "/etc/hostname")))
    return fail(report, WallReport::failed, step_hostname);

  for (size_t i = 0; i < n; ++i)
    if (fds[i] >= 0) sys_close(fds[i]);
  if (sys_fd >= 0) sys_close(sys_fd);
  if (hostname_fd >= 0) sys_close(hostname_fd);
  // A working directory under a mapped prefix is looked up again, inside the wall.
  if (!cwd_.empty()) syscall(SYS_chdir, cwd_.c_str());
  return true;
}

const char *Wall::step_name(int32_t step) {
  switch (step) {
    case step_unshare: return "unshare";
    case step_setgroups: return "/proc/self/setgroups";
    case step_uid_map: return "/proc/self/uid_map";
    case step_gid_map: return "/proc/self/gid_map";
    case step_private: return "making the mounts private";
    case step_source: return "opening a source";
    case step_dev: return "a tmpfs on /dev";
    case step_mount_point: return "a mount point in /dev";
    case step_bind: return "a bind mount in /dev";
    case step_read_only: return "a read-only remount";
    case step_link: return "a link in /dev";
    case step_sys: return "/sys";
    case step_hostname: return "/etc/hostname";
    case step_multiplexer: return "/dev/ptmx";
    default: return "?";
  }
}

}  // namespace boardsim
