// SPDX-License-Identifier: MIT
// rtucfg dump: the tables as loaded, as readable text.
#ifndef RTUCFG_DUMP_H
#define RTUCFG_DUMP_H

#include <nlohmann/json.hpp>
#include <string>

#include "display.h"

namespace rtucfg {

// The text form of a TablesModel, its strings shown from charset.
std::string DumpText(const nlohmann::ordered_json &model, Charset charset, const Display &display);

}  // namespace rtucfg

#endif
