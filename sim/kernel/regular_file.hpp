// SPDX-License-Identifier: MIT
// A plain file of the board ("/etc/hostname"): its content is the backing file itself, so stat
// and reads agree without patching; opens, reads and writes are still the board's, and logged.
#pragma once

#include "kernel/node.hpp"

namespace boardsim {

class RegularFile : public Node {
 public:
  explicit RegularFile(unsigned permissions = 0644) : Node(permissions) {}

  uint32_t file_type() const override;
  bool patch_stat() const override { return false; }
  int open(OpenFile &f) override;
  ssize_t read(OpenFile &f, char *buf, size_t count, int64_t &pos) override;
  ssize_t write(OpenFile &f, const char *buf, size_t count, int64_t &pos) override;
  int64_t llseek(OpenFile &f, int64_t offset, int whence) override;
  bool simple_seek() const override { return true; }
  unsigned poll(OpenFile &f) override;

  std::string content() const;
  void set_content(std::string_view text);

 private:
  std::string backing() const;
};

}  // namespace boardsim
