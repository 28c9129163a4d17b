// The brask board (also named "kylinos"): the tollen board's eight I/O lines behind
// /dev/GPIO1_Set to /dev/GPIO8_Value, the buzzer on sysfs GPIO 106 and the watchdog.
#include "node_lines.hpp"
#include "registry.hpp"

namespace boardsim {

extern const BoardKind board_brask = {
    "brask", "brask-desktop", "/dev/GPIO1-8_Set and _Value; GPIO 106 (buzzer); /dev/watchdog",
    add_node_lines};

}  // namespace boardsim
