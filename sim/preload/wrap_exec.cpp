// SPDX-License-Identifier: MIT
// The exec family: a platform path runs nothing (refused_exec); every other program is the
// host's. The list forms (execl, execle, execlp) are gathered into a vector here, as glibc does.
#include <alloca.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

#include "read_only.hpp"
#include "real.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

namespace {

// A name without a slash is searched on PATH, whose folders are the host's.
bool refused_search(const char *file) {
  return std::strchr(file, '/') && refused_exec(AT_FDCWD, file);
}

}  // namespace

WRAP int execve(const char *path, char *const argv[], char *const envp[]) __THROW {
  if (refused_exec(AT_FDCWD, path)) return -1;
  return REAL(execve)(path, argv, envp);
}

WRAP int execv(const char *path, char *const argv[]) __THROW {
  if (refused_exec(AT_FDCWD, path)) return -1;
  return REAL(execv)(path, argv);
}

WRAP int execvp(const char *file, char *const argv[]) __THROW {
  if (refused_search(file)) return -1;
  return REAL(execvp)(file, argv);
}

WRAP int execvpe(const char *file, char *const argv[], char *const envp[]) __THROW {
  if (refused_search(file)) return -1;
  return REAL(execvpe)(file, argv, envp);
}

WRAP int execveat(int dirfd, const char *path, char *const argv[], char *const envp[],
                  int flags) __THROW {
  if (refused_exec(dirfd, path)) return -1;  // "" with AT_EMPTY_PATH is the host's
  return REAL(execveat)(dirfd, path, argv, envp, flags);
}

// The arguments of a list form after the first, up to the null one: how many (the null one
// counted), and into argv after `first`.
static size_t count_args(va_list *ap) {
  va_list c;
  va_copy(c, *ap);
  size_t n = 1;
  while (va_arg(c, const char *)) ++n;
  va_end(c);
  return n;
}

static void take_args(char **argv, const char *first, size_t n, va_list *ap) {
  argv[0] = const_cast<char *>(first);
  for (size_t i = 1; i <= n; ++i) argv[i] = va_arg(*ap, char *);
}

#define LIST_ARGV(first)                                                \
  va_list ap;                                                           \
  va_start(ap, first);                                                  \
  size_t n = count_args(&ap);                                           \
  char **argv = static_cast<char **>(alloca((n + 1) * sizeof(char *))); \
  take_args(argv, first, n, &ap)

WRAP int execl(const char *path, const char *arg, ...) __THROW {
  LIST_ARGV(arg);
  va_end(ap);
  return execv(path, argv);
}

WRAP int execle(const char *path, const char *arg, ...) __THROW {
  LIST_ARGV(arg);
  char **envp = va_arg(ap, char **);
  va_end(ap);
  return execve(path, argv, envp);
}

WRAP int execlp(const char *file, const char *arg, ...) __THROW {
  LIST_ARGV(arg);
  va_end(ap);
  return execvp(file, argv);
}
