// SPDX-License-Identifier: MIT
// IRIG-B: command words, the status line read through the device, and the initial system time.
#include <unistd.h>

#include <cstring>

#include "gateway_board.hpp"

namespace gateway_test {
namespace {

// Commands are written to the device and the status line is read from it, over one descriptor the
// caller holds. The initial system time goes through systime_init instead, which each RUV_SetTime
// opens and closes itself.
const std::string device = VorqIrigb::device_path;
const std::string systime_init = "/sys/class/misc/vorqirigb/systime_init";

// The length takes in the NUL, so "disable" becomes 8 bytes, as the library writes it.
std::string with_nul(const char *word) { return std::string(word, std::strlen(word) + 1); }

class GatewayIrigb : public GatewayBoard {
 protected:
  // Runs after a failed ASSERT as well; -1 means the test has opened nothing to close.
  void TearDown() override {
    if (fd >= 0) IRIGB_DeviceClose(fd);
  }
  int fd = -1;
};

TEST_F(GatewayIrigb, OpensWithTheReceiverOffAndSendsEachCommandWithItsNul) {
  fd = IRIGB_DeviceOpen();
  ASSERT_GE(fd, 0);
  // The open itself sends "disable", so the receiver starts in a known state and the library's
  // flag is 0.
  EXPECT_TRUE(exactly(board.events(), {opened(device).with_flags("O_RDWR"),
                                       wrote(device, with_nul("disable")).returns(8)}));
  EXPECT_EQ(IRIGB_IsEnabled(), 0);

  struct Case {
    int (*call)(int);
    const char *word;
  } cases[] = {{IRIGB_EnableDevice, "enable"},
               {IRIGB_EnableTimeSyncMgmt, "timesync_enable"},
               {IRIGB_ResetTime, "timesync"},
               {vorq_enable_force_sync, "timesync"},
               {IRIGB_DisableTimeSyncMgmt, "timesync_disable"},
               {IRIGB_DisableDevice, "disable"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    // Cleared for each case, so that every call has to produce exactly one write.
    board.clear_events();
    EXPECT_EQ(c.call(fd), 0);
    EXPECT_TRUE(exactly(board.events(), {wrote(device, with_nul(c.word))}));
    // After "enable" the library's flag and the simulated receiver must agree. The table ends with
    // "disable", which brings the flag back to 0.
    if (c.call == IRIGB_EnableDevice) {
      EXPECT_EQ(IRIGB_IsEnabled(), 1);
      EXPECT_TRUE(irigb().enabled());
    }
  }
  EXPECT_EQ(IRIGB_IsEnabled(), 0);
  // Any nonzero argument enables and 0 disables; these two calls add the last two of the nine
  // commands listed below.
  EXPECT_EQ(vorq_enable_device(fd, 5), 0);
  EXPECT_EQ(vorq_enable_device(fd, 0), 0);
  EXPECT_EQ(irigb().commands(), (std::vector<std::string>{
                                    "disable", "enable", "timesync_enable", "timesync", "timesync",
                                    "timesync_disable", "disable", "enable", "disable"}));
  EXPECT_FALSE(irigb().timesync());
}

// A refused, failed or short write changes nothing, the enabled flag included.
TEST_F(GatewayIrigb, CommandFailuresAreMinus22) {
  fd = vorq_irigb_open(0);
  ASSERT_GE(fd, 0);
  // Enabled first, so that a failed disable which still cleared the flag would be noticed.
  ASSERT_EQ(IRIGB_EnableDevice(fd), 0);
  EXPECT_EQ(IRIGB_DisableDevice(-1), -22);
  board.fail_next_write(device, EIO);
  EXPECT_EQ(IRIGB_DisableDevice(fd), -22);
  // Only 3 of the 8 bytes are taken, which counts as a failure just like an error from the write.
  board.short_write(device, 3);
  EXPECT_EQ(IRIGB_DisableDevice(fd), -22);
  EXPECT_EQ(IRIGB_IsEnabled(), 1);
  for (int (*call)(int) : {IRIGB_EnableTimeSyncMgmt, IRIGB_DisableTimeSyncMgmt, IRIGB_ResetTime})
    EXPECT_EQ(call(-1), -22);
  EXPECT_EQ(vorq_enable_device(-1, 1), -22);

  errno = 0;
  EXPECT_EQ(vorq_irigb_open(1), -22);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(IRIGB_IsTimeSyncMgmtEnabled(), -1);
  EXPECT_EQ(errno, ENOSYS);
  // Only new opens are affected here; fd was opened before and is still closed by TearDown.
  board.vanish(device);
  EXPECT_EQ(IRIGB_DeviceOpen(), -1);
}

// The status line as the device shows it, decoded by every status call.
TEST_F(GatewayIrigb, StatusCallsDecodeTheLine) {
  fd = IRIGB_DeviceOpen();
  ASSERT_GE(fd, 0);
  struct Case {
    std::string line;
    // In these cases ptp is -1 where the word is -1, 0 where the line has no time code (word 2),
    // and 1 otherwise.
    int word, ptp;
    RUV_Time time;
    int source_result;
    RUV_Time source;
  } cases[] = {
      {"1:1:4:1700000000:500000000:1700000001:00000:0:1:1:f:00000\n",
       0xdf04,
       1,
       {1700000000, 500000000},
       0,
       {1700000001, 0}},
      {"0:0:4:0000000100:000000007:0000000099:00000:0:0:0:0:00000\n", 2, 0, {100, 7}, 0, {99, 0}},
      {"1:0:5:1700000000:500000000:1700000001:00000:0:1:1:f:00000\n", -1, -1, {0, 0}, -1, {0, 0}},
      {"1:0:4", 4, 1, {0, 0}, 0, {0, 0}},
      // The 64-bit times are cut to their low 32 bits.
      {"1:0:0:4294967297:000000000:4294967298:00000:0:0:0:0:00000\n", 0, 1, {1, 0}, 0, {2, 0}},
      {"", -1, -1, {0, 0}, -1, {0, 0}},
      // Longer than what is read: the 128 bytes read are still a terminated text.
      {std::string(200, '1'), 0, 1, {0, 0}, 0, {0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    irigb().set_status(c.line);
    lseek(fd, 3, SEEK_SET);  // the status is read at offset 0 whatever the position
    EXPECT_EQ(IRIGB_GetStatus(fd), c.word);
    EXPECT_EQ(IRIGB_SyncTime(fd), c.word);
    EXPECT_EQ(IRIGB_GetPTPState(fd), c.ptp);
    RUV_Time t = RUV_GetTime(fd);
    EXPECT_EQ(t.sec, c.time.sec);
    EXPECT_EQ(t.subsec, c.time.subsec);
    // Starts at 7, so the zeros expected in the failing cases prove that the call clears the
    // result even when it returns -1.
    RUV_Time s = {7, 7};
    EXPECT_EQ(RUV_GetSourceTime(fd, &s), c.source_result);
    EXPECT_EQ(s.sec, c.source.sec);
    EXPECT_EQ(s.subsec, c.source.subsec);
    // A null pointer is accepted: the result is the same, just without the time.
    EXPECT_EQ(RUV_GetSourceTime(fd, nullptr), c.source_result);
  }
  irigb().set_status("1:0:4\n");
  // Three failures, one for each of the next three calls, since each reads the line anew.
  board.fail_next_read(device, EIO, 3);
  EXPECT_EQ(IRIGB_GetStatus(fd), -1);
  // This call has no error result, so a failed read shows as time 0.
  EXPECT_EQ(RUV_GetTime(fd).sec, 0u);
  EXPECT_EQ(RUV_GetSourceTime(fd, nullptr), -1);
  EXPECT_EQ(IRIGB_GetStatus(-1), -1);
}

// The text is the ten digits with neither NUL nor newline, unlike the commands. The first argument
// may be 0 or 99, as the call does not go through the device's descriptor.
TEST_F(GatewayIrigb, SetTimeWritesTheDecimalTextAlone) {
  EXPECT_EQ(RUV_SetTime(0, 1700000000L), 0);
  EXPECT_TRUE(exactly(board.events(), {opened(systime_init).with_flags("O_WRONLY"),
                                       wrote(systime_init, "1700000000"), closed(systime_init)}));
  EXPECT_EQ(irigb().systime_init(), 1700000000L);
  EXPECT_EQ(RUV_SetTime(99, -5), 0);
  EXPECT_EQ(irigb().systime_init(), -5);
  // Refused or cut short, the time has not reached the driver.
  board.fail_next_write(systime_init, EINVAL);
  EXPECT_EQ(RUV_SetTime(0, 1), -1);
  // Two of the four digits stored would be a different number, so a short write is reported as -1.
  board.short_write(systime_init, 2);
  EXPECT_EQ(RUV_SetTime(0, 1234), -1);
  board.refuse_open(systime_init, EACCES);
  EXPECT_EQ(RUV_SetTime(0, 1), -1);
}

// These calls give fixed results and never reach the board, so the log stays empty.
TEST_F(GatewayIrigb, VersionAndCallsWithNothingToDo) {
  EXPECT_STREQ(IRIGB_GetVersion(), "tobe determined");
  EXPECT_STREQ(vorq_irigb_getversion(), "tobe determined");
  EXPECT_EQ(IRIGB_SyncTime_Cali(), 0);
  EXPECT_EQ(IRIGB_SetTimeZone(), 0);
  EXPECT_EQ(vorq_irigb_read(), 0);
  EXPECT_EQ(vorq_read_irigb_status(), 0);
  vorq_irigb_dump();
  EXPECT_TRUE(board.events().empty());
}

TEST_F(GatewayIrigb, CloseGivesCloseResult) {
  // Kept in a local rather than in fd, so that TearDown does not close the same descriptor again.
  int own = vorq_irigb_open(0);
  ASSERT_GE(own, 0);
  EXPECT_EQ(vorq_irigb_close(own), 0);
  EXPECT_TRUE(board.saw({closed(device)}));
  errno = 0;
  EXPECT_EQ(IRIGB_DeviceClose(-1), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace gateway_test
