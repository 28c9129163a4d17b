// SPDX-License-Identifier: MIT
/* `escape_probe ROW PATH [ARG]` makes one call that takes a path, as a program would, and
 * prints what it got: "ok", the errno name, or what a child printed and how it ended. Built
 * twice: dynamic (the interposer preloaded on a board) and static (nothing but the launcher's
 * wall between it and the host); the raw rows go around libc altogether. Every call that would
 * change something aims at a name the host lacks or changes nothing but a time, so that a call
 * that escapes is seen by the test and undone. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

// The exec and spawn rows hand this on, so the settings that preload the interposer reach the new
// program too.
extern char **environ;

// undo() in the test removes the attribute by this same name, so the two spellings must stay
// equal.
static const char *const attribute = "user.boardsim_escape";
/* 2001-02-03 04:05:06 UTC */
static const time_t when = 981173106;

// Set once by main before any row runs; the helpers read them directly. arg is an empty string
// when none was given.
static const char *path, *arg;

// Must directly follow the call it reports, since another libc call could overwrite errno. Any
// result of zero or more counts as "ok", be it a descriptor or a length. It returns 0 even for a
// failed call, because the printed name is the answer and exit status 2 is kept for bad usage.
static int result(long r) {
  if (r < 0) return printf("%s", strerrorname_np(errno)), 0;
  return printf("ok"), 0;
}

// The posix_spawn family returns its error number instead of setting errno, so result() cannot
// report it.
static int spawn_error(int r) {
  if (r != 0) return printf("%s", strerrorname_np(r)), 0;
  return 0;
}

// The status lands after whatever the child printed: a cat of a file holding "qzlib" and a newline
// gives that line, then "exit 0".
static int waited(pid_t pid) {
  int status;
  if (waitpid(pid, &status, 0) < 0) return result(-1);
  fflush(stdout);
  if (WIFEXITED(status)) return printf("exit %d", WEXITSTATUS(status)), 0;
  return printf("signal %d", WTERMSIG(status)), 0;
}

// Does two jobs: it fills the address from PATH and returns a new socket. Callers use it as an
// argument of the socket call, so the address is complete before that call starts.
static int unix_socket(int type, struct sockaddr_un *a) {
  memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  snprintf(a->sun_path, sizeof a->sun_path, "%s", path);
  return socket(AF_UNIX, type, 0);
}

static char *with_suffix(const char *suffix) {
  // The mkstemp family writes the generated name over the X's, so the template has to be writable
  // memory. Each call reuses the same buffer.
  static char buf[512];
  snprintf(buf, sizeof buf, "%s%s", path, suffix);
  return buf;
}

/* Spawns /bin/sh -c SCRIPT with one file action on PATH; the child's output comes first. */
static int spawn_sh(const char *script, int kind, int by_search) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Kind 0 makes PATH the child's standard input, 1 its standard output and 2 its working
  // directory. The action is carried out in the child before the shell starts, so a refused path
  // shows up as the return value of the spawn call and the script never runs.
  if (kind == 0) posix_spawn_file_actions_addopen(&fa, 0, path, O_RDONLY, 0);
  if (kind == 1) posix_spawn_file_actions_addopen(&fa, 1, path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (kind == 2) posix_spawn_file_actions_addchdir_np(&fa, path);
  char *argv[] = {"sh", "-c", (char *)script, NULL};
  pid_t pid;
  // The child writes to the same standard output, so text still buffered here would otherwise come
  // out after the child's.
  fflush(stdout);
  int r = by_search ? posix_spawnp(&pid, "sh", &fa, NULL, argv, environ)
                    : posix_spawn(&pid, "/bin/sh", &fa, NULL, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (r != 0) return spawn_error(r);
  return waited(pid);
}

// qsort passes pointers to the array's elements, which are themselves pointers to strings, hence
// the double indirection.
static int by_name(const void *a, const void *b) {
  return strcmp(*(const char *const *)a, *(const char *const *)b);
}

/* The names in a directory, sorted and joined with commas, read with getdents64. */
static int raw_list(void) {
  int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return result(-1);
  static char data[16384];
  static char *names[512];
  size_t count = 0;
  long n;
  // One call fills the buffer with as many whole records as fit; 0 means the end of the directory
  // and a negative value an error, which is reported after the loop.
  while ((n = syscall(SYS_getdents64, fd, data, sizeof data)) > 0)
    for (long at = 0; at < n;) {
      unsigned short reclen;
      // In a getdents64 record the 8-byte inode and 8-byte offset come first, so the length sits
      // at byte 16, the type at 18 and the name at 19. A record of length 32 moves the position
      // from 0 to 32.
      memcpy(&reclen, data + at + 16, sizeof reclen);
      char *name = data + at + 19;
      // Names are copied because the next getdents64 call overwrites the buffer. Those beyond the
      // 512th are left out of the list.
      if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && count < 512)
        names[count++] = strdup(name);
      at += reclen;
    }
  if (n < 0) return result(-1);
  qsort(names, count, sizeof names[0], by_name);
  for (size_t i = 0; i < count; ++i) printf("%s%s", i ? "," : "", names[i]);
  return 0;
}

