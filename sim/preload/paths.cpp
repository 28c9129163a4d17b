// SPDX-License-Identifier: MIT
#include "paths.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "client.hpp"
#include "host_devices.hpp"
#include "real.hpp"

namespace boardsim::preload {
namespace {

// Matches whole names only: for dir "/sys" it accepts "/sys" and "/sys/class" but not "/system",
// because the character after the prefix must be a slash or the end.
bool starts_dir(std::string_view path, std::string_view dir) {
  return has_prefix(path, dir) && (path.size() == dir.size() || path[dir.size()] == '/');
}

// Collapses "//", "." and ".." of an absolute path into out (PATH_MAX bytes).
bool normalise(const char *in, char *out) {
  // len is the length of the result so far, which never ends in a slash: each kept name adds
  // "/name", so the root is simply length 0 until the end.
  size_t len = 0;
  const char *p = in;
  while (*p) {
    while (*p == '/') ++p;
    const char *end = p;
    while (*end && *end != '/') ++end;
    size_t n = size_t(end - p);
    // An empty name comes from trailing slashes; like ".", it adds nothing.
    if (n == 0 || (n == 1 && p[0] == '.')) {
    } else if (n == 2 && p[0] == '.' && p[1] == '.') {
      while (len > 0 && out[len - 1] != '/') --len;
      // Drops the slash in front of the removed name too. At the root there is nothing to remove,
      // so "/a/../../b" becomes "/b".
      if (len > 0) --len;
    } else {
      // Slash and name must leave one byte for the terminator, hence >= and not >.
      if (len + 1 + n >= PATH_MAX) return false;
      out[len++] = '/';
      std::memcpy(out + len, p, n);
      len += n;
    }
    p = end;
  }
  if (len == 0) out[len++] = '/';
  out[len] = 0;
  return true;
}

// The absolute form of path, resolving a relative one against dirfd or the working directory.
bool absolute(int dirfd, const char *path, char *out) {
  char joined[2 * PATH_MAX];
  if (path[0] == '/') return normalise(path, out);
  char base[PATH_MAX];
  if (dirfd == AT_FDCWD) {
    if (!REAL(getcwd)(base, sizeof base)) return false;
  } else {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    // readlink writes no terminator, so one byte is held back for it.
    ssize_t n = REAL(readlink)(link, base, sizeof base - 1);
    // A socket or pipe reads as something like "pipe:[123]", which is no directory to resolve
    // against.
    if (n <= 0 || base[0] != '/') return false;
    base[n] = 0;
  }
  std::snprintf(joined, sizeof joined, "%s/%s", base, path);
  return normalise(joined, out);
}

}  // namespace

bool is_platform_path(std::string_view path) {
  if (path == "/etc/hostname") return true;
  if (starts_dir(path, "/sys")) return true;
  if (!starts_dir(path, "/dev")) return false;
  // Covers "/dev" itself; anything longer has a name after the slash.
  if (path.size() <= 5) return true;
  std::string_view entry(path.data() + 5, path.size() - 5);
  // Only the first name decides: "/dev/pts/3" is judged as "pts" and stays the host's.
  size_t slash = entry.find('/');
  if (slash != entry.npos) entry = std::string_view(entry.data(), slash);
  return !is_host_device(entry);
}

Route route(int dirfd, const char *path, Target &t) {
  if (!path || !*path || mode() == Mode::inert) return Route::host;
  // The getcwd or readlink in absolute() may change errno, which a call that goes on to the host
  // must not notice.
  int saved = errno;
  bool ok = absolute(dirfd, path, t.path);
  errno = saved;
  if (!ok) return Route::host;  // the host call reports what is wrong with it
  std::string_view root = backing_root();
  std::string_view abs(t.path);
  // A path spelled through the backing directory is the board's as well, whatever it names there.
  // With root "/tmp/b", "/tmp/b/sys/x" becomes "/sys/x"; the rest + 1 bytes moved include the
  // terminator.
  if (!root.empty() && starts_dir(abs, root)) {
    size_t rest = abs.size() - root.size();
    std::memmove(t.path, t.path + root.size(), rest + 1);
    if (rest == 0) std::memcpy(t.path, "/", 2);
  } else if (!is_platform_path(abs)) {
    return Route::host;
  }
  if (mode() != Mode::active) {
    // The exchange lets one caller print the warning, even when several threads arrive together.
    // errno is set after it, so the warning cannot replace the value.
    static std::atomic<bool> told;
    if (!told.exchange(true))
      warn("boardsim: no simulated board is active; platform paths such as %s are refused\n",
           t.path);
    errno = ENOENT;
    return Route::fail;
  }
  if (root.size() + std::strlen(t.path) >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return Route::fail;
  }
  std::memcpy(t.backing, root.data(), root.size());
  std::strcpy(t.backing + root.size(), std::strcmp(t.path, "/") == 0 ? "" : t.path);
  // For the path "/" the backing name is the root with a slash added, a character the length test
  // above has counted.
  if (root.size() && t.backing[root.size()] == 0) std::memcpy(t.backing + root.size(), "/", 2);
  return Route::board;
}

size_t strip_backing(char *path, size_t len) {
  std::string_view root = backing_root();
  std::string_view p(path, len);
  if (root.empty() || !starts_dir(p, root)) return len;
  // The input need not be terminated, but a stripped result is. A path equal to the root becomes
  // "/"; one outside it returns early, unchanged and without a terminator added.
  size_t rest = len - root.size();
  std::memmove(path, path + root.size(), rest);
  if (rest == 0) path[rest++] = '/';
  path[rest] = 0;
  return rest;
}

}  // namespace boardsim::preload
