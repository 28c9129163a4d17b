// SPDX-License-Identifier: MIT
#include "loader_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tables_snapshot.h"
#include "target_program.hpp"

namespace loadertest {

// Byte escapes keep these headers in GBK whatever encoding the source file has. The closing
// bracket is not a hex digit, so it ends the last escape.
const std::string kStationHeader = "[\xCD\xF8\xBF\xDA\xB2\xCE\xCA\xFD]";
const std::string kSerialHeader = "[\xB4\xAE\xBF\xDA\xB2\xCE\xCA\xFD]";
const std::string kDeviceHeader = "[\xC9\xE8\xB1\xB8\xB2\xCE\xCA\xFD]";

namespace {

// Taken before any test runs: the tables are constant-initialised, so this is their
// process-start state.
struct StartState {
  StartState() { SaveTables(tables); }
  TablesSnapshot tables;
};
StartState start;

}  // namespace

std::string Head(const Station &s, std::vector<std::string> serial) {
  // Pads a short list and cuts a long one to eight entries: {"9600"} gives com1=9600 and the
  // default text for com2 to com8.
  serial.resize(8, "9600+1+8+0+1000");
  std::string text = kStationHeader + "\n";
  text += "localIP=" + s.localIP + "\nlocalmaskIP=" + s.localmaskIP + "\ndevIP=" + s.devIP +
          "\ndevmaskIP=" + s.devmaskIP + "\ngetwayIP=" + s.getwayIP + "\naddr=" + s.addr +
          "\nisPRMS=" + s.isPRMS + "\nhasGps=" + s.hasGps + "\n";
  text += kSerialHeader + "\n";
  for (std::size_t i = 0; i < serial.size(); ++i) {
    text += "com" + std::to_string(i + 1) + "=" + serial[i] + "\n";
  }
  return text;
}

std::string Block(const Device &d) {
  std::string text = kDeviceHeader + "\nport=" + d.port + "\naddr=" + d.addr + "\ntype=" + d.type +
                     "\nyc=" + d.yc + "\nyx=" + d.yx + "\ndd=" + d.dd + "\nprotocol=" + d.protocol +
                     "\n";
  // These go in unchanged right after the protocol line, so a test can pass key lines, rows or
  // comments alike.
  for (const std::string &line : d.protocolLines) {
    text += line + "\n";
  }
  return text;
}

void WriteFile(const std::string &name, const std::string &content) {
  // Binary mode keeps the GBK bytes and any "\r\n" exactly as the test gave them.
  std::ofstream out(name, std::ios::binary);
  out << content;
  // A failed ASSERT returns from this helper only; the calling test is marked failed but runs on.
  ASSERT_TRUE(out.good()) << name;
}

// A file that does not exist reads as an empty string, which lets a test compare a log that was
// never written with "".
std::string ReadFile(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

StdoutRedirect::StdoutRedirect() {
  char name[] = "/tmp/loader-stdout-XXXXXX";
  const int fd = mkstemp(name);
  path = name;
  // Text buffered before the switch must leave now, or it would end up in the captured output.
  std::fflush(stdout);
  // Redirecting the descriptor itself, not a C++ stream, also catches what printf writes. The
  // duplicate is what Finish uses to put the old output back.
  saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  close(fd);
}

std::string StdoutRedirect::Finish() {
  // Flush while descriptor 1 still refers to the file, or the last of the captured text would go
  // to the real output. Call Finish once per object: it closes the saved descriptor and deletes
  // the file.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text = ReadFile(path);
  unlink(path.c_str());
  return text;
}

int RunProgram(const std::vector<std::string> &argv, std::string *out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "stdout.txt",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::vector<std::string> command = rtu_testing::target_argv(argv);
  std::vector<char *> args;
  // The pointers refer to the strings inside command, which therefore has to outlive the spawn
  // call.
  for (const std::string &arg : command) {
    args.push_back(const_cast<char *>(arg.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid;
  // posix_spawn takes args[0] as a path and does not search PATH. It reports failure through its
  // return value.
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  *out = ReadFile("stdout.txt");
  std::filesystem::remove("stdout.txt");
  // A program ended by a signal gives -1, which no normal exit can give, since exit statuses run
  // from 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void LoaderTest::SetUp() {
  // Restoring here as well as in TearDown means a test does not depend on how the previous one
  // ended.
  RestoreTables(start.tables);
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  previousDir_ = cwd;
  char name[] = "/tmp/loader-test-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  dir_ = name;
  ASSERT_EQ(chdir(dir_.c_str()), 0);
}

void LoaderTest::TearDown() {
  RestoreTables(start.tables);
  // Leave the temporary directory before deleting it, so the process is not left in a directory
  // that is gone.
  EXPECT_EQ(chdir(previousDir_.c_str()), 0);
  std::filesystem::remove_all(dir_);
}

void LoaderTest::RestoreStart() { RestoreTables(start.tables); }

// The leading :: is required: inside the class the plain name finds this member, which takes no
// argument.
void LoaderTest::FreeNewArrays() { ::FreeNewArrays(start.tables); }

int LoaderTest::Load(const std::string &content, std::string *trace) {
  WriteFile("equipment.ini", content);
  // Starts at -1, which is neither the 0 of a good load nor the 1 of a failed one. The tables are
  // not reset here, so a test that loads twice calls RestoreStart or FreeNewArrays in between.
  int result = -1;
  const std::string printed = CaptureStdout([&] { result = ParseConfigFile("equipment.ini"); });
  if (trace != nullptr) {
    *trace = printed;
  }
  return result;
}

}  // namespace loadertest
