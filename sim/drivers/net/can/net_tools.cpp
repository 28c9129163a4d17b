// SPDX-License-Identifier: MIT
#include "drivers/net/can/net_tools.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kernel/sysfs.hpp"

namespace boardsim {
namespace {

using Args = std::vector<std::string>;

// net-tools' byte count in a unit: "(0.0 B)", "(1.5 KiB)".
std::string human(uint64_t bytes) {
  // Ordered from largest to smallest, because the loop stops at the first unit the count exceeds.
  static constexpr struct {
    uint64_t above;
    const char *unit;
  } units[] = {{1ull << 50, "PiB"},
               {1ull << 40, "TiB"},
               {1ull << 30, "GiB"},
               {1ull << 20, "MiB"},
               {1ull << 10, "KiB"}};
  // Working in tenths keeps one decimal in integer arithmetic, cut rather than rounded: 1536
  // becomes 15360, divided by 1024 gives 15, printed as "1.5 KiB". The comparison is strict, so
  // exactly 1024 prints as "1024.0 B".
  uint64_t tenths = bytes * 10;
  const char *unit = "B";
  for (const auto &u : units)
    if (bytes > u.above) {
      tenths /= u.above;
      unit = u.unit;
      break;
    }
  char out[48];
  std::snprintf(out, sizeof out, "(%llu.%llu %s)", static_cast<unsigned long long>(tenths / 10),
                static_cast<unsigned long long>(tenths % 10), unit);
  return out;
}

std::string ifconfig_entry(const CanInterface &i) {
  char buf[1024];
  std::string hw = "00";
  for (int k = 1; k < 16; ++k) hw += "-00";
  // 193 is UP (1) + RUNNING (64) + NOARP (128), and 128 is NOARP alone. The strings from human()
  // are temporaries that live until this call ends, so their c_str() pointers hold.
  std::snprintf(buf, sizeof buf,
                "%s: flags=%d<%s>  mtu 16\n"
                "        unspec %s  txqueuelen 10  (UNSPEC)\n"
                "        RX packets %llu  bytes %llu %s\n"
                "        RX errors 0  dropped 0  overruns 0  frame 0\n"
                "        TX packets %llu  bytes %llu %s\n"
                "        TX errors 0  dropped 0 overruns 0  carrier 0  collisions 0\n\n",
                i.name.c_str(), i.up ? 193 : 128, i.up ? "UP,RUNNING,NOARP" : "NOARP", hw.c_str(),
                static_cast<unsigned long long>(i.rx_packets),
                static_cast<unsigned long long>(i.rx_bytes), human(i.rx_bytes).c_str(),
                static_cast<unsigned long long>(i.tx_packets),
                static_cast<unsigned long long>(i.tx_bytes), human(i.tx_bytes).c_str());
  return buf;
}

int ifconfig(CanBus &bus, const Args &args, std::string &out, std::string &err) {
  if (args.empty() || (args.size() == 1 && args[0] == "-a")) {
    // Here non-empty arguments can only mean "-a", which also lists interfaces that are down.
    for (const auto &i : bus.interfaces())
      if (i.up || !args.empty()) out += ifconfig_entry(i);
    return 0;
  }
  const std::string &name = args[0];
  // The name is checked before the words after it, so an unknown interface is reported even when
  // the rest is unsupported.
  if (!bus.find(name)) {
    err = name + ": error fetching interface information: Device not found\n";
    return 1;
  }
  if (args.size() == 1) {
    out = ifconfig_entry(*bus.find(name));
    return 0;
  }
  if (args.size() == 2 && (args[1] == "up" || args[1] == "down")) {
    int r = bus.set_up(name, args[1] == "up");
    if (r < 0) err = std::string("SIOCSIFFLAGS: ") + std::strerror(-r) + "\n";
    return r < 0 ? 1 : 0;
  }
  err = "boardsim ifconfig: only \"ifconfig [-a | NAME [up | down]]\" is simulated\n";
  return 1;
}

// Parses the whole command before touching the bus, so a syntax error changes nothing. Status 255
// marks a bad or missing bit rate value, 2 an unsupported form or a refusal by the bus, 1 an
// unknown device.
int ip(CanBus &bus, const Args &args, std::string &, std::string &err) {
  auto unsupported = [&err] {
    err =
        "boardsim ip: only \"ip link set [dev] NAME [up | down] [type can bitrate N]\" is "
        "simulated\n";
    return 2;
  };
  if (args.size() < 3 || args[0] != "link" || args[1] != "set") return unsupported();
  size_t k = 2;
  // "dev" is skipped only when a word follows it; in "ip link set dev" it is itself taken as the
  // name.
  if (args[k] == "dev" && k + 1 < args.size()) ++k;
  const std::string name = args[k++];
  int up = -1;  // -1: unchanged
  int64_t bitrate = -1;
  // The last word wins, so "up down" means down.
  for (; k < args.size() && args[k] != "type"; ++k) {
    if (args[k] != "up" && args[k] != "down") return unsupported();
    up = args[k] == "up";
  }
  // After "type can" come the driver's options, of which the bit rate is simulated.
  if (k < args.size()) {
    if (++k >= args.size() || args[k] != "can") return unsupported();
    // Options come in pairs of word and value. "type can" with none after it is accepted and
    // leaves the bit rate at -1, unchanged.
    for (++k; k < args.size(); k += 2) {
      if (args[k] != "bitrate") return unsupported();
      if (k + 1 >= args.size()) {
        err = "Command line is not complete. Try option \"help\"\n";
        return 255;
      }
      const std::string &text = args[k + 1];
      long v;
      // The upper limit is what the interface's 32-bit bit rate can hold. Zero passes here and is
      // left for set_bitrate to judge.
      if (text.empty() || text[0] == '-' || parse_long(text, v) != 0 ||
          static_cast<unsigned long long>(v) > 0xFFFFFFFFULL) {
        err = "Error: argument \"" + text + "\" is wrong: invalid \"bitrate\" value\n";
        return 255;
      }
      bitrate = v;
    }
  }
  if (!bus.find(name)) {
    err = "Cannot find device \"" + name + "\"\n";
    return 1;
  }
  // A refused bit rate skips the state change: "down type can bitrate 500000" on an interface that
  // is up fails and leaves it up. A bit rate already set is not undone if set_up then fails.
  int r = bitrate >= 0 ? bus.set_bitrate(name, bitrate) : 0;
  if (r == 0 && up >= 0) r = bus.set_up(name, up == 1);
  if (r < 0) {
    err = std::string("RTNETLINK answers: ") + std::strerror(-r) + "\n";
    return 2;
  }
  return 0;
}

}  // namespace

// The commands keep a reference to the bus, so it must live as long as they can be run.
void install_net_tools(Board &board, CanBus &bus) {
  board.command("ifconfig", [&bus](const Args &args, std::string &out, std::string &err) {
    return ifconfig(bus, args, out, err);
  });
  board.command("ip", [&bus](const Args &args, std::string &out, std::string &err) {
    return ip(bus, args, out, err);
  });
}

}  // namespace boardsim
