// SPDX-License-Identifier: MIT
// The run's token: every request to the view carries it, so that no other page or local user
// who does not have the ready line can read the board or set its inputs.
#pragma once

#include <string>
#include <string_view>

namespace boardsim {

// 128 random bits from the kernel (getrandom) as 32 lower-case hex digits; empty when the
// kernel gives none.
std::string make_token();
// Whether `given` is the token, in a time that does not depend on where they differ.
bool same_token(std::string_view given, std::string_view token);

}  // namespace boardsim
