// SPDX-License-Identifier: MIT
// Digital I/O through the "/dev/dido_test" driver: 16-byte command records out, a 52-byte input
// snapshot in, refreshed by SIGIO whenever an input changes.
#include "devapi.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace {

constexpr const char *kDevicePath = "/dev/dido_test";

// Command record, native byte order. Each command sets only its own words and sends the whole
// record, so the other words carry what the previous command left there.
enum Word : std::size_t { kCommand = 0, kChannel = 1, kInputMode = 2, kOutputValue = 3 };
constexpr int32_t kConfigureInput = 0;
constexpr int32_t kSetOutput = 1;
constexpr int32_t kInputModeUsed = 3;
constexpr int kInputChannels = 8;
constexpr int kOutputChannels = 4;

// Snapshot: word 1 + i is the level of input channel i; the driver's other words are unused.
constexpr std::size_t kSnapshotWords = 13;
using Snapshot = std::array<int32_t, kSnapshotWords>;

// The SIGIO handler stores into these while the application reads them, so each word and the
// descriptor are lock-free atomics: a reader sees each input's old level or its new one.
static_assert(std::atomic<int32_t>::is_always_lock_free, "the SIGIO handler needs lock-free words");
static_assert(std::atomic<int>::is_always_lock_free,
              "the SIGIO handler needs a lock-free descriptor");
std::atomic<int> dido_fd{-1};
// Until the first snapshot is read the levels are unknown, not 0 (which reads as an active input).
constexpr int32_t kNoLevel = -1;
std::array<std::atomic<int32_t>, kSnapshotWords> read_data = {{
    kNoLevel,
    kNoLevel,
    kNoLevel,
    kNoLevel,
    kNoLevel,
    kNoLevel,
    kNoLevel,
    kNoLevel,
    kNoLevel,
    kNoLevel,
    kNoLevel,
    kNoLevel,
    kNoLevel,
}};

std::array<int32_t, 4> write_data{};
static_assert(sizeof write_data == 16, "the driver takes 16-byte records");

bool send_command() {
  const ssize_t sent = write(dido_fd.load(), write_data.data(), sizeof write_data);
  return sent == static_cast<ssize_t>(sizeof write_data);
}

// Async-signal-safe: one read and lock-free atomic stores. A failed or short read changes nothing.
bool refresh_snapshot() {
  const int fd = dido_fd.load();
  if (fd < 0) {
    return false;
  }
  Snapshot words;
  if (read(fd, words.data(), sizeof words) != static_cast<ssize_t>(sizeof words)) {
    return false;
  }
  for (std::size_t i = 0; i < kSnapshotWords; ++i) {
    read_data[i].store(words[i]);
  }
  return true;
}

void input_handler(int) {
  // The interrupted code may be about to look at errno.
  const int saved_errno = errno;
  refresh_snapshot();
  errno = saved_errno;
}

bool arm_input_signal(int fd) {
  struct sigaction action = {};
  action.sa_handler = input_handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGIO, &action, nullptr) < 0) {
    return false;
  }
  if (fcntl(fd, F_SETOWN, getpid()) < 0) {
    return false;
  }
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_ASYNC) >= 0;
}

void close_device() {
  // Forget the descriptor before closing it, so a late SIGIO cannot read a reused number.
  const int fd = dido_fd.exchange(-1);
  if (fd >= 0) {
    close(fd);
  }
}

}  // namespace

int kavri_open_dido(void) {
  close_device();
  const int fd = open(kDevicePath, O_RDWR);
  if (fd < 0) {
    return -1;
  }
  dido_fd.store(fd);
  if (!arm_input_signal(fd)) {
    return -1;
  }
  for (int channel = 0; channel < kInputChannels; ++channel) {
    write_data[kCommand] = kConfigureInput;
    write_data[kChannel] = channel;
    write_data[kInputMode] = kInputModeUsed;
    if (!send_command()) {
      return -1;
    }
  }
  return refresh_snapshot() ? 0 : -1;
}

int kavri_set_do(int handle, int channel, int value) {
  if (handle != 0 || channel < 0 || channel >= kOutputChannels || (value != 0 && value != 1)) {
    return -1;
  }
  write_data[kCommand] = kSetOutput;
  write_data[kChannel] = channel;
  write_data[kOutputValue] = value;
  return send_command() ? 0 : -1;
}

int QZ_SetDo(int handle, int channel, int value) { return kavri_set_do(handle, channel, value); }

// Answered from the snapshot, never from the device; inputs read inverted.
int kavri_get_di(int handle, int channel) {
  if (handle != 0 || channel < 0 || channel >= kInputChannels) {
    return -1;
  }
  switch (read_data[static_cast<std::size_t>(channel) + 1].load()) {
    case 0: return 1;
    case 1: return 0;
    default: return -1;
  }
}

// The SIGIO handler stays installed; without the device it reads nothing.
int kavri_close_dido(int handle) {
  if (handle != 0) {
    return -1;
  }
  close_device();
  return 0;
}
