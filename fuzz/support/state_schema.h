// SPDX-License-Identifier: MIT
// A board's state checked against sim/state.schema.json, as the suite's Python check does with
// jsonschema, but fast enough for every input of a fuzz target: the schema is compiled once
// into a tree of rules. It knows the keywords that the schema uses (types, required and known
// members, patterns, ranges, enums, references and the conditional requirements of an event)
// and stops at once on a keyword it does not know, so a schema that grows one cannot pass
// unchecked here.
#ifndef FUZZ_STATE_SCHEMA_H
#define FUZZ_STATE_SCHEMA_H

#include <regex.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "invariant.h"

// Turns each subschema of the parsed document into a Rule, linked to others by plain pointers,
// then walks a state and the rules side by side. The constructor does all the compiling; after it,
// Check and Expect only read, with Valid judging one value and Within stepping down to a child and
// back into Valid. The path and the first error travel by reference through that recursion. Rules
// point into document_ and at one another, so the document must not change once compiled and the
// object cannot be copied.
class StateSchema {
 public:
  explicit StateSchema(const char *path) {
    std::ifstream in(path);
    FUZZ_EXPECT(in.good());
    // Parsed into the member, not a local: the rules keep addresses of nodes inside it. Malformed
    // JSON throws here.
    document_ = json::parse(in);
    root_ = Compile(document_);
  }
  StateSchema(const StateSchema &) = delete;
  StateSchema &operator=(const StateSchema &) = delete;

  // Where the state breaks the schema ("" when it holds to it).
  std::string Check(const nlohmann::json &state) const {
    std::string error, at;
    // The result can be dropped because each failure that makes Valid return false also leaves
    // text in error.
    Valid(*root_, state, at, error);
    return error;
  }

  // The state text parses as JSON and holds to the schema.
  void Expect(const std::string &state_text) const {
    // With exceptions off, text that is not JSON gives a discarded value, which the next check
    // turns into a recorded crash.
    nlohmann::json state = json::parse(state_text, nullptr, false);
    FUZZ_EXPECT(!state.is_discarded());
    std::string error = Check(state);
    // Printed before the check, since FUZZ_EXPECT shows only its condition and not where the state
    // failed.
    if (!error.empty()) std::fprintf(stderr, "state: %s\n", error.c_str());
    FUZZ_EXPECT(error.empty());
  }

 private:
  using json = nlohmann::json;

  // A POSIX extended expression: no recursion on the long hex strings of a state, which
  // std::regex would overflow the stack on.
  struct Pattern {
    // Owns a compiled regex_t that the destructor frees, so a copy would free it twice; the rules
    // hold it through unique_ptr. An expression that does not compile aborts.
    explicit Pattern(const std::string &text) {
      FUZZ_EXPECT(regcomp(&re, text.c_str(), REG_EXTENDED | REG_NOSUB) == 0);
    }
    ~Pattern() { regfree(&re); }
    // regexec stops at the first NUL, so "ab", NUL, "x" would pass for "ab"; a string holding a
    // NUL therefore never matches. The search is unanchored: the schema's expression needs its own
    // ^ and $ to cover the whole string.
    bool Matches(const std::string &s) const {
      return s.find('\0') == std::string::npos && regexec(&re, s.c_str(), 0, nullptr, 0) == 0;
    }
    regex_t re;
  };

  // One compiled subschema. An empty, null or unset field means the keyword was absent and sets no
  // limit. The pointers to other rules do not own them; rules_ does.
  struct Rule {
    const Rule *ref = nullptr;
    std::vector<std::string> types;
    std::vector<std::string> required;
    std::map<std::string, const Rule *, std::less<>> properties;
    std::vector<std::pair<std::unique_ptr<Pattern>, const Rule *>> pattern_properties;
    std::optional<bool> additional_allowed;  // additionalProperties: false or true
    const Rule *additional = nullptr;        // additionalProperties: a schema
    const Rule *items = nullptr;
    std::vector<const Rule *> tuple;     // items as a list: one rule per position
    // The json pointers refer to the keyword's value inside document_, so nothing is copied.
    const json *one_of_these = nullptr;  // enum
    const json *constant = nullptr;      // const
    const json *minimum = nullptr, *maximum = nullptr;
    std::optional<std::size_t> min_length, min_items, max_items;
    std::unique_ptr<Pattern> pattern;
    std::string pattern_text;
    std::vector<const Rule *> all_of;
    const Rule *if_ = nullptr, *then = nullptr;
  };

