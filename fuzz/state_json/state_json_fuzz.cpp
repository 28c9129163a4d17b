// SPDX-License-Identifier: MIT
// libFuzzer target over the way from bytes a program chose to the state's text: events with
// any path, data, request and argument (what the board logs of every call it serves), stand-in
// runs with any arguments (the "exec" events), signals and operations with any names, then the
// state written as boardsim run writes it (Board::state_json), on a board of every kind.
// Input: byte 0 picks the board kind; then records, each an operation byte (which event, from
// kOps, or a stand-in run), a path and a data field (each a length byte and its bytes), then
// a request (u32) and an argument (u64), little-endian; a field past the input's end is empty
// or 0.
//
// Checks: the state always parses and holds to its schema; every event logged is there in its
// place, its path exactly the bytes given (one character per byte), its data exactly the bytes
// given as hex or as text, as the state's events are documented (kernel/event_log.hpp), and
// for an ioctl its request; a stand-in run shows its name and arguments exactly. Operations
// and signals with names of any bytes (the board's own, never a program's) leave the state
// valid.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invariant.h"
#include "sim_board.h"

namespace {

// The operations the board and its devices log, and how the state shows an event's data.
enum class Shows { hex, text, nothing };
struct Op {
  const char *name;
  Shows data;
};
constexpr Op kOps[] = {
    {"write", Shows::hex},    {"answer", Shows::hex},   {"bind", Shows::hex},
    {"request", Shows::hex},  {"reply", Shows::hex},    {"setsockopt", Shows::hex},
    {"ioctl", Shows::hex},    {"read", Shows::nothing}, {"close", Shows::text},
    {"lseek", Shows::text},   {"fasync", Shows::text},  {"reset", Shows::text},
    {"dropped", Shows::text}, {"garbled", Shows::text}, {"getsockopt", Shows::text},
    {"exec", Shows::text},
};
constexpr std::size_t kStandinRun = std::size(kOps);     // a stand-in run, argv from the fields
constexpr std::size_t kOddName = std::size(kOps) + 1;    // an operation named by the path field
constexpr std::size_t kOddSignal = std::size(kOps) + 2;  // a signal named by the path field
constexpr std::size_t kChoices = kOddSignal + 1;

class Input {
 public:
  Input(const uint8_t *data, std::size_t size) : p_(data), n_(size) {}
  bool empty() const { return at_ >= n_; }
  uint8_t Byte() { return at_ < n_ ? p_[at_++] : 0; }
  std::string Field() {
    std::size_t length = std::min<std::size_t>(Byte(), n_ - std::min(at_, n_));
    std::string s(reinterpret_cast<const char *>(p_) + std::min(at_, n_), length);
    at_ += length;
    return s;
  }
  uint64_t Number(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(Byte()) << (8 * i);
    return v;
  }

 private:
  const uint8_t *p_;
  std::size_t n_;
  std::size_t at_ = 0;
};

// The bytes a JSON string of one character per byte stands for; none when a character is past
// U+00FF.
std::optional<std::string> BytesOf(const std::string &utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      bytes += char(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      bytes += char((c & 0x03) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

std::optional<std::string> BytesOfHex(const std::string &hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned v;
    if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &v) != 1) return std::nullopt;
    bytes += char(v);
  }
  return bytes;
}

// What the target logged, and where it stands in the log.
struct Logged {
  std::size_t index;
  std::string op, path, data;
  Shows shows;
  uint32_t request;
};

void ExpectEvent(const nlohmann::json &event, const Logged &l) {
  FUZZ_EXPECT(event.at("op") == l.op);
  FUZZ_EXPECT(BytesOf(event.at("path").get<std::string>()) == l.path);
  if (l.op == "ioctl") FUZZ_EXPECT(event.at("request") == l.request);
  bool hex = l.shows == Shows::hex && !(l.op == "ioctl" && l.data.empty());
  if (hex) {
    FUZZ_EXPECT(BytesOfHex(event.at("data").get<std::string>()) == l.data);
  } else if (l.shows == Shows::text && !l.data.empty()) {
    FUZZ_EXPECT(BytesOf(event.at("text").get<std::string>()) == l.data);
  } else {
    FUZZ_EXPECT(!event.contains("data") && !event.contains("text"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SetUpBoardTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 1) return -1;
  auto board = MakeBoard(data[0]);
  Input in(data + 1, size - 1);
  std::vector<Logged> logged;
  while (!in.empty()) {
    std::size_t choice = in.Byte() % kChoices;
    std::string path = in.Field(), bytes = in.Field();
    auto request = uint32_t(in.Number(4));
    uint64_t argument = in.Number(8);
    std::size_t index = board->events().size();
    if (choice < std::size(kOps)) {
      const Op &op = kOps[choice];
      board->log(path, op.name, bytes, request, int64_t(argument), argument);
      logged.push_back({index, op.name, path, bytes, op.data, request});
    } else if (choice == kStandinRun) {
      // The stand-in's arguments are the data field's words (split at zero bytes, as a
      // command line holds them), its name the path field's last part; the run is logged
      // before the stand-in acts, with the arguments joined by spaces.
      std::vector<std::string> argv{path};
      std::string line;
      for (std::size_t at = 0; at <= bytes.size();) {
        std::size_t end = std::min(bytes.find('\0', at), bytes.size());
        argv.push_back(bytes.substr(at, end - at));
        line += (at ? " " : "") + argv.back();
        at = end + 1;
      }
      std::string out, err;
      board->run_command(argv, out, err);
      logged.push_back(
          {index, "exec", std::filesystem::path(path).filename(), line, Shows::text, 0});
    } else if (choice == kOddName) {
      board->log(bytes.substr(0, 8), path, bytes, request);
    } else if (choice == kOddSignal) {
      board->signal(path, int64_t(argument));
    }
  }
  std::string text = board->state_json();
  TheStateSchema().Expect(text);
  nlohmann::json state = nlohmann::json::parse(text);
  const nlohmann::json &events = state.at("events");
  for (const Logged &l : logged) {
    FUZZ_EXPECT(l.index < events.size());
    ExpectEvent(events[l.index], l);
  }
  return 0;
}
