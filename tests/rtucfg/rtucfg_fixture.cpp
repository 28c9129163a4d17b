// SPDX-License-Identifier: MIT
#include "rtucfg_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "target_program.hpp"

namespace rtucfgtest {

// Runs the rtucfg program as a child process and collects what it did. The arguments are wrapped
// for the target, the environment is rebuilt without the caller's locale, and stdout and stderr go
// to two files in the working directory, which are read back and removed once the child has ended.
// A failed start is recorded as a test failure and leaves the status at -1.
Result Rtucfg(const std::vector<std::string> &args, const std::vector<std::string> &env) {
  std::vector<std::string> argv = {RTUCFG_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::vector<std::string> command = rtu_testing::target_argv(argv);
  std::vector<char *> words;
  for (const std::string &word : command) {
    words.push_back(const_cast<char *>(word.c_str()));
  }
  words.push_back(nullptr);

  // The environment without the locale's variables, then LC_ALL=C or what env says.
  std::vector<std::string> environment;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LC_", 0) != 0 && entry.rfind("LANG=", 0) != 0 &&
        entry.rfind("LANGUAGE=", 0) != 0) {
      environment.push_back(entry);
    }
  }
  // LC_ALL would override a LANG passed in env, so it is set only when env is empty.
  if (env.empty()) {
    environment.push_back("LC_ALL=C");
  }
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char *> envp;
  // Pointers are taken now that environment is complete: a later push_back could move the strings
  // and leave them dangling.
  for (const std::string &entry : environment) {
    envp.push_back(const_cast<char *>(entry.c_str()));
  }
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "rtucfg.out",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "rtucfg.err",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Result result;
  pid_t pid;
  const int rc = posix_spawn(&pid, words[0], &actions, nullptr, words.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << words[0];
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and gets -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile("rtucfg.out");
  result.err = ReadFile("rtucfg.err");
  std::filesystem::remove("rtucfg.out");
  std::filesystem::remove("rtucfg.err");
  return result;
}

Device Meter(std::string port, std::string addr) {
  return {.port = port, .addr = addr, .protocol = "1", .protocolLines = {"m=1"}};
}

}  // namespace rtucfgtest
