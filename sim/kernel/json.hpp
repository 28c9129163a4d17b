// SPDX-License-Identifier: MIT
// The state's JSON: nlohmann's ordered_json (members keep the order written, so the state
// reads in the order its sections were made), and the few forms the board's data takes in it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "kernel/json_fwd.hpp"

namespace boardsim {

// Bytes as lower-case hex text ("a0ff").
std::string hex(std::string_view bytes);
// Bytes as a JSON string, one character per byte (U+0000 to U+00FF): ASCII text reads as
// itself and any other byte is escaped, so no content can make the state invalid.
Json text(std::string_view bytes);
// The document as a state file holds it: two spaces per level, every character past ASCII
// escaped, and a line feed at the end.
std::string dump(const Json &document);

}  // namespace boardsim
