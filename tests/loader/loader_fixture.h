// SPDX-License-Identifier: MIT
// Fixture for loader tests: each test runs in a fresh working directory and starts from the
// tables' process-start state; equipment files are written as GBK bytes.
#ifndef LOADER_FIXTURE_H
#define LOADER_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtuinit.h"

namespace loadertest {

// GBK section headers: [网口参数], [串口参数], [设备参数].
extern const std::string kStationHeader;
extern const std::string kSerialHeader;
extern const std::string kDeviceHeader;

// The eight station lines with these values.
struct Station {
  std::string localIP = "192.168.1.100";
  std::string localmaskIP = "255.255.255.0";
  std::string devIP = "192.168.2.100";
  std::string devmaskIP = "255.255.255.0";
  std::string getwayIP = "192.168.1.1";
  std::string addr = "1";
  std::string isPRMS = "0";
  std::string hasGps = "0";
};

// Station header, station lines, serial header and eight serial lines ("9600+1+8+0+1000" each
// unless given).
std::string Head(const Station &station = Station{}, std::vector<std::string> serial = {});

// One device block: header, port, addr, type, yc, yx, dd, protocol and the protocol lines.
struct Device {
  std::string port = "1";
  std::string addr = "1";
  std::string type = "RS485";
  std::string yc = "0";
  std::string yx = "0";
  std::string dd = "0";
  std::string protocol = "3";
  std::vector<std::string> protocolLines;
};
std::string Block(const Device &device);

void WriteFile(const std::string &name, const std::string &content);
std::string ReadFile(const std::string &name);

// Runs fn with standard output sent to a file; returns what it printed.
template <typename Fn>
std::string CaptureStdout(Fn fn);

// Runs the program argv[0] (its path) with these arguments in the working directory, through
// the emulator in a cross build; returns its exit status and stores its standard output.
int RunProgram(const std::vector<std::string> &argv, std::string *out);

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes equipment.ini and loads it; the trace goes to *trace when given.
  int Load(const std::string &content, std::string *trace = nullptr);

  // Back to the process-start tables, freeing the arrays of earlier loads.
  void RestoreStart();
  // Frees the arrays of earlier loads, for a test that loads again.
  void FreeNewArrays();

  std::string dir_;

 private:
  std::string previousDir_;
};

// --- implementation of the template ---
struct StdoutRedirect {
  StdoutRedirect();
  std::string Finish();
  int saved;
  std::string path;
};

template <typename Fn>
std::string CaptureStdout(Fn fn) {
  StdoutRedirect redirect;
  fn();
  return redirect.Finish();
}

}  // namespace loadertest

#endif
