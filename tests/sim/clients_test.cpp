// SPDX-License-Identifier: MIT
// The board as the standard tools of a real one see it, tools nobody here wrote: can-utils and
// python-can on the CAN bus, python-periphery on a sysfs GPIO line, pyserial and the shell's
// stty on a serial line, spidev on the SPI flash. Each runs as a child of the test on the
// board (natively under the cross builds' emulator too, as every shell child does), and the
// test asserts on what the tool printed and on what the board saw.
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "board_fixture.hpp"
#include "drivers/net/can/can_bus.hpp"

namespace boardsim::testing {
namespace {

using namespace std::chrono_literals;

std::string temp_file(const std::string &name) {
  return ::testing::TempDir() + "boardsim-clients." + std::to_string(getpid()) + "." + name;
}

std::string file_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits (5 s at most) until `done` holds.
template <class Done>
bool wait_for(Done done) {
  for (int i = 0; i < 250 && !done(); ++i) std::this_thread::sleep_for(20ms);
  return done();
}

size_t lines(const std::string &text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// A candump log line without its timestamp: "can0 123#1122".
std::vector<std::string> logged_frames(const std::string &log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (size_t at = line.find(") "); at != std::string::npos) out.push_back(line.substr(at + 2));
  return out;
}

// Each line's words with single blanks (candump pads its columns).
std::string words(const std::string &text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string word, joined;
    while (w >> word) joined += (joined.empty() ? "" : " ") + word;
    out += joined + "\n";
  }
  return out;
}

class CanTools : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(command_output("ip link set can0 up type can bitrate 500000; echo $?"), "0\n");
  }
  CanBus &bus() { return board.can(); }
  // Starts candump in the background, writing to `out`, and waits until it listens.
  void candump(const std::string &args, const std::string &out) {
    int listening = bus().receivers("can0");
    ASSERT_EQ(system(("candump " + args + " > " + out + " 2>&1 &").c_str()), 0);
    ASSERT_TRUE(wait_for([&] { return bus().receivers("can0") > listening; }));
  }
  TestBoard board{"pelk"};
};

// cansend and cangen put their frames on the bus; candump, bound to can0, logs them (looped
// back, as the kernel does for other sockets of the host) and the peer's frame among them.
TEST_F(CanTools, CansendCangenAndCandumpLogOnTheBus) {
  std::string log = temp_file("candump.log");
  candump("-L -n 6 can0", log);
  EXPECT_EQ(command_output("cansend can0 123#1122 && cansend can0 12345678#DEADBEEF && "
                           "cansend can0 7FF#R && echo sent"),
            "sent\n");
  EXPECT_EQ(command_output("cangen -n 2 -g 10 -I 7A -L 2 -D 0102 can0; echo $?"), "0\n");
  ASSERT_TRUE(bus().inject("can0", can_frame_of(0x321, "\xAA\xBB")));
  ASSERT_TRUE(wait_for([&] { return lines(file_text(log)) >= 6; })) << file_text(log);
  EXPECT_EQ(logged_frames(file_text(log)),
            (std::vector<std::string>{"can0 123#1122", "can0 12345678#DEADBEEF", "can0 7FF#R",
                                      "can0 07A#0102", "can0 07A#0102", "can0 321#AABB"}));
  std::vector<CanFrame> sent = bus().sent("can0");
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0], can_frame_of(0x123, "\x11\x22"));
  EXPECT_EQ(sent[1].id, 0x92345678u);  // the extended frame flag
  EXPECT_EQ(sent[2].id, 0x400007FFu);  // a remote request
  EXPECT_EQ(sent[3], can_frame_of(0x07A, "\x01\x02"));
  // An interface the board lacks is the board's to refuse, not the host's.
  EXPECT_NE(command_output("cansend can7 123#11 2>&1").find("No such device"), std::string::npos);
}

// canplayer replays a candump log onto the interfaces it names; candump bound to every
// interface shows the interface each frame came on.
TEST_F(CanTools, CanplayerReplaysACandumpLog) {
  std::string replay = temp_file("replay.log"), dump = temp_file("any.txt");
  std::ofstream(replay) << "(1700000000.000000) can0 123#1122\n"
                           "(1700000000.010000) can0 1ABCDEF0#0102030405060708\n"
                           "(1700000000.020000) can0 080#\n";
  candump("-n 3 any", dump);
  EXPECT_EQ(command_output("canplayer -I " + replay + "; echo $?"), "0\n");
  ASSERT_TRUE(wait_for([&] { return lines(file_text(dump)) >= 3; })) << file_text(dump);
  EXPECT_EQ(words(file_text(dump)),
            "can0 123 [2] 11 22\n"
            "can0 1ABCDEF0 [8] 01 02 03 04 05 06 07 08\n"
            "can0 080 [0]\n");
  std::vector<CanFrame> sent = bus().sent("can0");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], can_frame_of(0x9ABCDEF0, "\x01\x02\x03\x04\x05\x06\x07\x08"));
  EXPECT_EQ(sent[2], can_frame_of(0x080, ""));
}

