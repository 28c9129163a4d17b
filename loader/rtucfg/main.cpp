// SPDX-License-Identifier: MIT
// rtucfg: what the loader makes of a unit's equipment.ini, and why a load fails.
//   rtucfg check [--werror] [--raw] [FILE]    diagnostics; exit 1 with errors
//   rtucfg dump [--json | --raw] [FILE]       the tables as loaded
//   rtucfg diff [--raw] A B                   how B's tables differ from A's; exit 1 if they do
// Usage errors exit with 2.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "check.h"
#include "diff.h"
#include "dump.h"
#include "model.h"
#include "unit.h"

namespace {

using rtucfg::Diagnostic;
using rtucfg::Display;
using rtucfg::LoadedUnit;

constexpr int kUsage = 2;

// The errors of a unit that failed to load, on standard error.
void ReportFailure(const LoadedUnit &unit, const Display &display) {
  std::vector<Diagnostic> errors;
  for (const Diagnostic &d : rtucfg::CheckUnit(unit, display)) {
    if (d.severity == rtucfg::Severity::Error) {
      errors.push_back(d);
    }
  }
  rtucfg::PrintDiagnostics(errors, stderr);
}

int Check(const std::string &file, bool werror, bool raw) {
  const Display display(raw);
  std::vector<Diagnostic> diagnostics;
  rtucfg::LoadUnit(file,
                   [&](const LoadedUnit &unit) { diagnostics = rtucfg::CheckUnit(unit, display); });
  rtucfg::PrintDiagnostics(diagnostics, stdout);
  return rtucfg::HasErrors(diagnostics, werror) ? 1 : 0;
}

int Dump(const std::string &file, bool json, bool raw) {
  const Display display(raw);
  int status = 0;
  rtucfg::LoadUnit(file, [&](const LoadedUnit &unit) {
    if (!unit.readable || unit.load.result != 0) {
      ReportFailure(unit, display);
      status = 1;
      return;
    }
    const nlohmann::ordered_json model = rtucfg::TablesModel(unit);
    const std::string text = json ? rtucfg::JsonText(model, unit.file.charset())
                                  : rtucfg::DumpText(model, unit.file.charset(), display);
    std::fputs(text.c_str(), stdout);
  });
  return status;
}

int Diff(const std::string &a, const std::string &b, bool raw) {
  const Display display(raw);
  nlohmann::ordered_json models[2];
  rtucfg::Charset charsets[2] = {};
  bool failed = false;
  const std::string *files[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    rtucfg::LoadUnit(*files[i], [&](const LoadedUnit &unit) {
      if (!unit.readable || unit.load.result != 0) {
        ReportFailure(unit, display);
        failed = true;
        return;
      }
      models[i] = rtucfg::TablesModel(unit);
      charsets[i] = unit.file.charset();
    });
  }
  if (failed) {
    return kUsage;
  }
  const std::vector<std::string> lines =
      rtucfg::DiffModels({models[0], charsets[0]}, {models[1], charsets[1]}, display);
  for (const std::string &line : lines) {
    std::printf("%s\n", line.c_str());
  }
  return lines.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app{
      "What the RTU configuration loader makes of a unit's equipment.ini (a GBK file) "
      "and its side tables ycdlt.ini and ykprms.ini, read from the working directory "
      "as the loader does (or from FILE when it is a folder).",
      "rtucfg"};
  app.set_version_flag("--version", "rtucfg " RTUCFG_VERSION);
  app.require_subcommand(1);

  std::string file = "equipment.ini";
  bool werror = false;
  bool raw = false;
  bool json = false;
  std::string a;
  std::string b;
  const char *fileHelp =
      "equipment file, or a folder holding equipment.ini (default: "
      "equipment.ini)";
  const char *rawHelp = "print the files' text as its GBK bytes, not converted for the terminal";

  CLI::App *check = app.add_subcommand(
      "check",
      "Load the unit as the loader does and report FILE:LINE: warning|error: text; "
      "exit 1 with an error");
  check->add_option("FILE", file, fileHelp);
  check->add_flag("--werror", werror, "count warnings as errors");
  check->add_flag("--raw", raw, rawHelp);

  CLI::App *dump = app.add_subcommand("dump", "Print the tables as the loader fills them");
  dump->add_option("FILE", file, fileHelp);
  CLI::Option *jsonFlag =
      dump->add_flag("--json", json, "JSON as share/rtucfg/rtucfg-dump.schema.json describes it");
  dump->add_flag("--raw", raw, rawHelp)->excludes(jsonFlag);

  CLI::App *diff = app.add_subcommand(
      "diff", "Print how the tables of unit B differ from those of unit A; exit 1 if they do");
  diff->add_option("A", a, "the unit as it was (file or folder)")->required();
  diff->add_option("B", b, "the unit as it is to be (file or folder)")->required();
  diff->add_flag("--raw", raw, rawHelp);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion &e) {
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    app.exit(e);
    return kUsage;
  }
  try {
    if (check->parsed()) {
      return Check(file, werror, raw);
    }
    if (dump->parsed()) {
      return Dump(file, json, raw);
    }
    return Diff(a, b, raw);
  } catch (const std::exception &e) {
    // Out of memory for a huge unit's tables, say: a clear line rather than an abort.
    std::fprintf(stderr, "rtucfg: %s\n", e.what());
    return kUsage;
  }
}
