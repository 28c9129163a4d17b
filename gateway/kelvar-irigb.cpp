// SPDX-License-Identifier: MIT
// IRIG-B time synchronisation: command words and the status line of "/dev/vorqirigb".
#include "kelvar-irigb.h"

#include "irigb-status.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char device_path[] = "/dev/vorqirigb";
constexpr char systime_init_path[] = "/sys/class/misc/vorqirigb/systime_init";
constexpr std::size_t status_size = 128;

// Set only after IRIGB_EnableDevice or IRIGB_DisableDevice has had its command accepted. It is one
// value for the whole process, not one per descriptor, and a direct vorq_enable_device leaves it
// as it was.
int irigb_enabled;

// Writes a command word with its NUL; the driver takes each write as one command.
int write_command(int fd, const char *word) {
  // Turns away the result of a failed open before any system call, so errno still holds the open's
  // error.
  if (fd < 0) return -EINVAL;
  std::size_t size = std::strlen(word) + 1;
  // A short write counts as failure too, since the driver would have seen only part of the word.
  if (write(fd, word, size) != static_cast<ssize_t>(size)) return -EINVAL;
  return 0;
}

// Reads and decodes the status line, storing the times asked for; returns the status word.
int IRIGB_GetStatus_Internal(int fd, std::uint64_t *time_out, std::uint64_t *subsec_out,
                             std::uint64_t *source_out) {
  char line[status_size + 1] = {};  // one byte more than is read, so the text always ends
  // Reading at offset 0 gets the line from its start on each call without moving the descriptor's
  // position. An empty read is a failure.
  if (pread(fd, line, status_size, 0) <= 0) return -1;
  vorq::irigb_times times;
  // An unknown state makes the word -1, which callers take for a failed read, although the times
  // are still stored below.
  int word = vorq::irigb_decode_status(line, &times);
  if (time_out != nullptr) *time_out = times.time;
  if (subsec_out != nullptr) *subsec_out = times.subsec;
  if (source_out != nullptr) *source_out = times.source;
  return word;
}

}  // namespace

// A bad flag gives -22 but a failed open gives -1, so test for a negative result.
int vorq_irigb_open(int flag) {
  if (flag != 0) {
    errno = EINVAL;
    return -EINVAL;
  }
  return open(device_path, O_RDWR);
}

int IRIGB_DeviceOpen(void) {
  int fd = vorq_irigb_open(0);
  IRIGB_DisableDevice(fd);  // the receiver starts switched off
  return fd;
}

int vorq_irigb_close(int fd) { return close(fd); }

int IRIGB_DeviceClose(int fd) { return vorq_irigb_close(fd); }

int vorq_enable_device(int fd, int on) { return write_command(fd, on != 0 ? "enable" : "disable"); }

int IRIGB_EnableDevice(int fd) {
  int res = vorq_enable_device(fd, 1);
  if (res == 0) irigb_enabled = 1;
  return res;
}

int IRIGB_DisableDevice(int fd) {
  int res = vorq_enable_device(fd, 0);
  if (res == 0) irigb_enabled = 0;
  return res;
}

int IRIGB_IsEnabled(void) { return irigb_enabled; }

int IRIGB_EnableTimeSyncMgmt(int fd) { return write_command(fd, "timesync_enable"); }

int IRIGB_DisableTimeSyncMgmt(int fd) { return write_command(fd, "timesync_disable"); }

int IRIGB_IsTimeSyncMgmtEnabled(void) {
  errno = ENOSYS;
  return -1;
}

int vorq_enable_force_sync(int fd) { return write_command(fd, "timesync"); }

int IRIGB_ResetTime(int fd) { return vorq_enable_force_sync(fd); }

int IRIGB_GetStatus(int fd) { return IRIGB_GetStatus_Internal(fd, nullptr, nullptr, nullptr); }

int IRIGB_SyncTime(int fd) { return IRIGB_GetStatus(fd); }

int IRIGB_GetPTPState(int fd) {
  int word = IRIGB_GetStatus(fd);
  if (word < 0) return word;
  // The state sits in the low byte, below the code (bits 8 to 11) and the flags (bits 12 to 15).
  // With no time code and flag 12 set the word is 0x1002, whose low byte 2 gives 0; 0x1004 gives
  // 1.
  return (word & 0xff) == 2 ? 0 : 1;
}

RUV_Time RUV_GetTime(int fd) {
  std::uint64_t time = 0, subsec = 0;
  if (IRIGB_GetStatus_Internal(fd, &time, &subsec, nullptr) < 0) return RUV_Time{0, 0};
  // Seconds keep their low 32 bits: the ten digits scanned can exceed 4294967295.
  return RUV_Time{static_cast<std::uint32_t>(time), static_cast<std::uint32_t>(subsec)};
}

int RUV_SetTime(int, long time) {
  int fd = open(systime_init_path, O_WRONLY);
  if (fd < 0) return -1;
  char text[24];
  // The longest 64-bit value takes 20 characters and a NUL, so the text is never cut and length is
  // what was stored.
  int length = std::snprintf(text, sizeof text, "%ld", time);
  // A time the driver refuses is reported, not passed over.
  bool taken = write(fd, text, static_cast<std::size_t>(length)) == length;
  close(fd);
  return taken ? 0 : -1;
}

int RUV_GetSourceTime(int fd, RUV_Time *out) {
  std::uint64_t source = 0;
  if (IRIGB_GetStatus_Internal(fd, nullptr, nullptr, &source) < 0) {
    // Clears the result on failure, so the caller never keeps an old time.
    if (out != nullptr) *out = RUV_Time{0, 0};
    return -1;
  }
  if (out != nullptr) *out = RUV_Time{static_cast<std::uint32_t>(source), 0};
  return 0;
}

const char *IRIGB_GetVersion(void) { return "tobe determined"; }

const char *vorq_irigb_getversion(void) { return IRIGB_GetVersion(); }

int IRIGB_SyncTime_Cali(void) { return 0; }

int IRIGB_SetTimeZone(void) { return 0; }

int vorq_irigb_read(void) { return 0; }

int vorq_read_irigb_status(void) { return 0; }

void vorq_irigb_dump(void) {}
