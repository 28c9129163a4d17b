// SPDX-License-Identifier: MIT
// rtucfg as an integrator runs it: in a fresh working directory holding the unit's files
// (written as GBK bytes, with the loader tests' builders), its output and exit status.
#ifndef RTUCFG_FIXTURE_H
#define RTUCFG_FIXTURE_H

#include <string>
#include <vector>

#include "loader_fixture.h"

namespace rtucfgtest {

using loadertest::Block;
using loadertest::Device;
using loadertest::Head;
using loadertest::kDeviceHeader;
using loadertest::kSerialHeader;
using loadertest::kStationHeader;
using loadertest::ReadFile;
using loadertest::Station;
using loadertest::WriteFile;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs rtucfg with these arguments in the working directory (through the emulator in a cross
// build), with the C locale unless env names another.
Result Rtucfg(const std::vector<std::string> &args, const std::vector<std::string> &env = {});

// A device block the loader reads one protocol line for (protocol 1).
Device Meter(std::string port = "1", std::string addr = "1");

using RtucfgTest = loadertest::LoaderTest;

}  // namespace rtucfgtest

#endif