static int run_row(const char *row) {
  // A fixed time long past, so a call that gets through leaves a modification time the test can
  // tell from the one before.
  struct timespec ts[2] = {{when, 0}, {when, 0}};
  struct timeval tv[2] = {{when, 0}, {when, 0}};
  struct utimbuf ut = {when, when};
  struct sockaddr_un a;
  char buf[256];
  char *const argv[] = {(char *)path, NULL};
// The call is pasted in as an expression behind the name test, so only the matching row's call is
// ever made, along with any socket or template its arguments create.
#define ROW(name, call) \
  if (strcmp(row, name) == 0) return result(call)
  ROW("utimensat", utimensat(AT_FDCWD, path, ts, 0));
  ROW("utime", utime(path, &ut));
  ROW("utimes", utimes(path, tv));
  ROW("lutimes", lutimes(path, tv));
  ROW("futimesat", futimesat(AT_FDCWD, path, tv));
  ROW("setxattr", setxattr(path, attribute, "1", 1, 0));
  ROW("lsetxattr", lsetxattr(path, attribute, "1", 1, 0));
  ROW("removexattr", removexattr(path, attribute));
  ROW("lremovexattr", lremovexattr(path, attribute));
  ROW("getxattr", getxattr(path, attribute, buf, sizeof buf));
  ROW("mkfifo", mkfifo(path, 0600));
  ROW("mkfifoat", mkfifoat(AT_FDCWD, path, 0600));
  ROW("mknod", mknod(path, S_IFIFO | 0600, 0));
  ROW("mknodat", mknodat(AT_FDCWD, path, S_IFIFO | 0600, 0));
  ROW("mkdir", mkdir(path, 0700));
  ROW("mkdirat", mkdirat(AT_FDCWD, path, 0700));
  ROW("rmdir", rmdir(path));
  ROW("unlink", unlink(path));
  ROW("unlinkat", unlinkat(AT_FDCWD, path, 0));
  ROW("rename", rename(path, arg));
  ROW("renameat", renameat(AT_FDCWD, path, AT_FDCWD, arg));
  ROW("renameat2", renameat2(AT_FDCWD, path, AT_FDCWD, arg, RENAME_NOREPLACE));
  ROW("link", link(path, arg));
  ROW("linkat", linkat(AT_FDCWD, path, AT_FDCWD, arg, 0));
  // PATH is the name of the link to be made; /tmp is only the text it would hold and is not
  // touched.
  ROW("symlink", symlink("/tmp", path));
  ROW("symlinkat", symlinkat("/tmp", AT_FDCWD, path));
  ROW("chmod", chmod(path, 0644));
  ROW("fchmodat", fchmodat(AT_FDCWD, path, 0644, 0));
  ROW("lchmod", lchmod(path, 0644));
  // An id of -1 means "leave as it is", so even a call that gets through keeps the owner and
  // group.
  ROW("chown", chown(path, (uid_t)-1, (gid_t)-1));
  ROW("lchown", lchown(path, (uid_t)-1, (gid_t)-1));
  ROW("fchownat", fchownat(AT_FDCWD, path, (uid_t)-1, (gid_t)-1, 0));
  // The test passes the file's present size as ARG, so a truncation that gets through cuts nothing
  // off.
  ROW("truncate", truncate(path, atol(arg)));
  ROW("truncate64", truncate64(path, atol(arg)));
  ROW("creat", creat(path, 0600));
  ROW("open_creat", open(path, O_WRONLY | O_CREAT | O_EXCL, 0600));
  ROW("mkstemp", mkstemp(with_suffix("-XXXXXX")));
  ROW("mkostemp", mkostemp(with_suffix("-XXXXXX"), O_CLOEXEC));
  // The 4 is the length of ".tmp", which tells the call that the X's end before it.
  ROW("mkstemps", mkstemps(with_suffix("-XXXXXX.tmp"), 4));
  // Returns a pointer, not a number, so null is turned into the -1 that result() expects.
  ROW("mkdtemp", mkdtemp(with_suffix("-XXXXXX")) ? 0 : -1);
  struct statfs sf;
  struct statvfs svf;
  ROW("statfs", statfs(path, &sf));
  ROW("statvfs", statvfs(path, &svf));
  ROW("pathconf", pathconf(path, _PC_NAME_MAX));
  ROW("inotify_add_watch", inotify_add_watch(inotify_init1(IN_CLOEXEC), path, IN_MODIFY));
  // The handle ends in an array without a size of its own; the bytes behind it are the room it
  // grows into, and handle_bytes tells the kernel how much there is.
  struct {
    struct file_handle h;
    unsigned char bytes[MAX_HANDLE_SZ];
  } fh = {.h.handle_bytes = MAX_HANDLE_SZ};
  int mount_id;
  ROW("name_to_handle_at", name_to_handle_at(AT_FDCWD, path, &fh.h, &mount_id, 0));
  // A successful exec does not return, so from here to execveat result() can only print an error;
  // otherwise the output is that of the new program.
  ROW("execve", execve(path, argv, environ));
  ROW("execv", execv(path, argv));
  ROW("execvp", execvp(path, argv));
  ROW("execl", execl(path, path, (char *)NULL));
  ROW("execlp", execlp(path, path, (char *)NULL));
  ROW("execle", execle(path, path, (char *)NULL, environ));
  ROW("execveat", execveat(AT_FDCWD, path, argv, environ, 0));
  if (strcmp(row, "posix_spawn") == 0) {
    pid_t pid;
    int r = posix_spawn(&pid, path, NULL, NULL, argv, environ);
    return r ? spawn_error(r) : waited(pid);
  }
  if (strcmp(row, "spawn_open") == 0) return spawn_sh("cat", 0, 0);
  if (strcmp(row, "spawnp_open") == 0) return spawn_sh("cat", 0, 1);
  if (strcmp(row, "spawn_creat") == 0) return spawn_sh("echo reached", 1, 0);
  if (strcmp(row, "spawn_chdir") == 0) return spawn_sh("pwd -P", 2, 0);
  ROW("bind", bind(unix_socket(SOCK_STREAM, &a), (struct sockaddr *)&a, sizeof a));
  ROW("connect", connect(unix_socket(SOCK_STREAM, &a), (struct sockaddr *)&a, sizeof a));
  ROW("sendto", sendto(unix_socket(SOCK_DGRAM, &a), "x", 1, 0, (struct sockaddr *)&a, sizeof a));
  struct iovec one = {"x", 1};
  // The message points at the address before it is filled; unix_socket() fills it while the
  // arguments of sendmsg are evaluated.
  struct msghdr msg = {.msg_name = &a, .msg_namelen = sizeof a, .msg_iov = &one, .msg_iovlen = 1};
  ROW("sendmsg", sendmsg(unix_socket(SOCK_DGRAM, &a), &msg, 0));
  ROW("mount", mount("none", path, "tmpfs", 0, NULL));
  /* Around libc: only the launcher's wall stands in the way. */
  ROW("raw_openat", syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_EXCL, 0600));
  struct open_how how = {.flags = O_WRONLY | O_CREAT | O_EXCL, .mode = 0600};
  ROW("raw_openat2", syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
  ROW("raw_mknodat", syscall(SYS_mknodat, AT_FDCWD, path, S_IFIFO | 0600, 0));
  ROW("raw_mkdirat", syscall(SYS_mkdirat, AT_FDCWD, path, 0700));
  ROW("raw_utimensat", syscall(SYS_utimensat, AT_FDCWD, path, ts, 0));
  ROW("raw_setxattr", syscall(SYS_setxattr, path, attribute, "1", 1, 0));
  ROW("raw_opendir", syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_DIRECTORY));
  if (strcmp(row, "raw_list") == 0) return raw_list();
  if (strcmp(row, "raw_read") == 0) {
    int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_RDONLY);
    // One byte is held back for the terminator, so at most 255 bytes of the file are shown.
    ssize_t n = fd < 0 ? -1 : (ssize_t)syscall(SYS_read, fd, buf, sizeof buf - 1);
    if (n < 0) return result(-1);
    buf[n] = 0;
    return printf("%s", buf), 0;
  }
  /* A child that drops the interposer (an empty environment) and writes PATH from a shell. */
  if (strcmp(row, "vfork_env_i") == 0) {
    // Everything the child needs is prepared before vfork, because the child borrows the parent's
    // memory until it execs. The script does nothing but open PATH for writing, creating it if
    // need be.
    char script[512];
    snprintf(script, sizeof script, ": > %s", path);
    char *args[] = {"sh", "-c", script, NULL};
    char *empty[] = {NULL};
    fflush(stdout);
    pid_t pid = vfork();
    if (pid == 0) {
      execve("/bin/sh", args, empty);
      // _exit, not exit or return: those would run the parent's exit handlers or unwind the stack
      // frame the parent still needs.
      _exit(127);
    }
    return pid < 0 ? result(-1) : waited(pid);
  }
  // No row has this name: nothing is printed, and the status tells it apart from a call that
  // failed.
  return 2;
}

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  path = argv[2];
  arg = argc > 3 ? argv[3] : "";
  int r = run_row(argv[1]);
  fflush(stdout);
  return r;
}
