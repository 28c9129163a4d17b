// SPDX-License-Identifier: MIT
// A character device: a driver overrides the file operations it has. Without an override,
// read and write fail with EINVAL, llseek with ESPIPE, ioctl with ENOTTY, and poll shows the
// device writable but never readable.
#pragma once

#include "kernel/node.hpp"

namespace boardsim {

class CharDevice : public Node {
 public:
  CharDevice(uint32_t major, uint32_t minor, unsigned permissions = 0600)
      : Node(permissions), major_(major), minor_(minor) {}

  uint32_t file_type() const override;
  uint32_t rdev_major() const override { return major_; }
  uint32_t rdev_minor() const override { return minor_; }
  unsigned poll(OpenFile &f) override;

 private:
  uint32_t major_, minor_;
};

}  // namespace boardsim
