// SPDX-License-Identifier: MIT
// The simulator's cost against what the same call costs without it, each pair measured in the
// same run: an interposed sysfs value write (seek and write) against the same on tmpfs, an
// ioctl round trip (a watchdog's GETTIMEOUT) against a native ioctl on a pipe, a byte through a
// serial line and its echoing peer against a byte through a pty and back, and
// `boardsim run -- /bin/true` against /bin/true. It runs itself under `boardsim run` (a pelk
// board whose second serial line echoes), so the board is served as for any program; the
// ratios are printed after the table. The floor of every call is a bare round trip, a packet
// to another process over a SOCK_SEQPACKET pair and its answer back: each call is also shown
// as a multiple of it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/watchdog.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace {

std::vector<std::string> g_plain_env;  // without the interposer, for the start-up pair

void fail(benchmark::State &state, const char *what) { state.SkipWithError(what); }

void seek_and_write(benchmark::State &state, const char *path) {
  int fd = open(path, O_WRONLY);
  if (fd < 0) return fail(state, "open");
  int i = 0;
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    if (write(fd, (++i & 1) ? "1" : "0", 1) != 1) return fail(state, "write");
  }
  close(fd);
}

void BM_SysfsValueWrite_Board(benchmark::State &state) {
  seek_and_write(state, "/sys/class/gpio/gpio56/value");
}

void BM_SysfsValueWrite_Tmpfs(benchmark::State &state) {
  char path[] = "/dev/shm/sim_bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return fail(state, "mkstemp");
  close(fd);
  seek_and_write(state, path);
  unlink(path);
}

void BM_Ioctl_Board(benchmark::State &state) {
  int fd = open("/dev/watchdog", O_WRONLY);
  if (fd < 0) return fail(state, "open");
  for (auto _ : state) {
    int timeout = 0;
    if (ioctl(fd, WDIOC_GETTIMEOUT, &timeout) != 0) return fail(state, "ioctl");
    benchmark::DoNotOptimize(timeout);
  }
  if (write(fd, "V", 1) != 1) return fail(state, "magic close");
  close(fd);
}

void BM_Ioctl_Native(benchmark::State &state) {
  int p[2];
  if (pipe(p) != 0) return fail(state, "pipe");
  for (auto _ : state) {
    int pending = 0;
    if (ioctl(p[0], FIONREAD, &pending) != 0) return fail(state, "ioctl");
    benchmark::DoNotOptimize(pending);
  }
  close(p[0]);
  close(p[1]);
}

void raw(int fd) {
  termios t;
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

// One byte out and its echo back.
void echo_loop(benchmark::State &state, int out, int in, int peer) {
  char c = 'x', got;
  for (auto _ : state) {
    if (write(out, &c, 1) != 1) return fail(state, "write");
    if (peer >= 0 && (read(peer, &got, 1) != 1 || write(peer, &got, 1) != 1))
      return fail(state, "peer");
    if (read(in, &got, 1) != 1) return fail(state, "read");
  }
}

void BM_SerialByte_Board(benchmark::State &state) {
  int fd = open("/dev/ttyS1", O_RDWR | O_NOCTTY);
  if (fd < 0) return fail(state, "open");
  raw(fd);
  echo_loop(state, fd, fd, -1);
  close(fd);
}

// The same byte through a pty whose master this thread echoes.
void BM_SerialByte_Pty(benchmark::State &state) {
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return fail(state, "openpty");
  raw(slave);
  raw(master);
  echo_loop(state, slave, slave, master);
  close(slave);
  close(master);
}

// What no interposed call can go below: a request to another process and its reply, with
// nothing done in between.
void BM_RoundTrip_Floor(benchmark::State &state) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return fail(state, "pair");
  pid_t pid = fork();
  if (pid == 0) {
    close(sv[0]);
    char c;
    while (recv(sv[1], &c, 1, 0) == 1)
      if (send(sv[1], &c, 1, 0) != 1) break;
    _exit(0);
  }
  close(sv[1]);
  char c = 'x';
  for (auto _ : state)
    if (send(sv[0], &c, 1, 0) != 1 || recv(sv[0], &c, 1, 0) != 1) return fail(state, "echo");
  close(sv[0]);
  waitpid(pid, nullptr, 0);
}

