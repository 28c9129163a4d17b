// SPDX-License-Identifier: MIT
#include "drivers/leds/led_class.hpp"

#include <algorithm>
#include <cerrno>

namespace boardsim {

Led::Led(Board &board, std::string name, std::string parent, unsigned max_brightness)
    : board_(board), max_(max_brightness) {
  sysfs_ =
      std::make_shared<ClassDevice>(board, "leds", std::move(name), std::move(parent), nullptr);
  sysfs_->attribute(
      "brightness",
      [this](std::string &out) {
        out = std::to_string(brightness_) + "\n";
        return 0;
      },
      [this](std::string_view text) -> ssize_t {
        long v;
        if (int r = parse_long(text, v)) return r;
        if (v < 0) return -EINVAL;
        // Limited as a long before the narrowing, so a number too big for unsigned cannot wrap:
        // 300 gives 255 with the default limit.
        set_brightness(unsigned(std::min<long>(v, long(max_))));
        return ssize_t(text.size());
      });
  std::string limit = std::to_string(max_) + "\n";
  sysfs_->attribute("max_brightness", [limit](std::string &out) {
    out = limit;
    return 0;
  });
  sysfs_->set_registered(true);
  // The fewest bits that hold max_: 255 gives 8, 1 gives 1. The stop at 32 keeps the shift within
  // the type's width.
  unsigned bits = 1;
  while (bits < 32 && (max_ >> bits) != 0) ++bits;
  board.declare_signal(sysfs_->name(), bits);
}

// Unregistered first: files still open on its attributes then fail instead of reaching it.
Led::~Led() { sysfs_->set_registered(false); }

unsigned Led::brightness() const {
  Board::Lock hold(board_);
  return brightness_;
}

// Both the brightness file and direct callers end here, so the limit and the signal hold for
// either.
void Led::set_brightness(unsigned value) {
  Board::Lock hold(board_);
  brightness_ = std::min(value, max_);
  board_.signal(sysfs_->name(), brightness_);
}

}  // namespace boardsim
