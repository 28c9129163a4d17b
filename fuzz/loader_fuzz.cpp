// SPDX-License-Identifier: MIT
// libFuzzer target over ParseConfigFile. An input is up to three files separated by a line
// "====": equipment.ini, then ycdlt.ini, then ykprms.ini; a file the input leaves out is absent.
// The tables go back to their process-start state after every input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "rtuinit.h"
#include "tables_snapshot.h"

namespace {

TablesSnapshot start;
char workDir[] = "/tmp/loader-fuzz-XXXXXX";
constexpr std::string_view kSeparator = "\n====\n";
constexpr const char *kFiles[] = {"equipment.ini", "ycdlt.ini", "ykprms.ini"};

void Write(const char *name, std::string_view content) {
  FILE *fp = std::fopen(name, "wb");
  if (fp == nullptr) {
    std::perror(name);
    std::abort();
  }
  std::fwrite(content.data(), 1, content.size(), fp);
  std::fclose(fp);
}

void RemoveWorkDir() {
  for (const char *name : kFiles) {
    std::remove(name);
  }
  rmdir(workDir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The trace is not of interest here, only what the load does to memory.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) {
    std::abort();
  }
  if (mkdtemp(workDir) == nullptr || chdir(workDir) != 0) {
    std::perror("fuzz working directory");
    std::abort();
  }
  std::atexit(RemoveWorkDir);
  SaveTables(start);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view rest(reinterpret_cast<const char *>(data), size);
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0 && rest.data() == nullptr) {
      std::remove(kFiles[i]);
      continue;
    }
    const std::size_t end = rest.find(kSeparator);
    Write(kFiles[i], rest.substr(0, end));
    rest =
        end == std::string_view::npos ? std::string_view() : rest.substr(end + kSeparator.size());
  }
  ParseConfigFile(kFiles[0]);
  RestoreTables(start);
  return 0;
}
