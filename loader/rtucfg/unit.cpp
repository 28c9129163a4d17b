// SPDX-License-Identifier: MIT
#include "unit.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tables_snapshot.h"

namespace rtucfg {
namespace {

// Loads one unit from where its loader expects to run. LoadUnit enters the folder when one is
// given, reads the equipment file, records the loader's run on it and hands the result to the
// callback. Two guards undo the side effects on return: one removes the temporary copy, the other
// goes back to the starting directory. The tables are saved before the load and restored only
// after the callback, which still sees them filled.
std::string Join(const std::string &dir, const std::string &name) {
  if (dir.empty() || dir.back() == '/') {
    return dir + name;
  }
  return dir + "/" + name;
}

std::string RealPath(const std::string &path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// Where the loader reads a pipe's or a device's bytes from: a copy in a folder of its own.
class TemporaryCopy {
 public:
  ~TemporaryCopy() {
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  bool Write(const std::string &bytes, std::string *path, std::string *error) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = Join(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "rtucfg-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
      *error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
      return false;
    }
    // Set before the file is written, so that the destructor also clears up after a failed write.
    dir_ = pattern;
    *path = Join(dir_, "equipment.ini");
    FILE *fp = std::fopen(path->c_str(), "wb");
    const bool written =
        fp != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fclose runs before written is tested, so a short write still closes the file, and a failed
    // flush counts as an error.
    if (fp == nullptr || std::fclose(fp) != 0 || !written) {
      *error = std::string("cannot write a temporary copy: ") + std::strerror(errno);
      return false;
    }
    return true;
  }

 private:
  std::string dir_;
};

// Back to the working directory the program started in, whatever happens on the way.
class WorkingDirectory {
 public:
  WorkingDirectory() : saved_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~WorkingDirectory() {
    if (changed_ && saved_ >= 0 && fchdir(saved_) != 0) {
      std::perror("rtucfg: cannot return to the working directory");
    }
    if (saved_ >= 0) {
      close(saved_);
    }
  }
  bool Enter(const std::string &dir, std::string *error) {
    if (saved_ < 0 || chdir(dir.c_str()) != 0) {
      *error = std::strerror(errno);
      return false;
    }
    changed_ = true;
    return true;
  }

 private:
  int saved_;
  bool changed_ = false;
};

}  // namespace

bool LoadUnit(const std::string &arg, const std::function<void(const LoadedUnit &)> &use) {
  LoadedUnit unit;
  unit.name = arg;
  WorkingDirectory cwd;
  std::string loadPath = arg;
  struct stat st {};
  const bool exists = stat(arg.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    unit.name = Join(arg, "equipment.ini");
    unit.sidePrefix = Join(arg, "");
    if (!cwd.Enter(arg, &unit.readError)) {
      use(unit);
      return false;
    }
    loadPath = "equipment.ini";
    if (stat(loadPath.c_str(), &st) != 0) {
      st = {};
    }
  }
  unit.workDir = RealPath(".");
  if (!unit.file.Read(loadPath, &unit.readError)) {
    use(unit);
    return false;
  }
  unit.readable = true;

  // Declared after cwd so that it is destroyed first: with a relative TMPDIR its path only
  // resolves from the directory it was made in.
  TemporaryCopy copy;
  // Reading a pipe uses up its bytes, so the loader gets a copy of anything but a regular file.
  if (S_ISREG(st.st_mode)) {
    const std::string folder = std::filesystem::path(loadPath).parent_path().string();
    const std::string shown = folder.empty() ? "." : folder;
    // Compared resolved: "./equipment.ini" leaves besideDir empty, while "site/equipment.ini" sets
    // it to "site" unless that leads back to workDir.
    if (RealPath(shown) != unit.workDir) {
      unit.besideDir = shown;
    }
  } else if (!copy.Write(unit.file.bytes(), &loadPath, &unit.readError)) {
    unit.readable = false;
    use(unit);
    return false;
  }

  // The tables as they were before, so that a second unit loads into the same state.
  auto before = std::make_unique<TablesSnapshot>();
  SaveTables(*before);
  unit.load = RecordLoad(loadPath.c_str());
  unit.reading = ReadingOf(unit.load, unit.file);
  use(unit);
  RestoreTables(*before);
  // True whatever the loader made of the file; only reading or copying it can fail here.
  return true;
}

}  // namespace rtucfg
