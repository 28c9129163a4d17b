// SPDX-License-Identifier: MIT
// Digital I/O: the line devices "/dev/vorqdi" and "/dev/vorqdo", the inputs' trigger attributes
// and the polling thread that calls the application's notifier for triggered inputs.
#include "kelvar-dio.h"

#include "dio-text.h"
#include "scoped-lock.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char input_device[] = "/dev/vorqdi";
constexpr char output_device[] = "/dev/vorqdo";
constexpr char trigger_status_path[] = "/sys/class/misc/vorqdi/trigger_status";
constexpr std::size_t line_size = 64;  // the longest line read from a device or the status
constexpr std::size_t mode_text_size = 16;

enum dio_type { dio_input = 0, dio_output = 1 };

struct dio_record {
  int type;
  int channs;            // channels found at open; -1 while closed
  int fd;                // -1 while closed
  pthread_mutex_t lock;  // held for every use of the record and its descriptor
};

dio_record g_din = {dio_input, -1, -1, PTHREAD_MUTEX_INITIALIZER};
dio_record g_dout = {dio_output, -1, -1, PTHREAD_MUTEX_INITIALIZER};

// A notifier is registered exactly while notifier is not null; the polling thread runs then
// (unless it found no input device), and polling_lock is initialised.
vorq_dio_notifier_fn notifier;
void *notifier_param;
pthread_mutex_t polling_lock;  // guards notifier and notifier_param
pthread_t polling_thread;

using line_buffer = char[line_size];

void dio_close(dio_record *record) {
  vorq::scoped_lock hold(record->lock);
  if (record->fd >= 0) {
    close(record->fd);
    record->fd = -1;
    record->channs = -1;
  }
}

// Opens the record's device and counts the channels of the line it shows. Called with the
// record's lock held; on failure the descriptor may be left open for the caller to close.
int dio_attach(dio_record *record, const char *path, int flags) {
  struct stat node;
  if (stat(path, &node) < 0) return -1;
  if (!S_ISCHR(node.st_mode)) {
    errno = ENODEV;
    return -1;
  }
  record->fd = open(path, flags);
  if (record->fd < 0) return -1;
  line_buffer line = {};
  if (lseek(record->fd, 0, SEEK_SET) < 0) return -1;
  ssize_t got = read(record->fd, line, sizeof line);
  if (got < 0) return static_cast<int>(got);
  int count = vorq::dio_count_channels(line, sizeof line);
  if (count < 0) {
    errno = EIO;
    return -1;
  }
  record->channs = count;
  return 0;
}

int dio_open(dio_record *record) {
  assert(record != nullptr);
  const char *path;
  int flags;
  if (record->type == dio_input) {
    path = input_device;
    flags = O_RDONLY;
  } else if (record->type == dio_output) {
    path = output_device;
    flags = O_RDWR;
  } else {
    errno = EINVAL;
    return -1;
  }

  int res = 0;
  {
    vorq::scoped_lock hold(record->lock);
    if (record->fd < 0) res = dio_attach(record, path, flags);
  }
  if (res < 0) {
    int saved = errno;
    dio_close(record);
    errno = saved;
  }
  return res;
}

int dio_channels(dio_record *record) {
  vorq::scoped_lock hold(record->lock);
  return record->channs;
}

void dio_dumpinfo(dio_record *record) {
  vorq::scoped_lock hold(record->lock);
  const char *type = record->type == dio_input    ? "input"
                     : record->type == dio_output ? "output"
                                                  : "invalid";
  std::printf("DIO: %p\n    type:    %s\n    fd:      %d\n    channs:  %d\n",
              static_cast<void *>(record), type, record->fd, record->channs);
}

off_t dio_rewind(int fd) {
  off_t pos = lseek(fd, 0, SEEK_SET);
  if (pos < 0) {
    int err = errno;
    std::printf("seek failed: %s(%d)\n", std::strerror(err), err);
  }
  return pos;
}

