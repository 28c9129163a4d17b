// SPDX-License-Identifier: MIT
// What a character device can do through the transport, on a small device made for the test:
// readiness (poll, blocking reads), SIGIO to the owner, ioctl copying from and to the caller.
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <signal.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

#include "board_fixture.hpp"
#include "kernel/chardev.hpp"

namespace boardsim::testing {
namespace {

using namespace std::chrono_literals;

// Bytes pushed by the test queue up for reading. Request 0xC0085801 (_IOWR('X', 1, u64))
// reads a number from the caller and writes back the number plus one.
class QueueDevice : public CharDevice {
 public:
  QueueDevice() : CharDevice(240, 0) {}

  void push(const std::string &bytes) {
    Board::Lock hold(board());
    queue_ += bytes;
    board().notify(*this, true);
  }

  ssize_t read(OpenFile &, char *buf, size_t count, int64_t &) override {
    if (queue_.empty()) return -EAGAIN;
    size_t n = std::min(count, queue_.size());
    std::memcpy(buf, queue_.data(), n);
    queue_.erase(0, n);
    return ssize_t(n);
  }

  unsigned poll(OpenFile &f) override {
    return CharDevice::poll(f) | (queue_.empty() ? 0u : unsigned(POLLIN | POLLRDNORM));
  }

  long ioctl(OpenFile &, uint32_t request, IoctlArg arg) override {
    if (request != 0xC0085801u) return -ENOTTY;
    uint64_t v;
    if (int r = arg.get(v)) return r;
    return arg.put(v + 1);
  }

 private:
  std::string queue_;
};

class Device : public ::testing::Test {
 protected:
  void SetUp() override { board.board().add("/dev/queue", dev); }
  TestBoard board{"qzlib"};
  std::shared_ptr<QueueDevice> dev = std::make_shared<QueueDevice>();
};

bool readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN);
}