// python-can (Debian's python3-can): one bus sends, another receives through a filter; the
// options it sets are taken, so it logs no error.
TEST_F(CanTools, PythonCanSendsAndReceivesThroughAFilter) {
  std::string script = temp_file("can.py");
  std::ofstream(script) << R"(import can
rx = can.Bus(interface="socketcan", channel="can0",
             can_filters=[{"can_id": 0x120, "can_mask": 0x7F0, "extended": False}])
tx = can.Bus(interface="socketcan", channel="can0")
tx.send(can.Message(arbitration_id=0x200, data=[9], is_extended_id=False))
tx.send(can.Message(arbitration_id=0x123, data=[1, 2, 3], is_extended_id=False))
m = rx.recv(2.0)
print(hex(m.arbitration_id), m.data.hex(), m.channel, m.timestamp > 1e9)
print(rx.recv(0.2))
rx.shutdown()
tx.shutdown()
)";
  EXPECT_EQ(command_output("/usr/bin/python3 " + script + " 2>&1"),
            "0x123 010203 can0 True\nNone\n");
  std::vector<CanFrame> sent = bus().sent("can0");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], can_frame_of(0x200, "\x09"));
  EXPECT_EQ(sent[1], can_frame_of(0x123, "\x01\x02\x03"));
  EXPECT_FALSE(board.events().only("setsockopt").empty());
}

TEST(PythonClients, PeripheryDrivesASysfsGpioLine) {
  TestBoard board("qzlib");
  board.set_input(132, 1);
  std::string script = temp_file("gpio.py");
  std::ofstream(script) << R"(from periphery import GPIO
out = GPIO(203, "out")
out.write(True)
print(out.read(), out.direction)
out.close()
inp = GPIO(132, "in")
print(inp.read())
inp.close()
)";
  EXPECT_EQ(command_output("/usr/bin/python3 " + script + " 2>&1"), "True out\nTrue\n");
  EXPECT_TRUE(board.saw({wrote("/sys/class/gpio/export", "203\n"),
                         wrote("/sys/class/gpio/gpio203/direction", "out\n"),
                         wrote("/sys/class/gpio/gpio203/value", "1\n"),
                         wrote("/sys/class/gpio/unexport", "203\n"),
                         wrote("/sys/class/gpio/export", "132\n")}));
}

// pyserial on an echoing port; at a character size and parity the peer does not use, the echo
// comes back garbled.
TEST(PythonClients, PyserialTalksToAnEchoingLine) {
  TestBoard board("pelk");
  ASSERT_EQ(board.set("ttyS1.echo", "1"), "");
  ASSERT_EQ(board.set("ttyS1.line", "115200-7E1"), "");
  std::string script = temp_file("serial.py");
  std::ofstream(script) << R"(import serial
for size, parity in ((serial.SEVENBITS, serial.PARITY_EVEN), (serial.EIGHTBITS, serial.PARITY_NONE)):
    port = serial.Serial("/dev/ttyS1", 115200, bytesize=size, parity=parity, timeout=2)
    port.write(b"ping")
    print(port.read(4) == b"ping")
    port.close()
)";
  EXPECT_EQ(command_output("/usr/bin/python3 " + script + " 2>&1"), "True\nFalse\n");
  EXPECT_EQ(board.serial("/dev/ttyS1").written().substr(0, 4), "ping");
  EXPECT_FALSE(board.events().on("/dev/ttyS1").only("garbled").empty());
}

TEST(PythonClients, SpidevReadsTheFlashId) {
  TestBoard board("sarn");
  std::string script = temp_file("spi.py");
  std::ofstream(script) << R"(import spidev
spi = spidev.SpiDev()
spi.open(0, 0)
spi.max_speed_hz = 1000000
spi.mode = 0
print(" ".join("%02x" % b for b in spi.xfer2([0x9F, 0, 0, 0])))
spi.close()
)";
  // The flash drives nothing while it takes the command byte: the line idles high.
  EXPECT_EQ(command_output("/usr/bin/python3 " + script + " 2>&1"), "ff ef 40 17\n");
  EXPECT_TRUE(board.saw({Step{"/dev/spidev0.0", "mosi", std::string("\x9F\0\0\0", 4), {}, {}}}));
}

// stty sets and shows a line as on a UART (the character size and parity included), the shell
// writes and reads it, and ls shows each line's own device number.
TEST(ShellClients, SttyAndTheShellUseASerialLine) {
  TestBoard board("pelk");
  board.serial("/dev/ttyS2").far_end_as<SerialPeer>().answer("PING", "PONG");
  EXPECT_EQ(command_output("stty -F /dev/ttyS2 57600 raw -echo cs7 parenb && "
                           "stty -F /dev/ttyS2 speed && stty -F /dev/ttyS2 -a | tr ' ;' '\\n\\n' | "
                           "grep -x -e 'cs[5-8]' -e '-\\?parenb' -e '-\\?echo' | tr '\\n' ' '"),
            "57600\nparenb cs7 -echo ");
  termios t = board.serial("/dev/ttyS2").settings();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B57600));
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), tcflag_t(CS7 | PARENB));
  EXPECT_EQ(command_output("stty -F /dev/ttyS2 cs8 -parenb && exec 3<>/dev/ttyS2 && "
                           "printf PING >&3 && head -c 4 <&3"),
            "PONG");
  EXPECT_EQ(board.serial("/dev/ttyS2").written(), "PING");
  EXPECT_EQ(command_output("ls -l /dev/ttyS0 /dev/ttyS1 /dev/ttyS4 | "
                           "sed 's/.* \\([0-9]*, *[0-9]*\\) .*\\(ttyS.\\)$/\\2 \\1/'"),
            "ttyS0 4, 64\nttyS1 4, 65\nttyS4 4, 68\n");
}

}  // namespace
}  // namespace boardsim::testing
