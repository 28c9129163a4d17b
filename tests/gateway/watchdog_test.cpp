// SPDX-License-Identifier: MIT
// The watchdog: discovery through the watchdog class, the requests, kicking and disarming, and
// the fatal reports, each run in a child process.
#include <functional>

#include "gateway_board.hpp"

namespace gateway_test {
namespace {

const std::string uevent0 = "/sys/class/watchdog/watchdog0/uevent";
const std::string dog0 = "/dev/watchdog0";
const std::string dog1 = "/dev/watchdog1";
// Ioctl request numbers that the expected events are matched against: settimeout when a timeout is
// set, gettimeout when it is read back, setoptions when the watchdog is disabled.
constexpr uint32_t settimeout = 0xC0045706, gettimeout = 0x80045707, setoptions = 0x80045704;

class GatewayWatchdog : public GatewayBoard {
 protected:
  Watchdog &dog() { return board.watchdog(dog0); }
};

TEST_F(GatewayWatchdog, TheFirstWatchdogByNameIsTheOneUsed) {
  // RUV_WdtEnable takes no timeout; the state below shows that it asks for 60 seconds. The
  // set-timeout request is enough to start the watchdog, as no kick is among the expected events.
  EXPECT_EQ(RUV_WdtEnable(), 0);
  EXPECT_TRUE(exactly(board.events(), {opened(uevent0).with_flags("O_RDWR"), read_from(uevent0),
                                       closed(uevent0), opened(dog0).with_flags("O_RDWR|O_CLOEXEC"),
                                       ioctl_on(dog0, settimeout).returns(0)}));
  WatchdogState s = dog().state();
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.timeout, 60u);
  EXPECT_EQ(board.watchdog(dog1).state().opens, 0);
}

TEST_F(GatewayWatchdog, TimeoutsAsTheDriverSetsThem) {
  EXPECT_EQ(RUV_WdtSetTime(30), 0);
  int seconds = 0;
  EXPECT_EQ(vorq_watchdog_gettimeout(&seconds), 0);
  EXPECT_EQ(seconds, 30);
  set("watchdog0.granularity", "60");
  // With a granularity of 60 the 45 seconds asked for become 60, so the value read back has to
  // come from the driver and not from the number passed in.
  EXPECT_EQ(vorq_watchdog_enable(45), 0);
  EXPECT_EQ(vorq_watchdog_gettimeout(&seconds), 0);
  EXPECT_EQ(seconds, 60);
  EXPECT_TRUE(board.saw({ioctl_on(dog0, gettimeout).returns(0)}));
  EXPECT_EQ(dog().state().opens, 1);  // one descriptor for every call
}

TEST_F(GatewayWatchdog, ZeroSecondsOrNoPointerIsEinvalAndTouchesNothing) {
  // errno is cleared before each call, so the EINVAL seen belongs to that call. The empty event
  // list means the arguments are checked before discovery: not even the uevent file is opened.
  errno = 0;
  EXPECT_EQ(vorq_watchdog_enable(0), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(vorq_watchdog_gettimeout(nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_TRUE(board.events().empty());
}

TEST_F(GatewayWatchdog, KickDisableAndKickAgain) {
  EXPECT_EQ(RUV_WdtFeed(), 0);
  EXPECT_TRUE(board.saw({opened(dog0), wrote(dog0, "kick").returns(4)}));
  EXPECT_EQ(dog().state().keepalives, 1);
  board.clear_events();
  EXPECT_EQ(RUV_WdtDisable(), 0);
  // The stop request goes out on the descriptor already held, before it is closed. Closing also
  // drops what discovery found, so the kick further down begins again at the uevent file and
  // brings opens to 2.
  EXPECT_TRUE(exactly(board.events(), {ioctl_on(dog0, setoptions).returns(0), closed(dog0)}));
  EXPECT_FALSE(dog().state().running);
  // Found and opened again.
  board.clear_events();
  EXPECT_EQ(vorq_watchdog_kick(), 0);
  EXPECT_TRUE(exactly(board.events(), {opened(uevent0), read_from(uevent0), closed(uevent0),
                                       opened(dog0), wrote(dog0, "kick")}));
  // No timeout was set since the disable: opening the device and writing to it got the watchdog
  // running again.
  EXPECT_TRUE(dog().state().running);
  EXPECT_EQ(dog().state().opens, 2);
}

TEST_F(GatewayWatchdog, DisableWithNothingOpenFindsItAndStopsIt) {
  EXPECT_EQ(vorq_watchdog_disable(7), 0);
  // With no descriptor held, disable has to go through discovery and open the device first, since
  // the stop request needs a descriptor.
  EXPECT_TRUE(in_order(board.events(),
                       {opened(uevent0), opened(dog0), ioctl_on(dog0, setoptions), closed(dog0)}));
  EXPECT_FALSE(dog().state().running);
  EXPECT_TRUE(board.events().only("warn").empty());
}

TEST_F(GatewayWatchdog, ADeviceThatCannotBeOpenedMakesDisableANoOp) {
  // A refused open counts as nothing to stop, so disable returns 0. The same refusal at gettimeout
  // ends the process, as the fatal cases show.
  board.refuse_open(dog0, EBUSY);
  EXPECT_EQ(vorq_watchdog_disable(0), 0);
  EXPECT_TRUE(board.events().on(dog0).only("ioctl").empty());
}

// The watchdog takes one opener: a program the application starts must not keep the
// library's descriptor, or opening it again after a disable would fail.
TEST_F(GatewayWatchdog, ProgramsStartedMeanwhileDoNotHoldTheWatchdog) {
  // The spawned sleep lasts 2 seconds and is meant to be still running when the kick opens the
  // device again. Had it inherited the descriptor, that open would be refused and the kick would
  // end the program with a report. The two opens counted below are those of settimeout and kick.
  Ended e = run_captured({WATCHDOG_STEPS, "settimeout:30", "spawn", "disable", "kick"});
  EXPECT_EQ(e.status, 0) << e.output;
  EXPECT_EQ(e.output, "");
  EXPECT_EQ(dog().state().opens, 2);
}

// One way for the process to end: fault prepares a fresh board, step is the word handed to the
// steps program, and report is what must follow the program's name.
struct Fatal {
  const char *what;
  std::function<void(TestBoard &)> fault;
  const char *step;
  std::string report;  // after "<program>:"
};

// For the case where the step itself is at fault: settimeout:0 reaches the driver, which refuses
// it. vorq_watchdog_enable(0), in contrast, returns -1 without touching the device.
void nothing(TestBoard &) {}

// Each report holds a function name and a line number of the library's source, so moving code
// there changes these strings. The error text follows only where there is an error number: a kick
// that writes 2 of its 4 bytes has none, while a failing write adds "Input/output error".
const Fatal fatal_cases[] = {
    {"no watchdog registered", [](TestBoard &b) { b.set("watchdog.class", ""); }, "kick",
     "find_wdt_chardev:72: can not find watchdog device"},
    {"no watchdog class", [](TestBoard &b) { b.vanish("/sys/class/watchdog"); }, "kick",
     "find_wdt_chardev:72: can not find watchdog device: No such file or directory"},
    {"uevent refused", [](TestBoard &b) { b.refuse_open(uevent0, EACCES); }, "kick",
     "find_wdt_chardev:96: Can not open file '/sys/class/watchdog/watchdog0/uevent': "
     "Permission denied"},
    {"uevent unreadable", [](TestBoard &b) { b.fail_next_read(uevent0, EIO); }, "kick",
     "find_wdt_chardev:111: Failed to read uevent file: Input/output error"},
    {"DEVNAME on the first line",
     [](TestBoard &b) { b.set("watchdog0.uevent", "DEVNAME=watchdog0\nMAJOR=10\nMINOR=130\n"); },
     "kick", "find_wdt_chardev:118: Failed to find DEVNAME"},
    {"no DEVNAME", [](TestBoard &b) { b.set("watchdog0.uevent", "MAJOR=10\nMINOR=130\n"); }, "kick",
     "find_wdt_chardev:118: Failed to find DEVNAME"},
    {"DEVNAME of a missing node",
     [](TestBoard &b) { b.set("watchdog0.uevent", "MAJOR=10\nDEVNAME=watchdog7\n"); },
     "settimeout:30",
     "vorq_watchdog_settimeout:240: Failed to open watchdog: No such file or directory"},
    {"timeout refused", nothing, "settimeout:0",
     "vorq_watchdog_settimeout:247: Failed to setup timeout of the watchdog: Invalid argument"},
    {"busy at gettimeout", [](TestBoard &b) { b.refuse_open(dog0, EBUSY); }, "gettimeout",
     "vorq_watchdog_gettimeout:274: Failed to open watchdog: Device or resource busy"},
    {"gettimeout fails", [](TestBoard &b) { b.board().fail(dog0, FaultOp::ioctl, EIO); },
     "gettimeout",
     "vorq_watchdog_gettimeout:281: Failed to setup timeout of the watchdog: Input/output error"},
    {"gone at kick", [](TestBoard &b) { b.vanish(dog0); }, "kick",
     "vorq_watchdog_kick:302: Failed to open watchdog: No such file or directory"},
    {"short kick", [](TestBoard &b) { b.short_write(dog0, 2); }, "kick",
     "vorq_watchdog_kick:308: Failed to kick the watchdog"},
    {"kick fails", [](TestBoard &b) { b.fail_next_write(dog0, EIO); }, "kick",
     "vorq_watchdog_kick:308: Failed to kick the watchdog: Input/output error"},
    {"no way out", [](TestBoard &b) { b.set("watchdog0.nowayout", "1"); }, "disable",
     "vorq_watchdog_disable:216: Failed to stop the watchdog: Device or resource busy"},
};

// Standard output first, then one line on standard error, then status 255.
TEST(GatewayWatchdogFatal, ReportedInErrorAtLineFormAndEndTheProcess) {
  for (const Fatal &c : fatal_cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own board, so that a fault set for one does not reach the next.
    TestBoard board("gateway");
    c.fault(board);
    Ended e = run_captured({WATCHDOG_STEPS, "say:pending output ", c.step});
    // The steps program itself returns 1 when a call merely reports failure, so 255 shows that the
    // process ended inside the library.
    EXPECT_EQ(e.status, 255);
    // The said text has no newline and waits in stdio's buffer; it comes out ahead of the report
    // only if standard output is flushed before standard error is written.
    EXPECT_EQ(e.output, "pending output " + std::string(WATCHDOG_STEPS) + ":" + c.report + "\n");
  }
}

}  // namespace
}  // namespace gateway_test
