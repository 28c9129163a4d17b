// SPDX-License-Identifier: MIT
// SocketCAN on the board: CAN network interfaces (name, index, administrative state, bit rate,
// counters), the raw sockets bound to them, and the bus each one is on. A frame a socket sends
// goes onto the bus and, as the kernel's loopback does, to the host's other sockets bound to
// that interface (or to all interfaces), back to its sender only when it asked for its own
// messages. The test is the other node on the bus: it injects frames and reads what the host
// sent. The interfaces are the board's network devices (Board::net_devices), so that lookups
// by name or index from any socket find them.
//
// This machine's kernel needs no CAN for it: the board claims AF_CAN, so socket(PF_CAN, ...)
// in an interposed process gets a socket of the board (see CanRawSocket).
//
// Every frame on a bus is a "frame" event on the interface's name; its state shows as the
// signals "can0.up" and "can0.bitrate".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/board.hpp"

namespace boardsim {

class CanRawSocket;

struct CanFrame {
  uint32_t id = 0;  // the identifier word, flags included (EFF, RTR, ERR)
  uint8_t len = 0;
  std::array<uint8_t, 8> data{};

  // The 16-byte struct can_frame, as a socket reads and writes it (host order).
  static constexpr size_t record_size = 16;
  std::string record() const;
  static CanFrame from_record(std::string_view record);
  std::string payload() const {
    return std::string(reinterpret_cast<const char *>(data.data()), len);
  }
  bool operator==(const CanFrame &) const = default;
};

// A frame from its identifier and data bytes (at most 8).
CanFrame can_frame_of(uint32_t id, std::string_view data);

struct CanInterface {
  std::string name;
  int index = 0;
  bool up = false;
  uint32_t bitrate = 0;  // 0: never set
  uint64_t tx_packets = 0, tx_bytes = 0, rx_packets = 0, rx_bytes = 0;
};

// A frame on the bus, in order: sent by a socket of the host, or injected by the peer.
struct CanTraffic {
  double time;  // Board::seconds
  std::string interface;
  bool from_peer;
  CanFrame frame;
};

class CanBus : public Component {
 public:
  // Claims AF_CAN for the board's sockets; adds the "can" state section and `--set
  // can.NAME.up=0|1`, `can.NAME.bitrate=N`.
  explicit CanBus(Board &board);

  void add_interface(std::string name, int index);
  std::optional<CanInterface> find(std::string_view name) const;
  std::optional<CanInterface> find(int index) const;
  std::vector<CanInterface> interfaces() const;

  // As `ip link set` changes them, kernel style: 0, -ENODEV, -EBUSY (a bit rate while up),
  // -EINVAL (bit rate 0, or up without one).
  int set_bitrate(std::string_view name, int64_t bitrate);
  int set_up(std::string_view name, bool up);

  // --- the test peer
  // A frame from another node: every socket bound to the interface gets it. False when the
  // interface does not exist or is down (the frame is lost).
  bool inject(std::string_view name, const CanFrame &frame);
  // What the host's sockets put on the interface's bus, in order.
  std::vector<CanFrame> sent(std::string_view name) const;
  std::vector<CanTraffic> traffic() const;
  // Sockets bound to the interface (or to all interfaces).
  int receivers(std::string_view name) const;

  // --- the sockets' side, with the board's lock held
  void attach(const std::shared_ptr<CanRawSocket> &socket);
  void detach(const CanRawSocket *socket);
  // Sends from a socket: 0, or -ENXIO (no such interface), -ENETDOWN.
  int transmit(const CanRawSocket &from, int ifindex, const CanFrame &frame);

 private:
  CanInterface *interface(std::string_view name);
  CanInterface *interface(int index);
  void deliver(int ifindex, const CanFrame &frame, const CanRawSocket *from);
  // A "frame" event on the interface: identifier word, data, and who sent it.
  void log_frame(const CanInterface &i, const CanFrame &frame, bool from_peer);
  std::string setting(std::string_view key, std::string_view value);
  void write_state(Json &j) const;

  Board &board_;
  std::vector<CanInterface> interfaces_;
  std::vector<std::weak_ptr<CanRawSocket>> sockets_;
  std::vector<CanTraffic> traffic_;
};

}  // namespace boardsim
