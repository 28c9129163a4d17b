// SPDX-License-Identifier: MIT
// The board's CAN frames as candump's log ("(1700000000.123456) can0 123#1122"), which
// canplayer replays and log2asc converts: both directions, at the wall-clock time of the
// board's moment.
#include <linux/can.h>

#include <cstdio>

#include "capture/capture.hpp"

namespace boardsim::capture {
namespace {

// The frame as candump writes it: a 3-digit standard or 8-digit extended (or error)
// identifier, '#', the data in hex, or R and the length for a remote request.
std::string frame_text(uint32_t word, const std::string &data) {
  char buf[64];
  int n;
  if (word & CAN_ERR_FLAG)
    n = std::snprintf(buf, sizeof buf, "%08X#", word & (CAN_ERR_MASK | CAN_ERR_FLAG));
  else if (word & CAN_EFF_FLAG)
    n = std::snprintf(buf, sizeof buf, "%08X#", word & CAN_EFF_MASK);
  else
    n = std::snprintf(buf, sizeof buf, "%03X#", word & CAN_SFF_MASK);
  std::string out(buf, size_t(n));
  if (word & CAN_RTR_FLAG) {
    out += 'R';
    if (!data.empty() && data.size() <= 8) out += char('0' + data.size());
    return out;
  }
  for (unsigned char c : data) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

class CanLog : public Capture {
 public:
  CanLog(Board &board, const std::string &path) : Capture(board, path) {
    if (error().empty()) follow();
  }
  ~CanLog() override { finish(); }

 private:
  void take(const Event &e) override {
    if (e.op != "frame") return;
    const int64_t t = epoch_us(e.time_us);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "(%010lld.%06lld) ", static_cast<long long>(t / 1000000),
                  static_cast<long long>(t % 1000000));
    write(stamp + e.path + " " + frame_text(e.request, e.data) + "\n");
  }
};

}  // namespace

std::unique_ptr<Capture> can_log(Board &board, const std::string &path, std::string &error) {
  return start<CanLog>(board, path, error);
}

}  // namespace boardsim::capture
