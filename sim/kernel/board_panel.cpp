// SPDX-License-Identifier: MIT
// The board's front panel, as its kind declares it, and the names consumers look up in it.
#include "kernel/board.hpp"
#include "kernel/json.hpp"

namespace boardsim {

void Board::describe(PanelItem item) {
  Lock hold(*this);
  panel_.push_back(std::move(item));
}

std::vector<PanelItem> Board::panel() const {
  Lock hold(*this);
  return panel_;
}

Json Board::describe_json() const {
  Lock hold(*this);
  Json items = Json::array();
  for (const PanelItem &item : panel_) items.push_back(panel_item_json(item));
  Json signals = Json::array();
  for (const SignalValue &s : signals_) signals.push_back({{"name", s.name}, {"width", s.width}});
  return {{"board", kind_}, {"items", std::move(items)}, {"signals", std::move(signals)}};
}

std::string Board::find_signal(std::string_view name) const {
  Lock hold(*this);
  if (const PanelItem *item = find_panel_item(panel_, name); item && !item->signals.empty())
    return item->signals.front();
  for (const SignalValue &s : signals_)
    if (s.name == name) return s.name;
  return {};
}

}  // namespace boardsim
