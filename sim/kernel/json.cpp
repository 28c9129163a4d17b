// SPDX-License-Identifier: MIT
#include "kernel/json.hpp"

#include <cstdio>

namespace boardsim {

void Json::newline() {
  out_ += '\n';
  out_.append(2 * first_.size(), ' ');
}

void Json::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) out_ += ',';
  first_.back() = false;
  newline();
}

Json &Json::begin_object() {
  before_value();
  out_ += '{';
  first_.push_back(true);
  return *this;
}

Json &Json::end_object() {
  bool empty = first_.back();
  first_.pop_back();
  if (!empty) newline();
  out_ += '}';
  if (first_.empty()) out_ += '\n';
  return *this;
}

Json &Json::begin_array() {
  before_value();
  out_ += '[';
  first_.push_back(true);
  return *this;
}

Json &Json::end_array() {
  bool empty = first_.back();
  first_.pop_back();
  if (!empty) newline();
  out_ += ']';
  return *this;
}

Json &Json::key(std::string_view name) {
  value(name);
  out_ += ": ";
  after_key_ = true;
  return *this;
}

Json &Json::value(std::string_view text) {
  before_value();
  out_ += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out_ += '\\';
      out_ += char(c);
    } else if (c == '\n') {
      out_ += "\\n";
    } else if (c < 0x20 || c >= 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out_ += esc;
    } else {
      out_ += char(c);
    }
  }
  out_ += '"';
  return *this;
}

Json &Json::value(int64_t number) {
  before_value();
  out_ += std::to_string(number);
  return *this;
}

Json &Json::value(bool flag) {
  before_value();
  out_ += flag ? "true" : "false";
  return *this;
}

Json &Json::hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : bytes) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return value(h);
}

}  // namespace boardsim