// Reads the device line into line, cut after the record's channels. Called with the record's
// lock held. Returns 0, -22 for a record without a valid count, the seek's result, or -5 when
// the line is not longer than the channels (the driver always ends it with a further byte).
int dio_read(dio_record *record, line_buffer &line) {
  if (record->channs > static_cast<int>(line_size) || record->channs < 0) return -EINVAL;
  off_t pos = dio_rewind(record->fd);
  if (pos < 0) return static_cast<int>(pos);
  std::memset(line, 0, sizeof line);
  ssize_t got = read(record->fd, line, sizeof line);
  if (got > record->channs) {
    line[record->channs] = '\0';
    return 0;
  }
  std::printf("read failed: res=%d\n", static_cast<int>(got));
  return -EIO;
}

bool valid_channel(const dio_record *record, int channel) {
  if (channel >= 0 && channel < record->channs) return true;
  errno = ENXIO;
  return false;
}

int dio_get(dio_record *record, int channel) {
  vorq::scoped_lock hold(record->lock);
  line_buffer line;
  if (!valid_channel(record, channel) || dio_read(record, line) != 0) return -1;
  switch (line[channel]) {
    case '0': return 0;
    case '1': return 1;
    default: return -1;
  }
}

// Opens input channel's trigger mode attribute. Called with g_din's lock held. Returns the
// descriptor; -1 (ENXIO) for a bad channel; -2 when the attribute cannot be opened.
int open_trigger_mode(int channel, int flags) {
  if (!valid_channel(&g_din, channel)) return -1;
  char path[128];
  std::snprintf(path, sizeof path, "/sys/class/misc/vorqdi/trigger_mode_%d", channel);
  int fd = open(path, flags);
  return fd < 0 ? -ENOENT : fd;
}

void polling_thread_cleanup(void *status_fd) {
  int *fd = static_cast<int *>(status_fd);
  if (*fd >= 0) {
    close(*fd);
    *fd = -1;
  }
}

// After a wake-up: reads the input line and the trigger status, and calls the notifier for
// each input whose trigger fired.
void notify_triggered(dio_record *record, int status_fd) {
  line_buffer line;
  int channs;
  {
    // The API seeks and reads the same descriptor.
    vorq::scoped_lock hold(record->lock);
    if (dio_read(record, line) != 0) return;
    channs = record->channs;
  }
  line_buffer status = {};
  if (pread(status_fd, status, sizeof status, 0) < channs) return;

  for (int i = 0; i < channs; ++i) {
    int level = vorq::dio_triggered_level(line, status, i);
    if (level < 0) continue;
    vorq::scoped_lock hold(polling_lock);
    if (notifier != nullptr) notifier(i, level, notifier_param);
  }
}

// The wait is the only place where the thread may be cancelled, so it never stops holding a
// lock, and no object whose destructor matters is alive there (without exceptions,
// cancellation runs the clean-up handler but no destructor). The wait sits in the frame that
// pushed the clean-up: the unwinding's jump then skips no frame of ours, whose stack
// AddressSanitizer would otherwise still take for that frame's.
void *polling_thread_proc(void *arg) {
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  auto *record = static_cast<dio_record *>(arg);
  if (record == nullptr) return nullptr;
  int fd;
  {
    vorq::scoped_lock hold(record->lock);
    fd = record->fd;
  }
  if (fd < 0) return nullptr;
  int status_fd = open(trigger_status_path, O_RDONLY);
  if (status_fd < 0) return nullptr;

  pthread_cleanup_push(polling_thread_cleanup, &status_fd);
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
  for (;;) {
    pollfd wait = {fd, POLLIN | POLLPRI, 0};
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    int ready = poll(&wait, 1, -1);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    if (ready < 0) {
      int err = errno;
      std::printf("[%s:%d] errno=%d %s\n", "polling_thread_proc", 731, err, std::strerror(err));
    } else if ((wait.revents & (POLLIN | POLLPRI)) != 0) {
      notify_triggered(record, status_fd);
    }
  }
  pthread_cleanup_pop(1);
  return nullptr;
}

