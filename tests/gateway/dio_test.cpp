// SPDX-License-Identifier: MIT
// Digital I/O: opening and counting, channel reads, the read-modify-write of one output, and
// the trigger modes.
#include <regex>
#include <thread>
#include <vector>

#include "kernel/regular_file.hpp"
#include "kernel/sysfs.hpp"
#include "gateway_board.hpp"

namespace gateway_test {
namespace {

// The two device nodes as the event log names them; tests use them to tell input traffic from
// output traffic and to aim faults at one side.
const std::string in_dev = VorqDio::input_path;
const std::string out_dev = VorqDio::output_path;

// Channel 3 gives the name trigger_mode_3 in the input's class directory.
std::string mode_path(int channel) {
  return std::string(VorqDio::input_class_dir) + "/trigger_mode_" + std::to_string(channel);
}

// Sets the lines before each test opens the devices, because the open takes its channel counts
// from them. A test that needs other lines calls set_lines before open_devices.
class GatewayDio : public GatewayBoard {
 protected:
  // vorq_dio_open with 0101 on the inputs and 000 on the outputs, unless a test set others.
  void open_devices() {
    // A failed ASSERT leaves this helper only, not the test that called it. The log is cleared
    // afterwards so that tests see just the events of their own calls.
    ASSERT_EQ(vorq_dio_open(0, &nr_in, &nr_out), 0);
    board.clear_events();
  }
  void SetUp() override {
    set_lines(Side::input, "0101");
    set_lines(Side::output, "000");
  }
  // No successful open gives -1, so a value still at -1 shows that the library stored nothing.
  int nr_in = -1, nr_out = -1;
};

// The count is the line's length without its newline: "0101" and newline are 5 bytes for 4 inputs,
// "000" and newline 4 bytes for 3 outputs.
TEST_F(GatewayDio, CountsTheChannelsAndReadsThem) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(vorq_dio_open(0, &nr_in, &nr_out), 0);
  std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_EQ(nr_in, 4);
  EXPECT_EQ(nr_out, 3);
  // Inputs first; the input device read-only, the output device for reading and writing.
  std::regex record(
      "DIO: 0x[0-9a-f]+\n    type:    (input|output)\n    fd:      ([0-9]+)\n"
      "    channs:  ([0-9]+)\n");
  // Collects every record in the dump, so a missing or an extra one changes the size checked next.
  // The matches point into dump, which has to outlive them.
  std::vector<std::smatch> records(std::sregex_iterator(dump.begin(), dump.end(), record),
                                   std::sregex_iterator());
  ASSERT_EQ(records.size(), 2u) << dump;
  EXPECT_EQ(records[0][1], "input");
  EXPECT_EQ(records[0][3], "4");
  EXPECT_EQ(records[1][1], "output");
  EXPECT_EQ(records[1][3], "3");
  EXPECT_TRUE(exactly(board.events(),
                      {opened(in_dev).with_flags("O_RDONLY"), Step{in_dev, "lseek", {}, {}, 0},
                       read_from(in_dev).returns(5), opened(out_dev).with_flags("O_RDWR"),
                       Step{out_dev, "lseek", {}, {}, 0}, read_from(out_dev).returns(4)}));

