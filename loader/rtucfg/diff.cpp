// SPDX-License-Identifier: MIT
#include "diff.h"

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace rtucfg {
namespace {

using json = nlohmann::ordered_json;

// Where a record came from in the file, not part of the tables: never a difference.
bool IsPlace(const std::string &field) { return field == "index" || field == "line"; }

using Fields = std::vector<std::pair<std::string, json>>;

// Fields of an object in their order, nested objects as "outer.inner".
void Flatten(const json &object, const std::string &prefix, Fields &out) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    // The test applies at the top level only: a nested field named index or line has a prefix by
    // then and is still compared.
    if (prefix.empty() && IsPlace(it.key())) {
      continue;
    }
    if (it->is_object()) {
      // An empty nested object adds no field, so it compares like one that is absent. An array is
      // not an object and stays whole, as a single value.
      Flatten(*it, prefix + it.key() + ".", out);
    } else {
      out.emplace_back(prefix + it.key(), *it);
    }
  }
}

// The result points into fields, so it holds only while that vector lives and is not changed.
const json *Find(const Fields &fields, const std::string &name) {
  for (const auto &[field, value] : fields) {
    if (field == name) {
      return &value;
    }
  }
  return nullptr;
}

class Differ {
 public:
  Differ(const DiffSide &a, const DiffSide &b, const Display &display)
      : a_(a), b_(b), display_(display) {}

  // The order of the calls is the order of the output. Lines are appended to lines_ and never
  // cleared, so a second Run on the same Differ would repeat them.
  std::vector<std::string> Run() {
    Compare("station", a_.model["station"], b_.model["station"]);
    Keyed("port ", "ports", [](const json &p) { return p["port"].dump(); });
    Keyed("device ", "devices", DeviceKeys);
    Keyed("Conn_net[", "connections", [](const json &c) { return c["index"].dump() + "]"; });
    Compare("totals", a_.model["totals"], b_.model["totals"]);
    // Compare would treat the points as one value and print both whole arrays for a single change,
    // so they are taken out here and matched by index in the next call.
    Compare("ycdlt.ini", Without(a_.model["ycdlt"], "points"),
            Without(b_.model["ycdlt"], "points"));
    Keyed(
        "ycdlt.ini point ", "ycdlt", [](const json &p) { return p["index"].dump(); }, "points");
    Compare("ykprms.ini", Without(a_.model["ykprms"], "entries"),
            Without(b_.model["ykprms"], "entries"));
    Keyed(
        "ykprms.ini entry ", "ykprms", [](const json &e) { return e["index"].dump(); }, "entries");
    return lines_;
  }

 private:
  // Devices are known by port and address; a second device at the same pair gets "#2".
  static std::vector<std::string> DeviceKeys(const json &devices) {
    std::map<std::string, int> seen;
    std::vector<std::string> keys;
    for (const json &d : devices) {
      std::string key = "port " + d["port"].dump() + " addr " + d["addr"].dump();
      // Two devices at port 1 addr 5 become "port 1 addr 5" and "port 1 addr 5 #2", so such twins
      // are matched by their order in the list.
      const int n = ++seen[key];
      keys.push_back(n == 1 ? key : key + " #" + std::to_string(n));
    }
    return keys;
  }

  // Works on a copy, since the model is const and is still needed whole for the keyed comparison.
  static json Without(const json &object, const char *field) {
    json copy = object;
    copy.erase(field);
    return copy;
  }

