// SPDX-License-Identifier: MIT
// rtucfg diff: how the tables of one unit differ from another's.
#ifndef RTUCFG_DIFF_H
#define RTUCFG_DIFF_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "display.h"

namespace rtucfg {

// One model of TablesModel with the character set of its file's text.
struct DiffSide {
  const nlohmann::ordered_json &model;
  Charset charset;
};

// One line per difference, "what: field A -> B", "what: added (...)", "what: removed (...)";
// devices are matched by port and address, points and entries by index.
std::vector<std::string> DiffModels(const DiffSide &a, const DiffSide &b, const Display &display);

}  // namespace rtucfg

#endif
