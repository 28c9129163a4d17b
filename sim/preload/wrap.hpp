// SPDX-License-Identifier: MIT
// Shared by the wrapper files: how a wrapper is declared, and the glibc entry points that its
// headers do not declare in this build (fortify and legacy stat names).
#pragma once

#include <dirent.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

// A wrapper is an exported C definition of the libc name it replaces.
#define WRAP extern "C" __attribute__((visibility("default")))

extern "C" {
int __open_2(const char *path, int flags);
int __open64_2(const char *path, int flags);
int __openat_2(int dirfd, const char *path, int flags);
int __openat64_2(int dirfd, const char *path, int flags);
ssize_t __read_chk(int fd, void *buf, size_t count, size_t buflen);
ssize_t __pread_chk(int fd, void *buf, size_t count, off_t offset, size_t buflen);
ssize_t __pread64_chk(int fd, void *buf, size_t count, off64_t offset, size_t buflen);
ssize_t __readlink_chk(const char *path, char *buf, size_t len, size_t buflen) __THROW;
ssize_t __readlinkat_chk(int dirfd, const char *path, char *buf, size_t len, size_t buflen) __THROW;
char *__realpath_chk(const char *path, char *resolved, size_t resolvedlen) __THROW;
char *__getcwd_chk(char *buf, size_t size, size_t buflen) __THROW;
int __poll_chk(struct pollfd *fds, nfds_t nfds, int timeout, size_t fdslen);
int __xstat(int ver, const char *path, struct stat *st) __THROW;
int __xstat64(int ver, const char *path, struct stat64 *st) __THROW;
int __lxstat(int ver, const char *path, struct stat *st) __THROW;
int __lxstat64(int ver, const char *path, struct stat64 *st) __THROW;
int __fxstat(int ver, int fd, struct stat *st) __THROW;
int __fxstat64(int ver, int fd, struct stat64 *st) __THROW;
int __fxstatat(int ver, int dirfd, const char *path, struct stat *st, int flags) __THROW;
int __fxstatat64(int ver, int dirfd, const char *path, struct stat64 *st, int flags) __THROW;
void __chk_fail(void) __attribute__((noreturn));
// 32-bit builds with _TIME_BITS=64 (glibc 2.34 and later) import these in place of ioctl and
// fcntl; other libcs lack them, and nothing calls them there.
int __ioctl_time64(int fd, unsigned long request, ...) __THROW;
int __fcntl_time64(int fd, int cmd, ...);
}