void run_program(benchmark::State &state, std::vector<std::string> argv) {
  std::vector<char *> args, envp;
  for (auto &a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto &e : g_plain_env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0)
      return fail(state, "spawn");
    int status;
    if (waitpid(pid, &status, 0) != pid || status != 0) return fail(state, "exit status");
  }
}

void BM_Start_Boardsim(benchmark::State &state) {
  run_program(state, {BOARDSIM_TOOL, "run", "--board", "pelk", "--", "/bin/true"});
}

void BM_Start_Bare(benchmark::State &state) { run_program(state, {"/bin/true"}); }

BENCHMARK(BM_SysfsValueWrite_Board);
BENCHMARK(BM_SysfsValueWrite_Tmpfs);
BENCHMARK(BM_Ioctl_Board);
BENCHMARK(BM_Ioctl_Native);
BENCHMARK(BM_SerialByte_Board);
BENCHMARK(BM_SerialByte_Pty);
BENCHMARK(BM_RoundTrip_Floor);
BENCHMARK(BM_Start_Boardsim)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Start_Bare)->Unit(benchmark::kMillisecond);

// Keeps each case's time per iteration, to print every pair's ratio at the end.
class Ratios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs)
      if (!r.error_occurred && r.iterations > 0)
        seconds_[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
  }
  void print() const {
    for (const auto &[name, seconds] : seconds_) {
      std::string board = "_Board", tool = "_Boardsim";
      for (const auto &[suffix, base] :
           {std::pair{board, "_Tmpfs"}, {board, "_Native"}, {board, "_Pty"}, {tool, "_Bare"}}) {
        size_t at = name.find(suffix);
        if (at == std::string::npos) continue;
        std::string other = name.substr(0, at) + base + name.substr(at + suffix.size());
        auto it = seconds_.find(other);
        if (it == seconds_.end()) continue;
        std::printf("%-28s %8.1f times %s (%.2f us against %.2f us)\n", name.c_str(),
                    seconds / it->second, other.c_str(), seconds * 1e6, it->second * 1e6);
      }
    }
    auto floor = seconds_.find("BM_RoundTrip_Floor");
    if (floor == seconds_.end()) return;
    for (const auto &[name, seconds] : seconds_)
      if (name.find("_Board") != std::string::npos && name.find("_Boardsim") == std::string::npos)
        std::printf("%-28s %8.1f bare round trips (%.2f us against %.2f us)\n", name.c_str(),
                    seconds / floor->second, seconds * 1e6, floor->second * 1e6);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char **argv) {
  if (!getenv("BOARDSIM_SOCKET")) {
    std::vector<char *> args = {
        const_cast<char *>(BOARDSIM_TOOL), const_cast<char *>("run"),
        const_cast<char *>("--board"),     const_cast<char *>("pelk"),
        const_cast<char *>("--set"),       const_cast<char *>("ttyS1.echo=1"),
        const_cast<char *>("--")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(BOARDSIM_TOOL, args.data());
    std::perror(BOARDSIM_TOOL);
    return 127;
  }
  for (char **e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("LD_PRELOAD=", 0) != 0 && v.rfind("BOARDSIM_", 0) != 0) g_plain_env.push_back(v);
  }
  benchmark::Initialize(&argc, argv);
  int fd = open("/sys/class/gpio/export", O_WRONLY);
  if (fd < 0 || write(fd, "56", 2) != 2) return std::perror("export"), 1;
  close(fd);
  fd = open("/sys/class/gpio/gpio56/direction", O_WRONLY);
  if (fd < 0 || write(fd, "out", 3) != 3) return std::perror("direction"), 1;
  close(fd);
  Ratios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print();
  benchmark::Shutdown();
  return 0;
}
