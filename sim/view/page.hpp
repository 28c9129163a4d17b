// SPDX-License-Identifier: MIT
// The view's page: page/index.html with its style sheet and script (page/view.css,
// page/view.js) put in, as one document. The files are built into the binary (embed.cmake).
#pragma once

#include <string>
#include <string_view>

namespace boardsim {

// The content of a file of page/ ("index.html"); empty for one that is not there.
std::string_view page_file(std::string_view name);
// index.html with the style sheet and the script in place of the tags that name them.
std::string page_document();

}  // namespace boardsim
