// SPDX-License-Identifier: MIT
// The gateway board: the carrier board's facts in the device tree, the digital I/O driver
// (eight inputs with edge triggers, eight outputs), four user LEDs for leds-gpio to bind, the
// IRIG-B receiver, and two watchdogs in the watchdog class: the SoC's watchdog0 (also
// "/dev/watchdog") and the PMIC's watchdog1, which registers first.
//
// Beyond the settings of its parts (dt., dio., leds., irigb., watchdog0., watchdog1.,
// watchdog0.uevent, watchdog1.uevent): `watchdog.class=LIST`, the watchdogs registered in
// the class, by name and comma-separated ("" for none).
#include <algorithm>
#include <vector>

#include "common_parts.hpp"
#include "drivers/of/devicetree.hpp"
#include "drivers/leds/leds_gpio.hpp"
#include "drivers/platform/vorq_dio.hpp"
#include "drivers/platform/vorq_irigb.hpp"
#include "drivers/watchdog/watchdog_class.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

constexpr int inputs = 8, outputs = 8, user_leds = 4;
constexpr const char *names[] = {"watchdog1", "watchdog0"};

void build(Board &board) {
  auto &dt = board.add_component<DeviceTree>(board);
  dt.set_string("hw_info/carrier_board_type", "GW-CB2");
  dt.set_string("hw_info/carrier_board_version", "V1.3");

  board.add_component<VorqDio>(board, inputs, outputs);
  for (int i = 0; i < inputs; ++i) {
    std::string name = VorqDio::signal_name(VorqDio::Side::input, i);
    board.describe(
        PanelItem(name, "input", "input channel " + std::to_string(i) + " (edge triggers)")
            .shows({name})
            .set_by("dio.in." + std::to_string(i))
            .at(VorqDio::input_path)
            .on_channel(i));
  }
  for (int i = 0; i < outputs; ++i) {
    std::string name = VorqDio::signal_name(VorqDio::Side::output, i);
    board.describe(PanelItem(name, "output", "output channel " + std::to_string(i))
                       .shows({name})
                       .at(VorqDio::output_path)
                       .on_channel(i));
  }
  board.add_component<LedsGpio>(board).add_device("user_leds", "userled-", user_leds);
  for (int i = 0; i < user_leds; ++i) {
    std::string name = "userled-" + std::to_string(i);
    board.declare_signal(name, 8);  // dark until leds-gpio binds it
    board.describe(
        PanelItem(name, "led", "user LED " + std::to_string(i) + " (once leds-gpio binds it)")
            .shows({name})
            .at("/sys/class/leds/" + name)
            .on_channel(i));
  }
  board.add_component<VorqIrigb>(board);
  board.describe(PanelItem("irigb", "receiver", "IRIG-B receiver")
                     .shows({"irigb.enabled", "irigb.timesync"})
                     .set_by("irigb.status")
                     .at(VorqIrigb::device_path));

  describe_watchdog(board, "/dev/watchdog1", "PMIC watchdog (watchdog1)");
  describe_watchdog(board, "/dev/watchdog0", "SoC watchdog (watchdog0, also /dev/watchdog)");
  auto pmic = Watchdog::install(board, {"/dev/watchdog1"}, {}, "watchdog1.");
  auto soc = Watchdog::install(board, {"/dev/watchdog0", "/dev/watchdog"}, {}, "watchdog0.");
  std::shared_ptr<ClassDevice> entries[] = {add_watchdog_class_device(board, names[0], pmic),
                                            add_watchdog_class_device(board, names[1], soc)};
  board.setting("watchdog.class", [entries](std::string_view key, std::string_view value) {
    std::vector<std::string_view> wanted;
    for (size_t start = 0; start < value.size();) {
      size_t end = std::min(value.find(',', start), value.size());
      wanted.push_back(value.substr(start, end - start));
      start = end + 1;
    }
    for (std::string_view w : wanted)
      if (!key.empty() || std::find(std::begin(names), std::end(names), w) == std::end(names))
        return "watchdog.class lists watchdog0 and watchdog1, not \"" + std::string(value) + "\"";
    for (const auto &e : entries)
      e->set_registered(std::find(wanted.begin(), wanted.end(), e->name()) != wanted.end());
    return std::string();
  });
}

}  // namespace

extern const BoardKind board_gateway = {
    "gateway", "gateway",
    "hw_info in the device tree; /dev/vorqdi, /dev/vorqdo (8+8, edge triggers); leds-gpio "
    "user_leds (4); /dev/vorqirigb; /dev/watchdog0 and /dev/watchdog1 in the watchdog class",
    build};

}  // namespace boardsim