  // Returns the rule for one schema node, compiling it on first sight. Called from the constructor
  // alone, as it looks references up in document_ and fills the two caches.
  const Rule *Compile(const json &s) {
    static const std::set<std::string> keywords = {"$schema",
                                                   "$id",
                                                   "title",
                                                   "description",
                                                   "definitions",
                                                   "type",
                                                   "required",
                                                   "properties",
                                                   "additionalProperties",
                                                   "patternProperties",
                                                   "items",
                                                   "$ref",
                                                   "enum",
                                                   "const",
                                                   "minimum",
                                                   "maximum",
                                                   "minLength",
                                                   "minItems",
                                                   "maxItems",
                                                   "pattern",
                                                   "allOf",
                                                   "if",
                                                   "then"};
    // Keyed by the node's address, so a definition reached by several references, and again by the
    // walk over "definitions", yields a single rule.
    auto found = compiled_.find(&s);
    if (found != compiled_.end()) return found->second;
    // Held by pointer so that the rule stays put when the vector grows: the recursive calls below
    // add rules while this reference is in use.
    rules_.push_back(std::make_unique<Rule>());
    Rule &rule = *rules_.back();
    // Recorded before its keywords are read: a definition that refers to itself finds this entry,
    // still being filled, instead of recursing without end.
    compiled_[&s] = &rule;
    if (s.is_boolean()) {
      // true allows anything; false nothing (no type matches "none").
      if (!s.get<bool>()) rule.types = {"none"};
      return &rule;
    }
    FUZZ_EXPECT(s.is_object());
    for (const auto &[key, value] : s.items()) {
      if (!keywords.count(key)) {
        std::fprintf(stderr, "state schema: keyword %s is not checked here\n", key.c_str());
        std::abort();
      }
      if (key == "$ref") {
        const std::string prefix = "#/definitions/";
        const std::string ref = value;
        FUZZ_EXPECT(ref.compare(0, prefix.size(), prefix) == 0);
        rule.ref = Compile(document_.at("definitions").at(ref.substr(prefix.size())));
      } else if (key == "type") {
        if (value.is_array())
          for (const auto &t : value) rule.types.push_back(t);
        else
          rule.types.push_back(value);
      } else if (key == "required") {
        for (const auto &name : value) rule.required.push_back(name);
      } else if (key == "properties") {
        for (const auto &[name, sub] : value.items()) rule.properties[name] = Compile(sub);
      } else if (key == "patternProperties") {
        for (const auto &[text, sub] : value.items())
          rule.pattern_properties.emplace_back(std::make_unique<Pattern>(text), Compile(sub));
      } else if (key == "additionalProperties") {
        // A plain false is kept apart from a schema so that Valid can name the unwanted member in
        // its message.
        if (value.is_boolean())
          rule.additional_allowed = value.get<bool>();
        else
          rule.additional = Compile(value);
      } else if (key == "items" && value.is_array()) {
        for (const auto &sub : value) rule.tuple.push_back(Compile(sub));
      } else if (key == "items") {
        rule.items = Compile(value);
      } else if (key == "enum") {
        rule.one_of_these = &value;
      } else if (key == "const") {
        rule.constant = &value;
      } else if (key == "minimum") {
        rule.minimum = &value;
      } else if (key == "maximum") {
        rule.maximum = &value;
      } else if (key == "minLength") {
        rule.min_length = value.get<std::size_t>();
      } else if (key == "minItems") {
        rule.min_items = value.get<std::size_t>();
      } else if (key == "maxItems") {
        rule.max_items = value.get<std::size_t>();
      } else if (key == "pattern") {
        rule.pattern = std::make_unique<Pattern>(value.get<std::string>());
        rule.pattern_text = value;
      } else if (key == "allOf") {
        for (const auto &sub : value) rule.all_of.push_back(Compile(sub));
      } else if (key == "if") {
        rule.if_ = Compile(value);
      } else if (key == "then") {
        rule.then = Compile(value);
      } else if (key == "definitions") {
        // The results are left in the cache. Compiling definitions that nothing refers to makes an
        // unknown keyword abort there too. Titles, descriptions and identifiers match no branch
        // and have no effect.
        for (const auto &[name, sub] : value.items()) Compile(sub);
      }
    }
    return &rule;
  }

  // The parser holds 2.0 as a float, so it is a "number" but not an "integer". An unknown type
  // name matches nothing.
  static bool HasType(const std::string &type, const json &v) {
    if (type == "object") return v.is_object();
    if (type == "array") return v.is_array();
    if (type == "string") return v.is_string();
    if (type == "integer") return v.is_number_integer();
    if (type == "number") return v.is_number();
    if (type == "boolean") return v.is_boolean();
    if (type == "null") return v.is_null();
    return false;
  }

