// SPDX-License-Identifier: MIT
// Settings (`--set`, boardsim-set) and the sections of the state.
#include "kernel/board.hpp"

#include "kernel/json.hpp"

namespace boardsim {

// Devices register handlers for settings by key prefix and writers for the state by section name.
// A setting goes to the handler with the longest matching prefix, and state_json runs the writers
// to build one document, to which it adds events, signals and panel.
void Board::setting(std::string prefix, Setting handler) {
  Lock hold(*this);
  settings_.emplace_back(std::move(prefix), std::move(handler));
}

std::string Board::set(std::string_view key, std::string_view value) {
  Lock hold(*this);
  const std::pair<std::string, Setting> *best = nullptr;
  // With prefixes "a" and "a.b.", the key "a.b.c" goes to the second, which is given "c". Of equal
  // prefixes the first registered wins.
  for (const auto &s : settings_)
    if (key.substr(0, s.first.size()) == s.first && (!best || s.first.size() > best->first.size()))
      best = &s;
  if (!best) return "unknown setting \"" + std::string(key) + "\" for board " + kind_;
  return best->second(key.substr(best->first.size()), value);
}

std::vector<std::string> Board::setting_prefixes() const {
  Lock hold(*this);
  std::vector<std::string> out;
  for (const auto &s : settings_) out.push_back(s.first);
  return out;
}

void Board::section(std::string name, Section writer) {
  Lock hold(*this);
  for (auto &s : sections_)
    if (s.first == name) {
      s.second.push_back(std::move(writer));
      return;
    }
  sections_.emplace_back(std::move(name), std::vector<Section>{std::move(writer)});
}

std::string Board::state_json() const {
  Lock hold(*this);
  Json j = {{"board", kind_}};
  for (const auto &[name, writers] : sections_) {
    Json &section = j[name] = Json::object();
    for (const auto &w : writers) w(section);
  }
  // Written after the sections, so a section named "events", "signals" or "panel" would be
  // replaced.
  j["events"] = events_json(events_);
  Json &values = j["signals"] = Json::object();
  for (const SignalValue &s : signals_) values[s.name] = s.value;
  j["panel"] = describe_json();
  return dump(j);
}

}  // namespace boardsim