int notifier_remove() {
  if (notifier == nullptr) return 0;
  {
    vorq::scoped_lock hold(polling_lock);
    notifier = nullptr;
    notifier_param = nullptr;
  }
  // From here on the thread finds no notifier; joining it makes the removal final.
  if (pthread_cancel(polling_thread) != 0) return -3;
  int res = pthread_join(polling_thread, nullptr);
  if (res != 0 && res != ESRCH) return -4;
  pthread_mutex_destroy(&polling_lock);  // set up again by the next registration
  return 0;
}

}  // namespace

int vorq_dio_open(int flag, int *nr_in, int *nr_out) {
  if (flag != 0) {
    errno = EINVAL;
    return -1;
  }
  if (dio_open(&g_din) < 0) {
    errno = ENODEV;
    return -1;
  }
  if (dio_open(&g_dout) < 0) {
    dio_close(&g_din);
    errno = ENODEV;
    return -1;
  }
  if (nr_in != nullptr) *nr_in = dio_channels(&g_din);
  if (nr_out != nullptr) *nr_out = dio_channels(&g_dout);
  dio_dumpinfo(&g_din);
  dio_dumpinfo(&g_dout);
  return 0;
}

int vorq_dio_close(void) {
  notifier_remove();
  dio_close(&g_din);
  dio_close(&g_dout);
  return 0;
}

int vorq_dio_setdo(int, int channel, int value) {
  vorq::scoped_lock hold(g_dout.lock);
  line_buffer line;
  if (!valid_channel(&g_dout, channel)) return -1;
  if (dio_read(&g_dout, line) != 0) return -1;
  // The other outputs are written back as just read: read and write are one step under the lock.
  line[channel] = value != 0 ? '1' : '0';
  off_t pos = dio_rewind(g_dout.fd);
  if (pos < 0) return static_cast<int>(pos);
  ssize_t put = write(g_dout.fd, line, static_cast<std::size_t>(g_dout.channs) + 1);
  if (put < g_dout.channs) {
    std::printf("write failed: fd=%d, res=%d, %s\n", g_dout.fd, static_cast<int>(put),
                std::strerror(errno));
    return -EIO;
  }
  return 0;
}

int vorq_dio_getdo(int, int channel) { return dio_get(&g_dout, channel); }

int vorq_dio_getdi(int, int channel) { return dio_get(&g_din, channel); }

int vorq_dio_triggermode_set(int, int channel, int mode) {
  vorq::scoped_lock hold(g_din.lock);
  const char *word = vorq::dio_trigger_word(mode);
  if (word == nullptr) return -EINVAL;
  int fd = open_trigger_mode(channel, O_WRONLY);
  if (fd < 0) return fd;
  ssize_t put = write(fd, word, std::strlen(word) + 1);
  close(fd);
  return put < 0 ? -EIO : static_cast<int>(put);
}

int vorq_dio_triggermode_get(int, int channel) {
  vorq::scoped_lock hold(g_din.lock);
  int fd = open_trigger_mode(channel, O_RDONLY);
  if (fd < 0) return fd;
  char text[mode_text_size] = {};
  ssize_t got = read(fd, text, sizeof text);
  close(fd);
  if (got <= 0) return -EIO;
  int mode = vorq::dio_trigger_mode(text, sizeof text);
  return mode < 0 ? -EIO : mode;
}

int vorq_dio_register_notifier(int, vorq_dio_notifier_fn fn, void *param) {
  if (fn == nullptr) return notifier_remove();
  if (notifier != nullptr) {
    // The running thread goes on with the new pair.
    vorq::scoped_lock hold(polling_lock);
    notifier = fn;
    notifier_param = param;
    return 0;
  }
  if (pthread_mutex_init(&polling_lock, nullptr) != 0) return -1;
  notifier = fn;
  notifier_param = param;
  if (pthread_create(&polling_thread, nullptr, polling_thread_proc, &g_din) != 0) {
    pthread_mutex_destroy(&polling_lock);
    notifier = nullptr;
    notifier_param = nullptr;
    return -2;
  }
  return 0;
}
