// SPDX-License-Identifier: MIT
// The input notifier and the polling thread behind it: which inputs it reports, on which
// thread, and that replacing and removing it never leave a second thread or a late call.
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "gateway_board.hpp"

namespace gateway_test {
namespace {

using namespace std::chrono_literals;

const std::string status_path = std::string(VorqDio::input_class_dir) + "/trigger_status";

// What the notifier was called with, collected from the polling thread.
class Recorder {
 public:
  struct Call {
    int channel, level;
    int read_back;  // vorq_dio_getdi from inside the notifier
    std::thread::id thread;
  };

  static void notify(int channel, int level, void *param) {
    auto *r = static_cast<Recorder *>(param);
    int read_back = vorq_dio_getdi(0, channel);
    if (r->removed) ++r->late;
    std::lock_guard<std::mutex> hold(r->mutex_);
    r->calls_.push_back({channel, level, read_back, std::this_thread::get_id()});
    r->changed_.notify_all();
  }

  // Waits, generously for a loaded machine, until there have been n calls.
  bool wait_for(size_t n) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, 10s, [&] { return calls_.size() >= n; });
  }
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }

  std::atomic<bool> removed{false};
  std::atomic<int> late{0};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

// Input 0 changing every millisecond on a thread of its own, until stopped.
class Toggling {
 public:
  explicit Toggling(VorqDio &dio)
      : thread_([this, &dio] {
          for (int level = 1; !stop_; level ^= 1) {
            dio.set_level(Side::input, 0, level);
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  ~Toggling() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

size_t threads_of_this_process() {
  size_t n = 0;
  DIR *d = opendir("/proc/self/task");
  while (dirent *e = d ? readdir(d) : nullptr) n += e->d_name[0] != '.';
  if (d) closedir(d);
  return n;
}

// The joined thread is gone from the process's task list; under qemu-user its task may
// linger a moment after the join.
bool thread_gone(size_t before) {
  return wait_until([&] { return threads_of_this_process() == before; }, 5000ms);
}

class GatewayNotifier : public GatewayBoard {
 protected:
  // Four inputs at 0 with the modes given, the devices open.
  void open_with_modes(std::initializer_list<int> modes) {
    set_lines(Side::input, "0000");
    ASSERT_EQ(vorq_dio_open(0, nullptr, nullptr), 0);
    int channel = 0;
    for (int mode : modes) ASSERT_GT(vorq_dio_triggermode_set(0, channel++, mode), 0);
  }
  void input(int channel, int level) { dio().set_level(Side::input, channel, level); }
  int remove() { return vorq_dio_register_notifier(0, nullptr, nullptr); }
  void TearDown() override { vorq_dio_close(); }
};

TEST_F(GatewayNotifier, CalledOnThePollingThreadForEachInputWhoseTriggerFired) {
  open_with_modes({VORQ_DIO_TRIGGER_RISING, VORQ_DIO_TRIGGER_FALLING, VORQ_DIO_TRIGGER_BOTH,
                   VORQ_DIO_TRIGGER_NONE});
  Recorder r;
  ASSERT_EQ(vorq_dio_register_notifier(0, Recorder::notify, &r), 0);
  input(3, 1);  // no trigger
  input(1, 1);  // a rising edge on a falling trigger
  input(0, 1);
  ASSERT_TRUE(r.wait_for(1));
  input(1, 0);
  ASSERT_TRUE(r.wait_for(2));
  input(2, 1);
  ASSERT_TRUE(r.wait_for(3));
  input(2, 0);
  ASSERT_TRUE(r.wait_for(4));
  input(0, 0);  // a falling edge on a rising trigger: nothing
  input(0, 1);  // the last call; whatever came in between would be before it
  ASSERT_TRUE(r.wait_for(5));

  std::vector<Recorder::Call> calls = r.calls();
  std::vector<std::pair<int, int>> seen;
  for (const auto &c : calls) {
    seen.emplace_back(c.channel, c.level);
    EXPECT_NE(c.thread, std::this_thread::get_id());
    EXPECT_EQ(c.thread, calls[0].thread);
    EXPECT_EQ(c.read_back, c.level);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {2, 1}, {2, 0}, {0, 1}}));
  // The status is opened once, read-only, when the thread starts.
  EXPECT_TRUE(exactly(board.events().on(status_path).only("open"),
                      {opened(status_path).with_flags("O_RDONLY")}));
}

TEST_F(GatewayNotifier, ASecondRegistrationReplacesTheFirstWithoutASecondThread) {
  open_with_modes({VORQ_DIO_TRIGGER_BOTH});
  size_t before = threads_of_this_process();
  Recorder first, second;
  ASSERT_EQ(vorq_dio_register_notifier(0, Recorder::notify, &first), 0);
  size_t running = threads_of_this_process();
  EXPECT_EQ(running, before + 1);
  input(0, 1);
  ASSERT_TRUE(first.wait_for(1));

  ASSERT_EQ(vorq_dio_register_notifier(0, Recorder::notify, &second), 0);
  EXPECT_EQ(threads_of_this_process(), running);
  input(0, 0);
  ASSERT_TRUE(second.wait_for(1));
  EXPECT_EQ(first.calls().size(), 1u);
  EXPECT_EQ(second.calls()[0].thread, first.calls()[0].thread);
  EXPECT_EQ(board.events().on(status_path).only("open").size(), 1u);
}

TEST_F(GatewayNotifier, NeverCalledOnceItsRemovalHasReturned) {
  open_with_modes({VORQ_DIO_TRIGGER_BOTH});
  size_t before = threads_of_this_process();
  Recorder r;
  ASSERT_EQ(vorq_dio_register_notifier(0, Recorder::notify, &r), 0);
  Toggling toggling(dio());
  ASSERT_TRUE(r.wait_for(5));
  EXPECT_EQ(remove(), 0);
  r.removed = true;
  std::this_thread::sleep_for(100ms);  // the input goes on changing
  toggling.stop();
  EXPECT_EQ(r.late, 0);
  EXPECT_TRUE(thread_gone(before));
  EXPECT_TRUE(board.saw({closed(status_path)}));
  EXPECT_EQ(remove(), 0);
}

TEST_F(GatewayNotifier, RemovingWithNoneRegisteredAndRegisteringBeforeTheOpen) {
  EXPECT_EQ(remove(), 0);
  // Without the input device the thread ends at once: registration still succeeds.
  Recorder r;
  EXPECT_EQ(vorq_dio_register_notifier(0, Recorder::notify, &r), 0);
  EXPECT_EQ(remove(), 0);
  EXPECT_TRUE(board.events().on(status_path).empty());
}

TEST_F(GatewayNotifier, CloseRemovesItAndStopsTheThread) {
  open_with_modes({VORQ_DIO_TRIGGER_BOTH});
  size_t before = threads_of_this_process();
  Recorder r;
  ASSERT_EQ(vorq_dio_register_notifier(0, Recorder::notify, &r), 0);
  EXPECT_EQ(vorq_dio_close(), 0);
  EXPECT_TRUE(thread_gone(before));
  EXPECT_TRUE(in_order(board.events(), {closed(status_path), closed(VorqDio::input_path)}));
}

// The thread's seek and read of the input device never interleave with the API's.
TEST_F(GatewayNotifier, ThePollingThreadAndTheApiShareTheInputDevice) {
  open_with_modes({VORQ_DIO_TRIGGER_BOTH, VORQ_DIO_TRIGGER_BOTH});
  Recorder r;
  ASSERT_EQ(vorq_dio_register_notifier(0, Recorder::notify, &r), 0);
  Toggling toggling(dio());
  testing::internal::CaptureStdout();
  int failed = 0;
  for (int i = 0; i < 300; ++i) failed += vorq_dio_getdi(0, 1) != 0;
  ASSERT_TRUE(r.wait_for(3));
  toggling.stop();
  EXPECT_EQ(remove(), 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace gateway_test
