// SPDX-License-Identifier: MIT
#include "drivers/net/can/can_bus.hpp"

#include <linux/can.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drivers/net/can/can_raw.hpp"
#include "kernel/json.hpp"
#include "kernel/sysfs.hpp"
#include "server/protocol.hpp"

namespace boardsim {

// The record is the raw bytes of the kernel's struct can_frame, 16 in all. Starting from zero
// fixes the bytes the fields below do not set.
std::string CanFrame::record() const {
  can_frame f{};
  f.can_id = id;
  f.len = len;
  std::memcpy(f.data, data.data(), sizeof f.data);
  return std::string(reinterpret_cast<const char *>(&f), sizeof f);
}

CanFrame CanFrame::from_record(std::string_view record) {
  can_frame f{};
  std::memcpy(&f, record.data(), std::min(record.size(), sizeof f));
  CanFrame out;
  out.id = f.can_id;
  out.len = f.len;
  std::memcpy(out.data.data(), f.data, out.data.size());
  return out;
}

// Data past 8 bytes is cut: 12 bytes give a length of 8.
CanFrame can_frame_of(uint32_t id, std::string_view data) {
  CanFrame f;
  f.id = id;
  f.len = uint8_t(std::min<size_t>(data.size(), f.data.size()));
  std::memcpy(f.data.data(), data.data(), f.len);
  return f;
}

// The callbacks keep this, so the bus must stay in place while the board can call them. A new
// socket gets no frames until attach has listed it.
CanBus::CanBus(Board &board) : board_(board) {
  board.claim_family(AF_CAN, [this](int type, int protocol) -> std::shared_ptr<Node> {
    return std::make_shared<CanRawSocket>(*this, type, protocol);
  });
  board.setting(
      "can.", [this](std::string_view key, std::string_view value) { return setting(key, value); });
  board.section("can", [this](Json &j) { write_state(j); });
  board.net_devices([this] {
    std::vector<NetDevice> out;
    for (const auto &i : interfaces_)
      out.push_back(
          {i.name, i.index, int(CAN_MTU), unsigned(IFF_NOARP | (i.up ? IFF_UP | IFF_RUNNING : 0))});
    return out;
  });
}

void CanBus::add_interface(std::string name, int index) {
  Board::Lock hold(board_);
  CanInterface itf;
  itf.name = std::move(name);
  itf.index = index;
  board_.declare_signal(itf.name + ".up", 1);
  board_.declare_signal(itf.name + ".bitrate", 32);
  interfaces_.push_back(std::move(itf));
}

// The pointer reaches into a vector, so it is good only until add_interface grows it. Outside
// callers get copies through find.
CanInterface *CanBus::interface(std::string_view name) {
  for (auto &i : interfaces_)
    if (i.name == name) return &i;
  return nullptr;
}

CanInterface *CanBus::interface(int index) {
  for (auto &i : interfaces_)
    if (i.index == index) return &i;
  return nullptr;
}

std::optional<CanInterface> CanBus::find(std::string_view name) const {
  Board::Lock hold(board_);
  auto *i = const_cast<CanBus *>(this)->interface(name);
  return i ? std::optional<CanInterface>(*i) : std::nullopt;
}

std::optional<CanInterface> CanBus::find(int index) const {
  Board::Lock hold(board_);
  auto *i = const_cast<CanBus *>(this)->interface(index);
  return i ? std::optional<CanInterface>(*i) : std::nullopt;
}

std::vector<CanInterface> CanBus::interfaces() const {
  Board::Lock hold(board_);
  return interfaces_;
}

// The CAN driver refuses new bit timing while the interface runs.
int CanBus::set_bitrate(std::string_view name, int64_t bitrate) {
  Board::Lock hold(board_);
  CanInterface *i = interface(name);
  if (!i) return -ENODEV;
  if (i->up) return -EBUSY;
  if (bitrate <= 0 || bitrate > 8000000) return -EINVAL;
  i->bitrate = uint32_t(bitrate);
  board_.signal(i->name + ".bitrate", i->bitrate);
  return 0;
}

// Opening needs bit timing ("bit-timing not yet defined"); taking it down reports ENETDOWN to
// the sockets bound to it.
int CanBus::set_up(std::string_view name, bool up) {
  Board::Lock hold(board_);
  CanInterface *i = interface(name);
  if (!i) return -ENODEV;
  if (up && !i->up && i->bitrate == 0) return -EINVAL;
  bool was = i->up;
  i->up = up;
  board_.signal(i->name + ".up", up);
  // Only a real change from up to down is reported, so lowering the interface twice raises no
  // second error. A socket with index 0, which listens on all interfaces, is not told.
  if (was && !up) {
    for (auto &w : sockets_)
      if (auto s = w.lock(); s && s->bound() && s->ifindex() == i->index) s->set_error(ENETDOWN);
  }
  return 0;
}

// A frame for an unknown or lowered interface is refused before it is counted or recorded.
// Otherwise it goes into traffic_ and the log before delivery, so both have it even if no socket
// listens.
bool CanBus::inject(std::string_view name, const CanFrame &frame) {
  Board::Lock hold(board_);
  CanInterface *i = interface(name);
  if (!i || !i->up) return false;
  ++i->rx_packets;
  i->rx_bytes += frame.len;
  traffic_.push_back({board_.seconds(board_.now()), i->name, true, frame});
  log_frame(*i, frame, true);
  deliver(i->index, frame, nullptr);
  return true;
}

std::vector<CanFrame> CanBus::sent(std::string_view name) const {
  Board::Lock hold(board_);
  std::vector<CanFrame> out;
  for (const auto &t : traffic_)
    if (!t.from_peer && t.interface == name) out.push_back(t.frame);
  return out;
}

std::vector<CanTraffic> CanBus::traffic() const {
  Board::Lock hold(board_);
  return traffic_;
}

// Index 0 is a socket bound to all interfaces, so it counts for each. An unknown name gives 0.
// find takes the lock again inside the one held here.
int CanBus::receivers(std::string_view name) const {
  Board::Lock hold(board_);
  auto itf = find(name);
  int n = 0;
  for (const auto &w : sockets_)
    if (auto s = w.lock();
        s && itf && s->bound() && (s->ifindex() == 0 || s->ifindex() == itf->index))
      ++n;
  return n;
}

// The bus holds weak pointers, so it does not keep a socket alive; dead entries are swept out on
// each attach.
void CanBus::attach(const std::shared_ptr<CanRawSocket> &socket) {
  std::erase_if(sockets_, [](const auto &w) { return w.expired(); });
  sockets_.push_back(socket);
}

void CanBus::detach(const CanRawSocket *socket) {
  std::erase_if(sockets_, [socket](const auto &w) {
    // A socket already being destroyed can no longer be locked, so its entry goes by the first
    // test below rather than by the comparison.
    auto s = w.lock();
    return !s || s.get() == socket;
  });
}

// Counts and records as inject does, but passes the sender on so that deliver can leave it out. It
// takes no lock itself. Success means the frame went onto the bus, not that a socket received it.
int CanBus::transmit(const CanRawSocket &from, int ifindex, const CanFrame &frame) {
  CanInterface *i = interface(ifindex);
  if (!i) return -ENXIO;
  if (!i->up) return -ENETDOWN;
  ++i->tx_packets;
  i->tx_bytes += frame.len;
  traffic_.push_back({board_.seconds(board_.now()), i->name, false, frame});
  log_frame(*i, frame, false);
  deliver(ifindex, frame, &from);
  return 0;
}

// The pcap capture picks out events by the op "frame" and reads the identifier from request and
// the payload from data. The argument is 1 for a frame from the peer, 0 for one a socket sent.
void CanBus::log_frame(const CanInterface &i, const CanFrame &frame, bool from_peer) {
  Event e;
  e.path = i.name;
  e.op = "frame";
  e.request = frame.id;
  e.data = frame.payload();
  e.argument = from_peer;
  board_.log(std::move(e));
}

// A frame from the peer reaches every socket bound to the interface; one a socket sent is
// looped back to the others (and to the sender only with CAN_RAW_RECV_OWN_MSGS), unless the
// sender turned CAN_RAW_LOOPBACK off.
void CanBus::deliver(int ifindex, const CanFrame &frame, const CanRawSocket *from) {
  if (from && !from->loopback()) return;
  // Loops over a copy, as a delivery that led to attach or detach would otherwise change the list
  // under the loop.
  for (const auto &w : std::vector<std::weak_ptr<CanRawSocket>>(sockets_)) {
    auto s = w.lock();
    if (!s || !s->bound() || (s->ifindex() != 0 && s->ifindex() != ifindex)) continue;
    if (s.get() == from && !from->receives_own()) continue;
    // Peer frames carry no flags; looped ones carry msg_dontroute, and the sender's own copy
    // msg_confirm as well.
    uint32_t flags = from ? uint32_t(proto::msg_dontroute) : 0u;
    if (s.get() == from) flags |= proto::msg_confirm;
    s->deliver(frame, ifindex, flags);
  }
}

std::string CanBus::setting(std::string_view key, std::string_view value) {
  // can0.bitrate splits into can0 and "bitrate". Without a dot the whole key becomes the name and
  // is refused.
  size_t dot = key.rfind('.');
  std::string_view name = key.substr(0, dot), what = dot == key.npos ? "" : key.substr(dot + 1);
  long v;
  if (dot == key.npos || !find(name))
    return "no CAN interface \"" + std::string(name) + "\" on this board";
  if (parse_long(value, v) != 0)
    return "CAN setting \"" + std::string(key) + "\" takes a number, not \"" + std::string(value) +
           "\"";
  int r;
  if (what == "up")
    r = set_up(name, v != 0);
  else if (what == "bitrate")
    r = set_bitrate(name, v);
  else
    return "no CAN setting \"" + std::string(what) + "\" (up, bitrate)";
  // A negative answer becomes text, so a bitrate set while the interface is up names EBUSY; an
  // empty string means success.
  return r < 0 ? "cannot set " + std::string(key) + ": " + errno_name(-r) : "";
}

// Each interface picks its own frames out of the shared traffic_, oldest first.
void CanBus::write_state(Json &j) const {
  for (const auto &i : interfaces_) {
    Json &itf = j[i.name] = {{"index", i.index},
                             {"up", i.up},
                             {"bitrate", int64_t(i.bitrate)},
                             {"frames", Json::array()}};
    for (const auto &t : traffic_)
      if (t.interface == i.name)
        itf["frames"].push_back({{"from", t.from_peer ? "peer" : "host"},
                                 {"id", int64_t(t.frame.id)},
                                 {"data", hex(t.frame.payload())}});
  }
}

}  // namespace boardsim
