// SPDX-License-Identifier: MIT
// The name of the state's JSON type, for headers that only pass it on (kernel/json.hpp has
// the type itself).
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace boardsim {

using Json = nlohmann::ordered_json;

}  // namespace boardsim
