// SPDX-License-Identifier: MIT
// sysfs attributes: show and store, with kernfs's file semantics around them (show runs on a
// read at offset 0 and fills one page; each write is one store; stat shows 4096 bytes).
#pragma once

#include <cstdint>
#include <functional>

#include "kernel/node.hpp"

namespace boardsim {

inline constexpr size_t sysfs_page = 4096;

class Attribute : public Node {
 public:
  using Show = std::function<int(std::string &out)>;            // 0 or -errno
  using Store = std::function<ssize_t(std::string_view text)>;  // count or -errno

  // Readable when show is given, writable when store is; the mode follows (0644, 0444, 0200).
  Attribute(Show show, Store store);

  uint32_t file_type() const override;
  int64_t stat_size() const override { return int64_t(sysfs_page); }
  int open(OpenFile &f) override;
  ssize_t read(OpenFile &f, char *buf, size_t count, int64_t &pos) override;
  ssize_t write(OpenFile &f, const char *buf, size_t count, int64_t &pos) override;
  int64_t llseek(OpenFile &f, int64_t offset, int whence) override;
  bool simple_seek() const override { return true; }
  unsigned poll(OpenFile &f) override;

 private:
  Show show_;
  Store store_;
};

std::shared_ptr<Attribute> attribute(Attribute::Show show, Attribute::Store store = nullptr);

// Text parsing as sysfs stores do it, on the text up to its first zero byte.
// kstrtol with base 0: decimal, 0x hex or 0 octal, one trailing newline allowed.
// Returns 0, -EINVAL or -ERANGE.
int parse_long(std::string_view text, long &out);
// kstrtou32: the same, for an unsigned 32-bit number (the same on 32- and 64-bit hosts).
int parse_u32(std::string_view text, uint32_t &out);
// kstrtoint: the same, for an int (-ERANGE outside it, on every host).
int parse_int(std::string_view text, int &out);
// sysfs_streq: equal, ignoring one trailing newline on either side.
bool sysfs_streq(std::string_view text, std::string_view word);

}  // namespace boardsim
