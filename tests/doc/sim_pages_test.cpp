// SPDX-License-Identifier: MIT
// The simulator's manual pages held against the simulator itself, where that can be done
// mechanically: boardsim(1) names every subcommand and option the help prints, and gives each
// board kind a subsection with its host name, every item of its front panel and every prefix
// its settings handlers take; boardsim-scenario(5) names every step with the keys the loader
// accepts for it, and each example scenario on the page loads and binds on its board.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "boards/registry.hpp"
#include "scenario/scenario.hpp"

using namespace boardsim;

namespace {

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string output_of(const std::string &args) {
  std::string out;
  FILE *p = popen((std::string(BOARDSIM_TOOL) + " " + args + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << args;
  return out;
}

// `word` whole: not inside a longer name.
bool names_word(const std::string &text, const std::string &word) {
  const std::string quoted =
      std::regex_replace(word, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  return std::regex_search(text, std::regex("(^|[^A-Za-z0-9_.-])" + quoted + "($|[^A-Za-z0-9_-])"));
}

// The lines below `heading` (a whole line, "# NAME" or "## NAME") up to the next heading of
// its level or a higher one, literal blocks skipped over; empty without such a heading.
std::string section(const std::string &page, const std::string &heading) {
  const size_t level = heading.find(' ');
  std::istringstream in(page);
  std::string out;
  bool inside = false, literal = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) literal = !literal;
    const size_t hashes = line.find_first_not_of('#');
    if (!literal && hashes > 0 && hashes != std::string::npos && line[hashes] == ' ') {
      if (inside && hashes <= level) break;
      if (line == heading) {
        inside = true;
        continue;
      }
    }
    if (inside) out += line + "\n";
  }
  return out;
}

const std::string boardsim_page = read_file(std::string(MAN_SOURCE_DIR) + "/boardsim.1.scd");
const std::string scenario_page =
    read_file(std::string(MAN_SOURCE_DIR) + "/boardsim-scenario.5.scd");

TEST(SimulatorPages, NameEverySubcommandAndOption) {
  const std::regex option(R"(^\s+(-[A-Za-z]),(--[a-z][a-z-]*)|^\s+(--[a-z][a-z-]*))");
  const std::regex subcommand(R"(^  ([a-z]+)\s)");
  std::set<std::string> options, subcommands;
  for (const char *args : {"--help", "run --help", "boards --help", "set --help"}) {
    std::istringstream help(output_of(args));
    bool in_subcommands = false;
    for (std::string line; std::getline(help, line);) {
      if (line.empty() || line.back() == ':') in_subcommands = line == "Subcommands:";
      std::smatch m;
      if (std::regex_search(line, m, option)) {
        for (int i : {1, 2, 3})
          if (m[i].matched) options.insert(m[i]);
      } else if (in_subcommands && std::regex_search(line, m, subcommand)) {
        subcommands.insert(m[1]);
      }
    }
  }
  // What the help gives, so that a change of its layout does not pass as a page that names all.
  for (const char *o : {"--help", "--version", "--board", "--scenario", "--hold", "--describe"})
    EXPECT_TRUE(options.count(o)) << o;
  EXPECT_EQ(subcommands, (std::set<std::string>{"boards", "help", "run", "set"}));
  for (const std::string &o : options)
    EXPECT_NE(boardsim_page.find("*" + o), std::string::npos) << "boardsim(1) lacks " << o;
  for (const std::string &s : subcommands)
    EXPECT_NE(boardsim_page.find("*boardsim " + s), std::string::npos)
        << "boardsim(1) lacks boardsim " << s;
}

TEST(SimulatorPages, DescribeEveryBoardKind) {
  const std::string kinds = section(boardsim_page, "# BOARD KINDS");
  ASSERT_FALSE(kinds.empty()) << "boardsim(1) has no BOARD KINDS section";
  for (const BoardKind *kind : board_kinds()) {
    SCOPED_TRACE(kind->name);
    const std::string text = section(kinds, std::string("## ") + kind->name);
    ASSERT_FALSE(text.empty()) << "no subsection ## " << kind->name;
    EXPECT_NE(text.find(std::string("\"") + kind->hostname + "\""), std::string::npos)
        << "its host name";
    std::string error;
    std::unique_ptr<Board> board = make_board(kind->name, error);
    ASSERT_TRUE(board) << error;
    for (const PanelItem &item : board->panel())
      EXPECT_TRUE(names_word(text, item.name)) << "panel item " << item.name;
    const std::vector<std::string> prefixes = board->setting_prefixes();
    EXPECT_FALSE(prefixes.empty());
    for (const std::string &prefix : prefixes)
      EXPECT_NE(text.find("*" + prefix), std::string::npos) << "--set prefix " << prefix;
  }
}

// What the loader says it takes: the list in its refusal of a key it does not know.
std::vector<std::string> accepted_keys(const std::string &yaml) {
  auto loaded = scenario::load(yaml, "probe.yaml");
  const auto *error = std::get_if<scenario::LoadError>(&loaded);
  std::smatch m;
  if (!error || !std::regex_search(error->message, m, std::regex(R"(takes ([a-z, -]+)\))")))
    return {};
  std::vector<std::string> keys;
  const std::string list = m[1];
  for (size_t at = 0; at < list.size();) {
    size_t end = std::min(list.find(", ", at), list.size());
    keys.push_back(list.substr(at, end - at));
    at = end + 2;
  }
  return keys;
}

TEST(SimulatorPages, DescribeEveryScenarioStepWithItsKeys) {
  const std::string steps = "\n" + section(scenario_page, "# STEPS");
  ASSERT_GT(steps.size(), 1u) << "boardsim-scenario(5) has no STEPS section";
  const std::vector<std::string> top = accepted_keys("no-such-key: 1\nsteps: []\n");
  EXPECT_EQ(top, (std::vector<std::string>{"name", "timeout", "steps"}));
  for (const std::string &key : top)
    EXPECT_NE(scenario_page.find("*" + key + ":*"), std::string::npos) << "top-level " << key;
  int with_keys = 0;
  for (int k = int(scenario::Kind::delay); k <= int(scenario::Kind::expect_exit); ++k) {
    const std::string word = scenario::keyword(scenario::Kind(k));
    SCOPED_TRACE(word);
    // An entry is its line "*word*: ..." and the indented lines below it.
    const size_t at = steps.find("\n*" + word + "*:");
    ASSERT_NE(at, std::string::npos) << "no entry for the step";
    size_t end = at + 1;
    while ((end = steps.find('\n', end)) != std::string::npos && end + 1 < steps.size() &&
           (steps[end + 1] == '\t' || steps[end + 1] == '\n'))
      ++end;
    const std::string entry = steps.substr(at, end == std::string::npos ? end : end - at);
    const std::vector<std::string> keys =
        accepted_keys("steps:\n  - " + word + ": {no-such-key: 1}\n");
    with_keys += !keys.empty();
    for (const std::string &key : keys) EXPECT_TRUE(names_word(entry, key)) << "key " << key;
  }
  EXPECT_GE(with_keys, 10) << "the loader's refusals no longer list the keys";
}

TEST(SimulatorPages, ExampleScenariosLoadAndBindOnTheirBoard) {
  // An example is a literal block whose first line is "# boardsim run --board KIND ...".
  const std::regex example(R"(```\n# boardsim run --board ([a-z0-9]+)[^\n]*\n([\s\S]*?)```)");
  int examples = 0;
  for (std::sregex_iterator it(scenario_page.begin(), scenario_page.end(), example), end; it != end;
       ++it) {
    // The block as the page shows it: scdoc takes a backslash as an escape there too.
    const std::string kind = (*it)[1], text = std::regex_replace(std::string((*it)[2]),
                                                                 std::regex(R"(\\(.))"), "$1");
    SCOPED_TRACE(kind + " example:\n" + text);
    ++examples;
    auto loaded = scenario::load(text, "example.yaml");
    if (const auto *e = std::get_if<scenario::LoadError>(&loaded)) {
      ADD_FAILURE() << scenario::describe("example.yaml", *e);
      continue;
    }
    std::string error;
    std::unique_ptr<Board> board = make_board(kind, error);
    ASSERT_TRUE(board) << error;
    if (auto e = scenario::bind(*board, std::get<scenario::Scenario>(loaded)))
      ADD_FAILURE() << scenario::describe("example.yaml", *e);
  }
  EXPECT_GE(examples, 3);
}

}  // namespace