  std::string Show(const std::string &field, const json &value, Charset charset) const {
    if (value.is_string()) {
      return display_.Show(value.get<std::string>(), charset);
    }
    // Ten characters and the terminating zero are the most a 32-bit value needs, as in 0xFFFFFFFF.
    // A value not stored as unsigned falls through to plain decimal.
    if (field == "ykAddr" && value.is_number_unsigned()) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%X", value.get<unsigned>());
      return hex;
    }
    if (value.is_array()) {
      std::string text;
      for (const json &v : value) {
        text += (text.empty() ? "" : " ") + v.dump();
      }
      return "[" + text + "]";
    }
    return value.dump();
  }

  // Works in two passes: the first takes the fields of a, changed or gone, and the second those
  // that only b has. Each value is shown in the character set of its own side, and a missing one
  // as "-".
  void Compare(const std::string &what, const json &a, const json &b) {
    Fields fa, fb;
    Flatten(a, "", fa);
    Flatten(b, "", fb);
    for (const auto &[field, va] : fa) {
      const json *vb = Find(fb, field);
      // The JSON values themselves are compared, before any conversion for display, so equal text
      // stored in two character sets still counts as a difference.
      if (vb == nullptr || va != *vb) {
        lines_.push_back(what + ": " + field + " " + Show(field, va, a_.charset) + " -> " +
                         (vb != nullptr ? Show(field, *vb, b_.charset) : "-"));
      }
    }
    for (const auto &[field, vb] : fb) {
      if (Find(fa, field) == nullptr) {
        lines_.push_back(what + ": " + field + " - -> " + Show(field, vb, b_.charset));
      }
    }
  }

  // A record added or removed, by the fields of its own level.
  std::string Summary(const json &record, Charset charset) const {
    std::string text = record.contains("line") ? "line " + record["line"].dump() : "";
    for (auto it = record.begin(); it != record.end(); ++it) {
      // Arrays and nested objects are left out to keep the summary on one short line; the record's
      // line number, where it has one, has already been put first.
      if (!IsPlace(it.key()) && !it->is_structured()) {
        text += (text.empty() ? "" : ", ") + it.key() + " " + Show(it.key(), *it, charset);
      }
    }
    return text;
  }

  // Matches the records of two lists by key instead of position, so an insertion does not make
  // every later record differ. Changed and removed records come out in the order of a, then the
  // added ones in the order of b.
  template <typename KeyOf>
  void Keyed(const std::string &what, const char *section, KeyOf keyOf,
             const char *list = nullptr) {
    const json &la = list != nullptr ? a_.model[section][list] : a_.model[section];
    const json &lb = list != nullptr ? b_.model[section][list] : b_.model[section];
    std::vector<std::string> ka, kb;
    // A keyOf that takes the whole list and returns all keys is needed where a key depends on
    // earlier records, as in DeviceKeys; the others give the key of one record.
    if constexpr (std::is_invocable_r_v<std::vector<std::string>, KeyOf, const json &>) {
      ka = keyOf(la);
      kb = keyOf(lb);
    } else {
      for (const json &r : la) ka.push_back(keyOf(r));
      for (const json &r : lb) kb.push_back(keyOf(r));
    }
    std::map<std::string, const json *> mb;
    // The map points into the model's own list, which outlives it. If a key occurs twice in b, the
    // later record replaces the earlier one here.
    for (std::size_t i = 0; i < kb.size(); ++i) mb[kb[i]] = &lb[i];
    std::map<std::string, const json *> ma;
    for (std::size_t i = 0; i < ka.size(); ++i) {
      ma[ka[i]] = &la[i];
      auto it = mb.find(ka[i]);
      if (it == mb.end()) {
        lines_.push_back(what + ka[i] + ": removed (" + Summary(la[i], a_.charset) + ")");
      } else {
        Compare(what + ka[i], la[i], *it->second);
      }
    }
    // Relies on the loop above having entered every key of a in ma.
    for (std::size_t i = 0; i < kb.size(); ++i) {
      if (ma.count(kb[i]) == 0) {
        lines_.push_back(what + kb[i] + ": added (" + Summary(lb[i], b_.charset) + ")");
      }
    }
  }

  const DiffSide &a_;
  const DiffSide &b_;
  const Display &display_;
  std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> DiffModels(const DiffSide &a, const DiffSide &b, const Display &display) {
  return Differ(a, b, display).Run();
}

}  // namespace rtucfg
