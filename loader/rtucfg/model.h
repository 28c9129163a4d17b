// SPDX-License-Identifier: MIT
// The tables a load filled, as one JSON document: what rtucfg dump prints and rtucfg diff
// compares. Strings hold the file's bytes as they are; JsonText turns them into UTF-8.
#ifndef RTUCFG_MODEL_H
#define RTUCFG_MODEL_H

#include <nlohmann/json.hpp>

#include "unit.h"

namespace rtucfg {

// The tables as they are now, after the load of unit (rtucfg-dump.schema.json).
nlohmann::ordered_json TablesModel(const LoadedUnit &unit);

// model with its strings converted from charset to UTF-8, as JSON text.
std::string JsonText(const nlohmann::ordered_json &model, Charset charset);

}  // namespace rtucfg

#endif
