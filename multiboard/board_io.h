// SPDX-License-Identifier: MIT
// Procedures that several board drivers share, each taking the driver's own constants: sysfs
// GPIO line access, the watchdog sequence and the buzzer chirp.
#ifndef MORVEK_BOARD_IO_H
#define MORVEK_BOARD_IO_H

#include <cstdint>
#include <span>

namespace morvek {

// perror texts for the steps of a sysfs line access; a null text keeps that step silent, for
// the drivers that report only some of their steps.
struct LineMessages {
  const char *export_file;
  const char *direction_file;
  const char *value_file;
  const char *read_value;
  // A value the kernel refuses (an input line, a failing chip) fails the write with this
  // text; null: the kernel's answer to a value write is not looked at.
  const char *refused_value;
};

inline constexpr LineMessages line_messages{
    "Failed to open export file",
    "Failed to open direction file",
    "Failed to open value file",
    "Failed to read value from file",
    nullptr,
};

inline constexpr LineMessages silent_line{};

// The channel number that addresses every line of a table.
inline constexpr uint8_t all_lines = 255;

// Output form, first half: unless exported is set, writes the line to the export file and
// "out" to its direction file, then sets exported. The kernel refuses a second export, so
// the writes' results are not checked; only an open that fails leaves exported clear.
bool line_make_output(int line, bool &exported, const LineMessages &messages);

// Output form, second half: writes value as decimal text to the line's value file; false when
// it cannot be opened, or when the kernel refuses the value and messages name a text for it.
bool line_write(int line, int value, const LineMessages &messages);

// A table of output lines addressed by channel: channel 255 writes bit i of value to line i, in
// table order (higher bits ignored); any other channel writes the whole value to its line.
// exported holds one export-once flag per line, each line being made an output on its first
// write; it is empty for lines that are exported and set to output outside the library, whose
// value files alone are written. False for a channel beyond the table (nothing written) and at
// the first line that fails (the lines before it keep their new state). The all-lines form
// reports with all_messages, the single form with one_messages.
bool write_output_lines(std::span<const int> lines, std::span<bool> exported, uint8_t channel,
                        uint8_t value, const LineMessages &all_messages,
                        const LineMessages &one_messages);

// Input form: reads one decimal integer from the line's value file into level. The line is
// neither exported nor set to input here: the board's start-up prepares input lines.
bool line_read(int line, int &level, const LineMessages &messages);

// How the levels of an input table enter the result.
enum class Levels {
  whole,   // all lines: each level shifted to its bit; one line: the level as read
  masked,  // all lines: bit 0 of each level; one line: the level's low 8 bits
};

// A table of input lines addressed by channel: channel 255 clears result, then ORs in the level
// of line i at bit i, in table order; any other channel stores the level of its line. False
// for a channel beyond the table (result untouched) and at the first line that fails (the
// all-lines result then holds the lines read before it).
bool read_input_lines(std::span<const int> lines, uint8_t channel, uint32_t &result,
                      const LineMessages &messages, Levels levels);

// What closing the watchdog after a refused timeout does to the timer that the open started.
enum class OnRefusedTimeout {
  leave,  // close without the magic character: the kernel driver decides
  stop,   // the magic close, for a caller that reports the watchdog as not armed
};

// Opens "/dev/watchdog" and sets the timeout, which the kernel rounds and writes back (the
// request also restarts the countdown). The descriptor, or -1 after reporting "Failed to open
// watchdog device" or "Failed to set watchdog timeout" (the device then closed again).
int watchdog_open(int32_t &timeout, OnRefusedTimeout refused = OnRefusedTimeout::leave);

// What a stop or start asked of the watchdog does when the timeout is refused: the open has
// started the timer, and a stop must not leave it running (morvekWdt(0, 0) asks for a
// timeout of 0, which drivers refuse); a start leaves it to the kernel driver.
constexpr OnRefusedTimeout refused_timeout(uint8_t enable) {
  return enable != 0 ? OnRefusedTimeout::leave : OnRefusedTimeout::stop;
}

// The watchdog sequence: open, set the timeout, print it, start (enable not 0) or stop the
// timer, close without the magic character. 0, or -1 after reporting the failed step.
int32_t watchdog_sequence(uint8_t enable, int32_t timeout);

// The buzzer chirp on the given line: export, direction "out", then three rising tones on the
// value file, about 0.43 s in all. fd holds each file's descriptor while it is in use (some
// drivers keep it in a library global) and -1 after. 0, or 1 when a file cannot be opened.
int32_t buzzer_chirp(int line, int32_t &fd);

// The same with a descriptor of its own.
int32_t buzzer_chirp(int line);

}  // namespace morvek

#endif
