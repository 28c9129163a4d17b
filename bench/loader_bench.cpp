// SPDX-License-Identifier: MIT
// Load time of a maximal equipment file (60 devices on all nine ports, network devices among
// them) with a ycdlt.ini of one row per telemetry point, at several sizes. The complexity fit
// shows how the load grows with the number of points and rows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rtuinit.h"
#include "tables_snapshot.h"

namespace {

const std::string kStation = "[\xCD\xF8\xBF\xDA\xB2\xCE\xCA\xFD]";
const std::string kSerial = "[\xB4\xAE\xBF\xDA\xB2\xCE\xCA\xFD]";
const std::string kDevice = "[\xC9\xE8\xB1\xB8\xB2\xCE\xCA\xFD]";

void Write(const char *name, const std::string &content) {
  FILE *fp = std::fopen(name, "wb");
  if (fp == nullptr || std::fwrite(content.data(), 1, content.size(), fp) != content.size()) {
    std::perror(name);
    std::abort();
  }
  std::fclose(fp);
}

// 60 devices sharing `points` telemetry points, and one ycdlt.ini row for each point.
void WriteFiles(int points) {
  std::string equipment = kStation +
                          "\nlocalIP=192.168.1.100\nlocalmaskIP=255.255.255.0\n"
                          "devIP=192.168.2.100\ndevmaskIP=255.255.255.0\n"
                          "getwayIP=192.168.1.1\naddr=1\nisPRMS=1\nhasGps=0\n" +
                          kSerial + "\n";
  for (int i = 1; i <= 8; ++i) {
    equipment += "com" + std::to_string(i) + "=9600+1+8+0+1000\n";
  }
  const int perDevice = (points + 59) / 60;
  for (int d = 0; d < 60; ++d) {
    const int yc = d < 59 ? perDevice : points - 59 * perDevice;
    const bool network = d % 10 == 9;
    equipment += "# device " + std::to_string(d) + "\n" + kDevice +
                 "\nport=" + std::to_string(network ? 9 : d % 8 + 1) +
                 "\naddr=" + std::to_string(d) + "\ntype=" + (network ? "TCP" : "RS485") +
                 "\nyc=" + std::to_string(yc) + "\nyx=" + std::to_string(yc) + "\ndd=16\n";
    if (network) {
      equipment += "protocol=4\nnet=1+0+0+64+0+64+16+2404\n";
    } else if (d % 10 == 5) {
      equipment += "protocol=12\na=1+3+0+64\nb=1000+3+0+0+0+1+0+1+0+60\n3 0 16 1\n";
    } else {
      equipment += "protocol=1\nmodbus=1+3+0+64+0+64+0+500\n";
    }
  }
  Write("equipment.ini", equipment);

  std::string ycdlt = "# thresholds\n[V12]\n";
  for (int i = 0; i < points; ++i) {
    ycdlt += std::to_string(i) + " 0.5 0.01 0 1000 5\n";
  }
  Write("ycdlt.ini", ycdlt);
  Write("ykprms.ini", "4\n6001 1 0\n6002 1 0\n6003 2 1\n6004 2 1\n");
}

// The load's trace goes to /dev/null while the benchmark runs; the report keeps the terminal.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

void BM_MaximalLoad(benchmark::State &state) {
  const int points = static_cast<int>(state.range(0));
  WriteFiles(points);
  const QuietStdout quiet;
  TablesSnapshot start;
  SaveTables(start);
  for (auto _ : state) {
    if (ParseConfigFile("equipment.ini") != 0 || ycnum != points) {
      state.SkipWithError("load failed");
      break;
    }
    state.PauseTiming();
    RestoreTables(start);
    state.ResumeTiming();
  }
  state.SetComplexityN(points);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(points),
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MaximalLoad)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char **argv) {
  // The side tables are read from the working directory: give the files one of their own.
  char dir[] = "/tmp/loader-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) {
    std::perror("bench set-up");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char *name : {"equipment.ini", "ycdlt.ini", "ykprms.ini"}) {
    std::remove(name);
  }
  rmdir(dir);
  return 0;
}
