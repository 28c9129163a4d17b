// SPDX-License-Identifier: MIT
// The address the view listens at, as --view gives it: "PORT", "HOST:PORT" or "[IPv6]:PORT".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace boardsim {

struct ViewAddress {
  std::string host;  // 127.0.0.1 unless given; an IPv6 address without its brackets
  int port = 0;      // 0: a free port, picked when binding
};

// The address, or nothing with the error.
std::optional<ViewAddress> parse_view_address(std::string_view text, std::string &error);
// "HOST:PORT" for a URL ("[::1]:8080" for an IPv6 address).
std::string url_authority(const ViewAddress &address);

}  // namespace boardsim