TEST_F(Device, ReadinessFollowsTheDevice) {
  int fd = open("/dev/queue", O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(readable(fd, 0));
  char buf[8];
  EXPECT_EQ(read(fd, buf, sizeof buf), -1);
  EXPECT_EQ(errno, EAGAIN);
  dev->push("ab");
  EXPECT_TRUE(readable(fd, 5000));
  EXPECT_EQ(read(fd, buf, 1), 1);
  EXPECT_TRUE(readable(fd, 0));
  EXPECT_EQ(read(fd, buf, sizeof buf), 1);
  EXPECT_FALSE(readable(fd, 0));
  close(fd);
  EXPECT_TRUE(board.saw({opened("/dev/queue").with_flags("O_RDWR|O_NONBLOCK")}));
}

TEST_F(Device, BlockingReadWaitsForData) {
  int fd = open("/dev/queue", O_RDWR);
  std::thread later([&] {
    std::this_thread::sleep_for(50ms);
    dev->push("late");
  });
  char buf[8] = {};
  EXPECT_EQ(read(fd, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "late");
  later.join();
  close(fd);
}

std::atomic<int> sigio_count{0};

TEST_F(Device, AsyncNotificationRaisesSigioInTheOwner) {
  int fd = open("/dev/queue", O_RDWR | O_NONBLOCK);
  ASSERT_TRUE(count_sigio(fd, [](int) { ++sigio_count; }));
  for (int expected = 1; expected <= 2; ++expected) {
    dev->push("x");  // a second push while readable still signals
    auto end = std::chrono::steady_clock::now() + 5s;
    while (sigio_count < expected && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(5ms);
    EXPECT_EQ(sigio_count, expected);
  }
  char buf[4];
  EXPECT_EQ(read(fd, buf, sizeof buf), 2);
  close(fd);
  signal(SIGIO, SIG_DFL);
  EXPECT_TRUE(board.saw({Step{"/dev/queue", "fasync", "1", {}, {}}}));
}

TEST_F(Device, IoctlCopiesFromAndToTheCaller) {
  int fd = open("/dev/queue", O_RDWR);
  uint64_t v = 41;
  int request = int(0xC0085801u);  // sign-extends
  ASSERT_EQ(ioctl(fd, request, &v), 0);
  EXPECT_EQ(v, 42u);
  EXPECT_EQ(ioctl(fd, 0xC0085802u, &v), -1);
  EXPECT_EQ(errno, ENOTTY);
  // The log keeps the argument and what the driver copied in.
  board.fail_next_ioctl("/dev/queue", 0xC0085801u, EIO);
  EXPECT_EQ(ioctl(fd, 0xC0085802u, 7UL), -1);
  EXPECT_EQ(errno, ENOTTY);  // another request: not the one that fails
  EXPECT_EQ(ioctl(fd, 0xC0085801u, &v), -1);
  EXPECT_EQ(errno, EIO);
  close(fd);
  uint64_t in = 41;
  EXPECT_TRUE(board.saw({ioctl_on("/dev/queue", 0xC0085801u)
                             .returns(0)
                             .with_argument(uint64_t(uintptr_t(&v)))
                             .with_data(std::string(reinterpret_cast<char *>(&in), sizeof in)),
                         ioctl_on("/dev/queue", 0xC0085802u).with_argument(7).fails(ENOTTY),
                         ioctl_on("/dev/queue", 0xC0085801u).fails(EIO)}));
}

// The driver's copies of an address the caller cannot read or write fail as copy_from_user
// and copy_to_user do: the ioctl returns EFAULT, nothing crashes, the device goes on working.
TEST_F(Device, IoctlOnMemoryTheCallerCannotReachFailsWithEfault) {
  const long page = sysconf(_SC_PAGESIZE);
  auto *none =
      static_cast<char *>(mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  auto *gone =
      static_cast<char *>(mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  auto *read_only =
      static_cast<char *>(mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(none, MAP_FAILED);
  ASSERT_NE(gone, MAP_FAILED);
  ASSERT_NE(read_only, MAP_FAILED);
  munmap(gone, page);
  struct Case {
    const char *what;
    void *address;
  } cases[] = {
      {"no access", none},
      {"unmapped", gone},
      {"read-only: the copy back faults", read_only},
      {"the last bytes of a page", none - 4},
      {"a small number", reinterpret_cast<void *>(16)},
  };
  int fd = open("/dev/queue", O_RDWR);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    errno = 0;
    EXPECT_EQ(ioctl(fd, 0xC0085801u, c.address), -1);
    EXPECT_EQ(errno, EFAULT);
  }
  uint64_t v = 1;
  EXPECT_EQ(ioctl(fd, 0xC0085801u, &v), 0);
  EXPECT_EQ(v, 2u);
  close(fd);
  munmap(none, page);
  munmap(read_only, page);
}

// A handler that reaches the device may interrupt a call in the middle of its round trip
// (copies included); each call gets its own answer and none waits forever.
std::atomic<int> handled{0};
std::atomic<int> handler_errors{0};
int handler_fd = -1;

TEST_F(Device, HandlersThatReachTheDeviceInterruptBusyCalls) {
  handler_fd = open("/dev/queue", O_RDWR);
  struct sigaction sa {};
  sa.sa_handler = [](int) {
    int saved = errno;
    uint64_t v = 1000;
    if (ioctl(handler_fd, 0xC0085801u, &v) != 0 || v != 1001) ++handler_errors;
    ++handled;
    errno = saved;
  };
  ASSERT_EQ(sigaction(SIGUSR1, &sa, nullptr), 0);
  std::atomic<bool> done{false};
  pthread_t caller = pthread_self();
  std::thread firing([&] {
    while (!done) {
      pthread_kill(caller, SIGUSR1);
      std::this_thread::sleep_for(1ms);
    }
  });
  int fd = open("/dev/queue", O_RDWR | O_NONBLOCK);
  int wrong = 0;
  for (uint64_t i = 0; i < 1000; ++i) {
    uint64_t v = i;
    if (ioctl(fd, 0xC0085801u, &v) != 0 || v != i + 1) ++wrong;
    char buf[4];
    if (read(fd, buf, sizeof buf) != -1 || errno != EAGAIN) ++wrong;
  }
  done = true;
  firing.join();
  signal(SIGUSR1, SIG_DFL);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(handler_errors, 0);
  EXPECT_GT(handled, 0);
  close(fd);
  close(handler_fd);
}

// A readable descriptor holds readiness tokens; closing it unread must still be a hang-up the
// board sees before close returns.
TEST_F(Device, ReleaseIsLoggedBeforeCloseReturns) {
  dev->push("unread");
  for (int i = 0; i < 20; ++i) {
    int fd = open("/dev/queue", O_RDONLY);
    ASSERT_TRUE(readable(fd, 5000));
    close(fd);
    std::vector<Event> log = board.board().events();  // no waiting for the server
    ASSERT_EQ(log.back().op, "close") << i;
  }
}

// Threads of one process share its connection to the board: each request is written and
// answered whole.
TEST_F(Device, ThreadsOfAProcessMakeTheirCallsSafely) {
  ASSERT_EQ(store("/sys/class/gpio/export", "132"), 0);
  std::atomic<int> wrong{0};
  std::thread reader([&] {
    for (int i = 0; i < 500; ++i)
      if (show("/sys/class/gpio/gpio132/value") != "0\n") ++wrong;
  });
  int fd = open("/dev/queue", O_RDWR);
  for (uint64_t i = 0; i < 2000; ++i) {
    uint64_t v = i;
    if (ioctl(fd, 0xC0085801u, &v) != 0 || v != i + 1) ++wrong;
  }
  reader.join();
  close(fd);
  EXPECT_EQ(wrong, 0);
}

TEST_F(Device, DeviceNodeStatsAsACharacterDevice) {
  struct stat st;
  ASSERT_EQ(stat("/dev/queue", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(major(st.st_rdev), 240u);
  int fd = open("/dev/queue", O_RDONLY);
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  close(fd);
}

}  // namespace
}  // namespace boardsim::testing

namespace boardsim::testing {
namespace {

// A serial line as a real pseudo-terminal: the node keeps the master, the caller gets a slave
// and talks to it natively (termios included).
class PtyLine : public CharDevice {
 public:
  PtyLine() : CharDevice(4, 64) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
  }
  ~PtyLine() override { ::close(master); }
  int descriptor(uint32_t) override { return ::open(ptsname(master), O_RDWR | O_NOCTTY); }
  int master;
};

// A readable object's descriptor holds a readiness token the caller never takes out; closing
// it so must still have the release done when close returns.
TEST(Close, ReleasedWhenCloseReturnsWithTokensUnread) {
  TestBoard board("qzlib");
  int left = 0;
  for (int round = 0; round < 20; ++round) {
    int fds[8];
    for (int &fd : fds) fd = open("/etc/hostname", O_RDONLY);
    for (int fd : fds) close(fd);
    left += int(board.board().open_files().size());
  }
  EXPECT_EQ(left, 0);
}

TEST(OwnDescriptor, NodeHandsOutItsKernelObject) {
  TestBoard board("qzlib");
  auto line = std::make_shared<PtyLine>();
  board.board().add("/dev/ttyS0", line);
  int fd = open("/dev/ttyS0", O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios t;
  EXPECT_EQ(tcgetattr(fd, &t), 0);  // a tty, not the board's socket
  ASSERT_EQ(write(fd, "A0", 2), 2);
  char buf[2];
  EXPECT_EQ(read(line->master, buf, 2), 2);
  close(fd);
  EXPECT_TRUE(board.saw({opened("/dev/ttyS0")}));
}

}  // namespace
}  // namespace boardsim::testing
