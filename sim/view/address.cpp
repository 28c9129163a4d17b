// SPDX-License-Identifier: MIT
#include "view/address.hpp"

#include <algorithm>
#include <cctype>

namespace boardsim {

// The last colon splits host from port, so "[::1]:8080" gives host "::1" and port 8080, while
// "8080" alone keeps 127.0.0.1. On refusal error is set and nothing is returned.
std::optional<ViewAddress> parse_view_address(std::string_view text, std::string &error) {
  auto refuse = [&] {
    error = "--view takes [HOST:]PORT, not \"" + std::string(text) + "\"";
    return std::nullopt;
  };
  ViewAddress a{"127.0.0.1", 0};
  std::string_view port = text;
  if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos)
      return refuse();  // an IPv6 address goes in brackets
    // An empty host is refused, from ":80" or "[]:80" alike, and so is one holding a space or
    // control character.
    if (host.empty() ||
        !std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isgraph(c); }))
      return refuse();
    a.host = host;
  }
  // At most five digits, so std::stoi sees 99999 at the highest and cannot throw; 70000 passes
  // here and is refused by the range check.
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
    return refuse();
  a.port = std::stoi(std::string(port));
  if (a.port > 65535) {
    error = "a port is 0 to 65535, not " + std::string(port);
    return std::nullopt;
  }
  return a;
}

std::string url_authority(const ViewAddress &address) {
  // Parsing strips the brackets, so a colon in the host marks IPv6 and they are put back.
  bool v6 = address.host.find(':') != std::string::npos;
  return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

}  // namespace boardsim