  // Keeps the first failure only, and returns false so that callers can fail and return in one
  // statement. The root's empty path is shown as "/".
  static bool Fail(std::string &error, const std::string &where, const std::string &what) {
    if (error.empty()) error = (where.empty() ? "/" : where) + ": " + what;
    return false;
  }

  // `at` is the member's path, grown and cut back on the way down.
  bool Valid(const Rule &s, const json &v, std::string &at, std::string &error) const {
    // Keywords beside a reference still apply: the referenced rule must hold first, then the rest
    // of this one.
    if (s.ref && !Valid(*s.ref, v, at, error)) return false;
    // One matching type is enough; the message names just the first of the list.
    if (!s.types.empty() &&
        std::none_of(s.types.begin(), s.types.end(), [&](auto &t) { return HasType(t, v); }))
      return Fail(error, at, "not of type " + s.types[0]);
    if (s.one_of_these &&
        std::find(s.one_of_these->begin(), s.one_of_these->end(), v) == s.one_of_these->end())
      return Fail(error, at, "not one of " + s.one_of_these->dump());
    if (s.constant && v != *s.constant) return Fail(error, at, "not " + s.constant->dump());
    // Each group of limits applies only to its own kind of value: a minimum says nothing about a
    // string, which passes it.
    if (v.is_number()) {
      if (s.minimum && v < *s.minimum) return Fail(error, at, "below the minimum");
      if (s.maximum && v > *s.maximum) return Fail(error, at, "above the maximum");
    }
    if (v.is_string()) {
      const std::string &text = v.get_ref<const std::string &>();
      if (s.min_length) {
        // Length in characters: the bytes that do not continue a UTF-8 sequence.
        std::size_t length = 0;
        // For "é", bytes C3 A9, C3 counts and A9 (A9 & C0 = 80) does not, giving length 1.
        for (unsigned char c : text) length += (c & 0xC0) != 0x80;
        if (length < *s.min_length) return Fail(error, at, "too short");
      }
      if (s.pattern && !s.pattern->Matches(text))
        return Fail(error, at, "does not match " + s.pattern_text);
    }
    if (v.is_array()) {
      if (s.min_items && v.size() < *s.min_items) return Fail(error, at, "too few items");
      if (s.max_items && v.size() > *s.max_items) return Fail(error, at, "too many items");
      if (s.items)
        for (std::size_t i = 0; i < v.size(); ++i)
          if (!Within(*s.items, v[i], at, std::to_string(i), error)) return false;
      // Stops at the shorter of the two: missing positions are left to minItems, and elements
      // beyond the list are not checked by it.
      for (std::size_t i = 0; i < s.tuple.size() && i < v.size(); ++i)
        if (!Within(*s.tuple[i], v[i], at, std::to_string(i), error)) return false;
    }
    if (v.is_object()) {
      for (const std::string &name : s.required)
        if (!v.contains(name)) return Fail(error, at, "lacks " + name);
      // A member must hold to its named rule and to every pattern its name matches;
      // additionalProperties concerns only members that neither covers.
      for (const auto &[name, member] : v.items()) {
        bool known = false;
        if (auto p = s.properties.find(name); p != s.properties.end()) {
          known = true;
          if (!Within(*p->second, member, at, name, error)) return false;
        }
        for (const auto &[pattern, sub] : s.pattern_properties)
          if (pattern->Matches(name)) {
            known = true;
            if (!Within(*sub, member, at, name, error)) return false;
          }
        if (known) continue;
        // An unset optional does not equal false, so a schema without the keyword lets extra
        // members through.
        if (s.additional_allowed == false) return Fail(error, at, "has no member " + name);
        if (s.additional && !Within(*s.additional, member, at, name, error)) return false;
      }
    }
    for (const Rule *sub : s.all_of)
      if (!Valid(*sub, v, at, error)) return false;
    if (s.if_) {
      // The condition gets its own path and error text: its failure means only that "then" does
      // not apply and must not show up as a fault of the state.
      std::string ignored, here = at;
      if (Valid(*s.if_, v, here, ignored) && s.then && !Valid(*s.then, v, at, error)) return false;
    }
    return true;
  }

  // With at "/events" and name "3", the child is judged at "/events/3", then the path is cut back
  // to 7 characters. That happens on failure too, as Fail has already copied the path.
  bool Within(const Rule &s, const json &v, std::string &at, const std::string &name,
              std::string &error) const {
    std::size_t length = at.size();
    at += '/';
    at += name;
    bool valid = Valid(s, v, at, error);
    at.resize(length);
    return valid;
  }

  json document_;
  // Owns the rules; every other Rule pointer in the class borrows from here.
  std::vector<std::unique_ptr<Rule>> rules_;
  std::map<const json *, const Rule *> compiled_;
  const Rule *root_ = nullptr;
};

#endif