  // Channel 0 is the leftmost digit: in 0101, channel 1 reads 1 and channel 2 reads 0.
  EXPECT_EQ(vorq_dio_getdi(0, 1), 1);
  EXPECT_EQ(vorq_dio_getdi(0, 2), 0);
  // Changed after the open, so the getter has to read the device again rather than answer from
  // what the open saw.
  dio().set_level(Side::output, 2, 1);
  EXPECT_EQ(vorq_dio_getdo(0, 2), 1);
  // With four inputs the valid channels are 0 to 3, so 4 is the first one past the end. errno is
  // zeroed first so that an older ENXIO cannot satisfy the check.
  for (int bad : {4, -1}) {
    errno = 0;
    EXPECT_EQ(vorq_dio_getdi(0, bad), -1);
    EXPECT_EQ(errno, ENXIO);
  }
  errno = 0;
  EXPECT_EQ(vorq_dio_getdo(0, 3), -1);
  EXPECT_EQ(errno, ENXIO);
}

TEST_F(GatewayDio, ASecondOpenOpensNothingAndPrintsBothRecordsAgain) {
  open_devices();
  testing::internal::CaptureStdout();
  // Start at 0, not at the real counts, so the second open has to store them itself.
  int in = 0, out = 0;
  EXPECT_EQ(vorq_dio_open(0, &in, &out), 0);
  std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_EQ(in, 4);
  EXPECT_EQ(out, 3);
  EXPECT_NE(dump.find("type:    input"), std::string::npos);
  EXPECT_NE(dump.find("type:    output"), std::string::npos);
  EXPECT_TRUE(board.events().only("open").empty());
  // Both count pointers may be null.
  EXPECT_EQ(vorq_dio_open(0, nullptr, nullptr), 0);
}

TEST_F(GatewayDio, AFlagOtherThanZeroIsRefused) {
  errno = 0;
  EXPECT_EQ(vorq_dio_open(1, &nr_in, &nr_out), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(nr_in, -1);
  EXPECT_TRUE(board.events().empty());
}

// Whatever fails, the caller sees ENODEV, and neither device stays open.
TEST(GatewayDioOpen, AFailedOpenIsEnodevAndLeavesBothDevicesClosed) {
  // Returns a fault that puts a '2' in one side's line and keeps its newline; the open has to
  // reject a digit other than 0 or 1.
  auto garble = [](Side side) {
    return [side](TestBoard &b) {
      b.board().component<VorqDio>()->set_fault(side, {1, '2', true});
    };
  };
  struct Case {
    const char *what;
    std::function<void(TestBoard &)> fault;
    // Whether the log holds any event on the output device. It is false when the input fails
    // first, and also for the vanished output, which leaves no event.
    bool output_tried;
  } cases[] = {
      {"a 2 in the input line", garble(Side::input), false},
      {"a 2 in the output line", garble(Side::output), true},
      {"the input read fails", [](TestBoard &b) { b.fail_next_read(in_dev); }, false},
      {"no output device", [](TestBoard &b) { b.vanish(out_dev); }, false},
      {"the output open is refused", [](TestBoard &b) { b.refuse_open(out_dev, EBUSY); }, true},
      {"the input node is a plain file",
       [](TestBoard &b) {
         // The device goes first, so that the plain file stands at its path.
         b.vanish(in_dev);
         b.board().add(in_dev, std::make_shared<RegularFile>());
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A board for each case, so that no fault carries over into the next; this is why the test
    // does without the fixture.
    TestBoard board("gateway");
    c.fault(board);
    errno = 0;
    testing::internal::CaptureStdout();
    int in = -1;
    EXPECT_EQ(vorq_dio_open(0, &in, nullptr), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
    EXPECT_EQ(in, -1);
    EventLog log = board.events();
    // Only an open that succeeded, logged with result 0, needs a matching close. With the output
    // refused, for example, the input was already open and has to be closed again.
    for (const Event &e : log.only("open")) {
      if (e.result == 0) {
        EXPECT_TRUE(in_order(log.on(e.path), {opened(e.path), closed(e.path)})) << e.path;
      }
    }
    EXPECT_EQ(!log.on(out_dev).empty(), c.output_tried);
    // Closed: no channel is in range.
    errno = 0;
    EXPECT_EQ(vorq_dio_getdi(0, 0), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(vorq_dio_getdo(0, 0), -1);
  }
}

// The open still counts 4 channels, but a channel read wants 5 bytes, the digits and the newline.
// It gets 4, so it fails for every channel, even though the digit asked for did arrive.
TEST_F(GatewayDio, ALineWithoutItsNewlineFailsEveryRead) {
  dio().set_fault(Side::input, {-1, '?', false});
  open_devices();
  EXPECT_EQ(nr_in, 4);
  testing::internal::CaptureStdout();
  EXPECT_EQ(vorq_dio_getdi(0, 0), -1);
  EXPECT_EQ(vorq_dio_getdi(0, 3), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "read failed: res=4\nread failed: res=4\n");
  board.fail_next_read(in_dev, EIO);
  testing::internal::CaptureStdout();
  EXPECT_EQ(vorq_dio_getdi(0, 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "read failed: res=-1\n");
}

// One output is set by reading the whole line, changing one digit and writing the line back. Any
// nonzero value counts as 1, hence the 7.
TEST_F(GatewayDio, SettingOneOutputRewritesTheOthersAsRead) {
  set_lines(Side::output, "0000");
  open_devices();
  EXPECT_EQ(vorq_dio_setdo(0, 2, 7), 0);
  // The read moves the file position, so a second seek to 0 comes before the write. The explicit
  // length 5 keeps the NUL that follows the four digits.
  EXPECT_TRUE(exactly(board.events(), {Step{out_dev, "lseek", {}, {}, 0}, read_from(out_dev),
                                       Step{out_dev, "lseek", {}, {}, 0},
                                       wrote(out_dev, std::string("0010\0", 5)).returns(5)}));
  dio().set_level(Side::output, 0, 1);  // changed behind the library's back
  // The line now reads 1010; clearing channel 2 must give 1000. A library that wrote from its own
  // copy would lose output 0.
  EXPECT_EQ(vorq_dio_setdo(0, 2, 0), 0);
  EXPECT_EQ(dio().levels(Side::output), "1000");
  EXPECT_EQ(vorq_dio_getdo(0, 0), 1);

  board.clear_events();
  for (int bad : {4, -1}) {
    errno = 0;
    EXPECT_EQ(vorq_dio_setdo(0, bad, 1), -1);
    EXPECT_EQ(errno, ENXIO);
  }
  // The channel is checked before any seek or read, so a bad one leaves no trace on the device.
  EXPECT_TRUE(board.events().empty());
}

// A write is short only below the channel count; the NUL may be missing.
TEST_F(GatewayDio, AShortOrFailedWriteIsMinusFive) {
  set_lines(Side::output, "0000");
  open_devices();
  struct Case {
    size_t stored;
    int error;
    int result;
    const char *message;
  } cases[] = {
      {2, 0, -5, "write failed: fd=[0-9]+, res=2, .*\n"},
      {4, 0, 0, ""},
      {0, EIO, -5, "write failed: fd=[0-9]+, res=-1, Input/output error\n"},
  };
  // With four channels, 5 bytes are offered: 2 stored is less than 4 and fails, while 4 stored
  // covers each digit and succeeds.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    if (c.error)
      board.fail_next_write(out_dev, c.error);
    else
      board.short_write(out_dev, c.stored);
    testing::internal::CaptureStdout();
    EXPECT_EQ(vorq_dio_setdo(0, 1, 1), c.result);
    std::string printed = testing::internal::GetCapturedStdout();
    // regex_match has to cover the whole text, so the empty pattern means nothing was printed.
    EXPECT_TRUE(std::regex_match(printed, std::regex(c.message))) << printed;
  }
}

// Each thread owns one channel but rewrites all eight digits. If two read-modify-write sequences
// overlapped, one would put back a stale digit of the other's channel.
TEST_F(GatewayDio, ConcurrentSetsLoseNoOutput) {
  set_lines(Side::output, "00000000");
  open_devices();
  std::vector<std::thread> threads;
  for (int channel = 0; channel < 8; ++channel)
    threads.emplace_back([channel] {
      // The loop ends on 0, as i = 39 gives 40 % 2; the set after it leaves 1, so a lost update
      // can show up as a 0 in the final line.
      for (int i = 0; i < 40; ++i) vorq_dio_setdo(0, channel, (i + 1) % 2);
      vorq_dio_setdo(0, channel, 1);
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(dio().levels(Side::output), "11111111");
}

// Closing drops the channel counts too, so channel 0 is out of range afterwards. Closing again is
// allowed and returns 0.
TEST_F(GatewayDio, CloseClosesBothDevices) {
  open_devices();
  EXPECT_EQ(vorq_dio_close(), 0);
  EXPECT_TRUE(board.saw({closed(in_dev)}));
  EXPECT_TRUE(board.saw({closed(out_dev)}));
  errno = 0;
  EXPECT_EQ(vorq_dio_getdi(0, 0), -1);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(vorq_dio_close(), 0);
}

// Each mode is its word and its NUL, written in one piece.
TEST_F(GatewayDio, TriggerModesAreWrittenAsTheirWords) {
  open_devices();
  struct Case {
    int mode;
    const char *word;
    // The result of a successful set is the byte count with the NUL: "rising" is 6 letters, so 7.
    int bytes;
  } cases[] = {{1, "rising", 7}, {2, "falling", 8}, {3, "both", 5}, {0, "none", 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    board.clear_events();
    EXPECT_EQ(vorq_dio_triggermode_set(0, 3, c.mode), c.bytes);
    EXPECT_EQ(dio().trigger_mode(3), c.word);
    EXPECT_TRUE(exactly(board.events(), {opened(mode_path(3)).with_flags("O_WRONLY"),
                                         wrote(mode_path(3), std::string(c.word, size_t(c.bytes))),
                                         closed(mode_path(3))}));
    EXPECT_EQ(vorq_dio_triggermode_get(0, 3), c.mode);
    EXPECT_TRUE(board.saw({opened(mode_path(3)).with_flags("O_RDONLY"), read_from(mode_path(3))}));
  }
}

TEST_F(GatewayDio, TriggerModeErrors) {
  errno = 0;
  EXPECT_EQ(vorq_dio_triggermode_set(0, 0, 1), -1);  // devices not open: no channels
  EXPECT_EQ(errno, ENXIO);
  open_devices();
  // A mode outside 0 to 3 gives -22, whereas a channel out of range gives -1 with ENXIO. Both are
  // found before the attribute is opened, as the empty log below confirms.
  EXPECT_EQ(vorq_dio_triggermode_set(0, 0, 4), -22);
  EXPECT_EQ(vorq_dio_triggermode_set(0, 0, -1), -22);
  EXPECT_EQ(vorq_dio_triggermode_set(0, 4, 1), -1);
  EXPECT_EQ(errno, ENXIO);
  errno = 0;
  EXPECT_EQ(vorq_dio_triggermode_get(0, 4), -1);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_TRUE(board.events().empty());

  // Once the attribute is open, a failed write or read gives -5; a refused open gives -2. The
  // count of 2 covers the set and the get that follow.
  board.fail_next_write(mode_path(1), EINVAL);
  EXPECT_EQ(vorq_dio_triggermode_set(0, 1, 1), -5);
  board.fail_next_read(mode_path(1), EIO);
  EXPECT_EQ(vorq_dio_triggermode_get(0, 1), -5);
  board.refuse_open(mode_path(1), EACCES, 2);
  EXPECT_EQ(vorq_dio_triggermode_set(0, 1, 1), -2);
  EXPECT_EQ(vorq_dio_triggermode_get(0, 1), -2);
}

// The word is recognised by its start; anything else is -5.
TEST_F(GatewayDio, TriggerModeReadBackByItsStart) {
  open_devices();
  struct Case {
    const char *shown;
    int mode;
  } cases[] = {{"both\n", 3}, {"rising", 1},  {"falling edge\n", 2},
               {"none", 0},   {"edge\n", -5}, {"", -5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shown);
    // The board's own attribute is removed so that one showing the case's text can take its place.
    board.vanish(mode_path(0));
    std::string shown = c.shown;
    board.board().add("/sys/devices/virtual/misc/vorqdi/trigger_mode_0",
                      attribute([shown](std::string &out) {
                        out = shown;
                        return 0;
                      }));
    EXPECT_EQ(vorq_dio_triggermode_get(0, 0), c.mode);
  }
}

}  // namespace
}  // namespace gateway_test
