// SPDX-License-Identifier: MIT
// Starting a program of this build from a test. In a cross build the program is a target
// binary, which the kernel here cannot run directly (no binfmt_misc): it goes through the
// emulator, and so do its own children that are target binaries. A shell and the host's tools
// run natively, so they need no prefix.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace rtu_testing {

// The emulator's command words; none on the host.
inline std::vector<std::string> emulator() {
  std::vector<std::string> words;
  std::istringstream in(RTU_EMULATOR);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The argument vector that starts the program argv[0] (its path, which it also sees as its
// name) with the rest of argv as its arguments: argv itself on the host, the emulator's words
// in front of it in a cross build. Its first word is the file to execute.
inline std::vector<std::string> target_argv(const std::vector<std::string> &argv) {
  std::vector<std::string> full = emulator();
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

// A shell command line that starts `program`; its arguments are appended by the caller.
inline std::string target_command(const std::string &program) {
  std::string line;
  for (const std::string &word : emulator()) line += word + " ";
  return line + program;
}

}  // namespace rtu_testing
