// SPDX-License-Identifier: MIT
// libFuzzer target over ParseConfigFile. An input is up to three files separated by a line
// "====": equipment.ini, then ycdlt.ini, then ykprms.ini; a file the input leaves out is absent.
//
// The three files are made once, in a directory on tmpfs where the machine has /dev/shm, and
// kept open: an input is written over the last one, and a file the input leaves out is renamed
// out of the loader's way. Writing three new files on a disk per input cost more than the load
// itself. The tables go back to their process-start state after every input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "invariant.h"
#include "rtuinit.h"
#include "rtutables.h"
#include "tables_snapshot.h"

namespace {

TablesSnapshot start;
char workDir[64];
constexpr std::string_view kSeparator = "\n====\n";

struct InputFile {
  const char *name;
  const char *absent;  // its name while the input leaves it out
  int fd = -1;
  bool present = true;
  std::size_t size = 0;
};
InputFile files[] = {
    {"equipment.ini", ".equipment.ini", -1, true, 0},
    {"ycdlt.ini", ".ycdlt.ini", -1, true, 0},
    {"ykprms.ini", ".ykprms.ini", -1, true, 0},
};

void Fail(const char *what) {
  std::perror(what);
  std::abort();
}

void Fill(InputFile &file, std::string_view content) {
  // Written over the last input, and cut only when it is shorter: the file keeps its pages
  // from one input to the next.
  if (pwrite(file.fd, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size()))
    Fail(file.name);
  if (content.size() < file.size && ftruncate(file.fd, static_cast<off_t>(content.size())) != 0)
    Fail(file.name);
  file.size = content.size();
}

void Show(InputFile &file, bool present) {
  if (present == file.present) return;
  if (present ? rename(file.absent, file.name) : rename(file.name, file.absent)) Fail(file.name);
  file.present = present;
}

void RemoveWorkDir() {
  for (const InputFile &file : files) unlink(file.present ? file.name : file.absent);
  rmdir(workDir);
}

// What a load leaves must lie in the documented ranges, whatever the input.
void CheckTables(int32_t result) {
  FUZZ_EXPECT(result == 0 || result == 1);
  FUZZ_EXPECT(sysNdNum <= RTU_DEV_MAX);
  for (const SioProRec &port : siopro) {
    FUZZ_EXPECT(port.devCnt <= RTU_DEV_MAX && port.portType <= 4);
  }
  for (int d = 0; d < sysNdNum; ++d) {
    FUZZ_EXPECT(ideNd[d].portIdx < RTU_SIO_NUM && ideNd[d].ndId == d + 2);
  }
  for (const ConnNetRec &net : Conn_net) {
    if (net.used) FUZZ_EXPECT(net.devIdx >= 0 && net.devIdx < RTU_DEV_MAX);
  }
  if (result == 0) {
    FUZZ_EXPECT(yc_val != nullptr && yx_val != nullptr && dd_val != nullptr && yc_buf != nullptr &&
                yc_dlt != nullptr);
  } else {
    // A failed load creates no point array.
    FUZZ_EXPECT(yc_val == start.yc_val && yx_val == start.yx_val && dd_val == start.dd_val &&
                yc_buf == start.yc_buf && yc_dlt == start.yc_dlt && ykinf_PRMS == start.ykinf_PRMS);
  }
}

// The files are made at the first input, not at initialisation: a process that only runs
// libFuzzer's jobs keeps its working directory, where their logs go.
void MakeFiles() {
  struct stat shm;
  const char *base = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp";
  std::snprintf(workDir, sizeof workDir, "%s/loader-fuzz-XXXXXX", base);
  if (mkdtemp(workDir) == nullptr || chdir(workDir) != 0) Fail("fuzz working directory");
  std::atexit(RemoveWorkDir);
  for (InputFile &file : files) {
    file.fd = open(file.name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file.fd < 0) Fail(file.name);
  }
}

// The telecontrol entries a ykprms.ini announces, as the loader reads the count.
int AnnouncedEntries(std::string_view ykprms) {
  char head[32] = {};
  ykprms.copy(head, sizeof head - 1);
  int count = 0;
  return std::sscanf(head, "%d", &count) == 1 ? count : 0;
}

// The most telecontrol entries an input may announce. The loader allocates them all (lazily
// zeroed memory, 24 GiB for the largest count), and the sanitizer then poisons the shadow of
// the whole table when it is freed, an eighth of its size: a second per input and beyond
// libFuzzer's memory limit. What the loader does with a table is the same at this size.
constexpr int kMostEntries = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The trace is not of interest here, only what the load does to memory; a large buffer keeps
  // it to a few writes per input.
  static char traceBuffer[1 << 20];
  if (std::freopen("/dev/null", "w", stdout) == nullptr) Fail("/dev/null");
  std::setvbuf(stdout, traceBuffer, _IOFBF, sizeof traceBuffer);
  SaveTables(start);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view parts[3];
  std::size_t count = 0;  // files the input holds
  std::string_view rest(reinterpret_cast<const char *>(data), size);
  for (bool more = true; more && count < 3; ++count) {
    const std::size_t end = rest.find(kSeparator);
    parts[count] = rest.substr(0, end);
    more = end != std::string_view::npos;
    if (more) rest = rest.substr(end + kSeparator.size());
  }
  if (count == 3 && AnnouncedEntries(parts[2]) > kMostEntries) return -1;

  if (files[0].fd < 0) MakeFiles();
  for (std::size_t i = 0; i < 3; ++i) {
    Show(files[i], i < count);
    if (i < count) Fill(files[i], parts[i]);
  }
  CheckTables(ParseConfigFile(files[0].name));
  RestoreTables(start);
  return 0;
}
