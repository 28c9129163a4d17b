// SPDX-License-Identifier: MIT
// A small JSON writer for the board's state: objects, arrays, strings, numbers, booleans,
// indented two spaces per level.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace boardsim {

class Json {
 public:
  Json &begin_object();
  Json &end_object();
  Json &begin_array();
  Json &end_array();
  Json &key(std::string_view name);
  Json &value(std::string_view text);
  Json &value(const char *text) { return value(std::string_view(text)); }
  Json &value(int64_t number);
  Json &value(int number) { return value(int64_t(number)); }
  Json &value(uint32_t number) { return value(int64_t(number)); }
  Json &value(bool flag);
  // Bytes as lower-case hex text.
  Json &hex(std::string_view bytes);

  // A member of the current object.
  template <class T>
  Json &member(std::string_view name, const T &v) {
    return key(name).value(v);
  }

  const std::string &text() const { return out_; }

 private:
  void before_value();
  void newline();
  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool after_key_ = false;
};

}  // namespace boardsim
