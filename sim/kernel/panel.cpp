// SPDX-License-Identifier: MIT
#include "kernel/panel.hpp"

#include <algorithm>

#include "kernel/json.hpp"

namespace boardsim {

// Writes a panel item as JSON and finds items by name; optional fields at their defaults are left
// out, while name, kind and signals are always written.
Json panel_item_json(const PanelItem &item) {
  Json j = {{"name", item.name}, {"kind", item.kind}};
  if (!item.label.empty()) j["label"] = item.label;
  if (!item.colour.empty()) j["colour"] = item.colour;
  j["signals"] = item.signals;
  if (!item.aliases.empty()) j["aliases"] = item.aliases;
  if (!item.setting.empty()) j["setting"] = item.setting;
  if (!item.path.empty()) j["path"] = item.path;
  if (!item.detail.empty()) j["detail"] = item.detail;
  // Channel 0 is a real channel, so the test is not for zero.
  if (item.channel >= 0) j["channel"] = item.channel;
  if (item.active_low) j["active_low"] = true;
  return j;
}

const PanelItem *find_panel_item(const std::vector<PanelItem> &panel, std::string_view name) {
  // Own names come first across the whole panel, so they win over an earlier item's alias.
  for (const PanelItem &item : panel)
    if (item.name == name) return &item;
  for (const PanelItem &item : panel)
    if (std::find(item.aliases.begin(), item.aliases.end(), name) != item.aliases.end())
      return &item;
  return nullptr;
}

}  // namespace boardsim
