// Procedures that several board drivers share, each taking the driver's own constants: sysfs
// GPIO line access, the watchdog sequence and the buzzer chirp.
#ifndef MORVEK_BOARD_IO_H
#define MORVEK_BOARD_IO_H

#include <cstdint>
#include <array>
#include <cstddef>

namespace morvek {

// perror texts for the steps of a sysfs line access; a null text keeps that step silent, for
// the drivers that report only some of their steps.
struct LineMessages {
    const char *export_file;
    const char *direction_file;
    const char *value_file;
    const char *read_value;
};

inline constexpr LineMessages line_messages{
    "Failed to open export file",
    "Failed to open direction file",
    "Failed to open value file",
    "Failed to read value from file",
};

inline constexpr LineMessages silent_line{};

// The channel number that addresses every line of a table.
inline constexpr uint8_t all_lines = 255;

// Output form, first half: unless exported is set, writes the line to the export file and
// "out" to its direction file, then sets exported. The kernel refuses a second export, so
// the writes' results are not checked; only an open that fails leaves exported clear.
bool line_make_output(int line, bool &exported, const LineMessages &messages);

// Output form, second half: writes value as decimal text to the line's value file.
bool line_write(int line, int value, const LineMessages &messages);

// The whole output form: both halves in turn.
bool line_output(int line, int value, bool &exported, const LineMessages &messages);

// A table of output lines addressed by channel, each line with its export-once flag: channel
// 255 writes bit i of value to line i, in table order (higher bits ignored); any other channel
// writes the whole value to its line. False for a channel beyond the table (nothing written)
// and at the first line that fails (the lines before it keep their new state). The all-lines
// form reports with all_messages, the single form with one_messages.
template <std::size_t N>
bool write_output_lines(const std::array<int, N> &lines, std::array<bool, N> &exported,
                        uint8_t channel, uint8_t value, const LineMessages &all_messages,
                        const LineMessages &one_messages)
{
    if (channel == all_lines) {
        for (std::size_t i = 0; i < N; ++i) {
            if (!line_output(lines[i], (value >> i) & 1, exported[i], all_messages))
                return false;
        }
        return true;
    }
    if (channel >= N)
        return false;
    return line_output(lines[channel], value, exported[channel], one_messages);
}

// Input form: reads one decimal integer from the line's value file into level. The line is
// neither exported nor set to input here: the board's start-up prepares input lines.
bool line_read(int line, int &level, const LineMessages &messages);

// Opens "/dev/watchdog" and sets the timeout, which the kernel rounds and writes back (the
// request also restarts the countdown). The descriptor, or -1 after reporting "Failed to open
// watchdog device" or "Failed to set watchdog timeout" (the device then closed again).
int watchdog_open(int32_t &timeout);

// The watchdog sequence: open, set the timeout, print it, start (enable not 0) or stop the
// timer, close without the magic character. 0, or -1 after reporting the failed step.
int32_t watchdog_sequence(uint8_t enable, int32_t timeout);

// The buzzer chirp on the given line: export, direction "out", then three rising tones on the
// value file, about 0.43 s in all. fd holds each file's descriptor while it is in use (some
// drivers keep it in a library global) and -1 after. 0, or 1 when a file cannot be opened.
int32_t buzzer_chirp(int line, int32_t &fd);

}  // namespace morvek

#endif
