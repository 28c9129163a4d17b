// SPDX-License-Identifier: MIT
// A build without cpp-httplib for its target (a cross build) has no view.
#include "view/view.hpp"

namespace boardsim {

std::unique_ptr<View> View::open(Board &, const std::string &, std::string &error) {
  error = "this build of boardsim has no view (cpp-httplib was not there for its target)";
  return nullptr;
}

}  // namespace boardsim
