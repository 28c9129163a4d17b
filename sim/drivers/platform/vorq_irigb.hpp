// SPDX-License-Identifier: MIT
// The gateway board's IRIG-B receiver driver, a misc device: "/dev/vorqirigb" shows the
// receiver's status line from the file position (readers pread at 0) and takes command words,
// one per write, NUL-terminated: "enable" and "disable" (reception), "timesync_enable" and
// "timesync_disable" (the driver's management of the system time), "timesync" (a forced
// synchronisation); any other word is EINVAL. "/sys/class/misc/vorqirigb/systime_init" takes
// an initial system time as decimal text.
//
// The status line is whatever the test or `--set irigb.status=LINE` made it, taken literally;
// at first one of a receiver that has no time code. Signals: "irigb.enabled", "irigb.timesync".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/board.hpp"
#include "kernel/class_device.hpp"

namespace boardsim {

class VorqIrigb : public Component {
 public:
  static constexpr const char *device_path = "/dev/vorqirigb";
  static constexpr const char *no_time_code =
      "0:0:0:0000000000:000000000:0000000000:00000:0:0:0:0:00000\n";

  explicit VorqIrigb(Board &board, std::string setting_prefix = "irigb.");

  void set_status(std::string line);
  // The commands taken, in order.
  std::vector<std::string> commands() const;
  bool enabled() const;
  bool timesync() const;
  std::optional<long> systime_init() const;

  class Receiver;

 private:
  ssize_t command(std::string_view text);

  Board &board_;
  std::shared_ptr<Receiver> device_;
  std::shared_ptr<ClassDevice> sysfs_;
  std::string status_ = no_time_code;
  std::vector<std::string> commands_;
  bool enabled_ = false, timesync_ = false;
  std::optional<long> systime_;
};

}  // namespace boardsim
