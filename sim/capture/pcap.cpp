// SPDX-License-Identifier: MIT
// The board's CAN frames as a pcap file (microsecond timestamps, link type
// LINKTYPE_CAN_SOCKETCAN: each packet a 16-byte struct can_frame whose identifier word is in
// network byte order), both directions, at the wall-clock time of the board's moment.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "capture/capture.hpp"

namespace boardsim::capture {
namespace {

constexpr uint32_t pcap_magic = 0xa1b2c3d4;  // microsecond timestamps
constexpr uint32_t linktype_can_socketcan = 227;
constexpr uint32_t frame_size = 16;

template <class T>
void put(std::string &out, T v) {
  out.append(reinterpret_cast<const char *>(&v), sizeof v);  // the file's order is the writer's
}

class Pcap : public Capture {
 public:
  Pcap(Board &board, const std::string &path) : Capture(board, path) {
    if (!error().empty()) return;
    std::string header;
    put<uint32_t>(header, pcap_magic);
    put<uint16_t>(header, 2);  // version 2.4
    put<uint16_t>(header, 4);
    put<int32_t>(header, 0);   // times in UTC
    put<uint32_t>(header, 0);  // accuracy
    put<uint32_t>(header, frame_size);
    put<uint32_t>(header, linktype_can_socketcan);
    write(header);
    follow();
  }
  ~Pcap() override { finish(); }

 private:
  void take(const Event &e) override {
    if (e.op != "frame") return;
    const int64_t t = epoch_us(e.time_us);
    std::string packet;
    put<uint32_t>(packet, uint32_t(t / 1000000));
    put<uint32_t>(packet, uint32_t(t % 1000000));
    put<uint32_t>(packet, frame_size);
    put<uint32_t>(packet, frame_size);
    put<uint32_t>(packet, htonl(e.request));
    char rest[12] = {};
    rest[0] = char(std::min<size_t>(e.data.size(), 8));  // length; then padding, reserved
    std::memcpy(rest + 4, e.data.data(), size_t(rest[0]));
    packet.append(rest, sizeof rest);
    write(packet);
  }
};

}  // namespace

std::unique_ptr<Capture> pcap(Board &board, const std::string &path, std::string &error) {
  return start<Pcap>(board, path, error);
}

}  // namespace boardsim::capture
