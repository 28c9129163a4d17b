// SPDX-License-Identifier: MIT
#include "drivers/net/can/can_raw.hpp"

#include <linux/can.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace boardsim {
namespace {

// Offsets in struct ifreq that are the same on 32- and 64-bit callers: the name, then the
// union whose first int or short the requests here use.
constexpr size_t ifr_name_size = IFNAMSIZ;
constexpr size_t ifr_union = IFNAMSIZ;
// struct sockaddr_can up to can_ifindex: what raw_bind needs at least.
constexpr size_t raw_min_namelen = 8;
// A frame smaller than a CAN XL header or larger than a CAN XL frame is refused before the
// interface is looked at.
constexpr size_t smallest_write = 13, largest_write = 2060;
// A receive queue holds this many frames; more are dropped, as a full socket buffer does.
constexpr size_t queue_limit = 1000;

}  // namespace

CanRawSocket::CanRawSocket(CanBus &bus, int type, int protocol)
    : Node(0777), bus_(bus), type_(type), protocol_(protocol) {}

uint32_t CanRawSocket::file_type() const { return S_IFSOCK; }

int CanRawSocket::open(OpenFile &) {
  if (protocol_ < 0 || protocol_ >= CAN_NPROTO) return -EINVAL;
  if (protocol_ != CAN_RAW) return -EPROTONOSUPPORT;
  if (type_ != SOCK_RAW) return -EPROTOTYPE;
  bus_.attach(std::static_pointer_cast<CanRawSocket>(shared_from_this()));
  return 0;
}

int CanRawSocket::bind(OpenFile &, std::string_view address) {
  sockaddr_can addr{};
  if (address.size() < raw_min_namelen) return -EINVAL;
  std::memcpy(&addr, address.data(), std::min(address.size(), sizeof addr));
  if (addr.can_family != AF_CAN) return -EINVAL;
  bool down = false;
  if (addr.can_ifindex != 0) {
    auto itf = bus_.find(addr.can_ifindex);
    if (!itf) return -ENODEV;
    down = !itf->up;
  }
  bound_ = true;
  ifindex_ = addr.can_ifindex;
  if (down) set_error(ENETDOWN);
  return 0;
}

ssize_t CanRawSocket::read(OpenFile &, char *buf, size_t count, int64_t &) {
  if (error_) {
    int e = error_;
    error_ = 0;
    return -e;
  }
  if (queue_.empty()) return -EAGAIN;
  std::string record = queue_.front().record();
  queue_.pop_front();
  size_t n = std::min(count, record.size());  // a short buffer truncates the frame
  std::memcpy(buf, record.data(), n);
  return ssize_t(n);
}

ssize_t CanRawSocket::write(OpenFile &, const char *buf, size_t count, int64_t &) {
  if (count < smallest_write || count > largest_write) return -EINVAL;
  if (!bus_.find(ifindex_)) return -ENXIO;
  if (error_) {
    int e = error_;
    error_ = 0;
    return -e;
  }
  CanFrame frame = count == CanFrame::record_size
                       ? CanFrame::from_record(std::string_view(buf, count))
                       : CanFrame{};
  if (count != CanFrame::record_size || frame.len > CAN_MAX_DLEN) return -EINVAL;
  int r = bus_.transmit(*this, ifindex_, frame);
  return r < 0 ? r : ssize_t(count);
}

long CanRawSocket::ioctl(OpenFile &, uint32_t request, IoctlArg arg) {
  char name[ifr_name_size + 1] = {};
  switch (request) {
    case SIOCGIFINDEX:
    case SIOCGIFFLAGS: {
      if (int r = arg.user.copy_from(arg.value, name, ifr_name_size)) return r;
      name[ifr_name_size - 1] = 0;  // as dev_ioctl does
      auto itf = bus_.find(std::string_view(name));
      if (!itf) return -ENODEV;
      if (request == SIOCGIFINDEX) {
        int index = itf->index;
        return arg.user.copy_to(arg.value + ifr_union, &index, sizeof index);
      }
      short flags = short(IFF_NOARP | (itf->up ? IFF_UP | IFF_RUNNING : 0));
      return arg.user.copy_to(arg.value + ifr_union, &flags, sizeof flags);
    }
    case SIOCGIFNAME: {
      int index = 0;
      if (int r = arg.user.copy_from(arg.value + ifr_union, &index, sizeof index)) return r;
      auto itf = bus_.find(index);
      if (!itf) return -ENODEV;
      std::strncpy(name, itf->name.c_str(), ifr_name_size - 1);
      return arg.user.copy_to(arg.value, name, ifr_name_size);
    }
    default: return -ENOTTY;
  }
}

unsigned CanRawSocket::poll(OpenFile &) {
  unsigned mask = POLLOUT | POLLWRNORM;
  if (!queue_.empty()) mask |= POLLIN | POLLRDNORM;
  if (error_) mask |= POLLIN | POLLERR;  // select shows a pending error as readable
  return mask;
}

void CanRawSocket::release(OpenFile &) {
  bound_ = false;
  queue_.clear();
  bus_.detach(this);
}

void CanRawSocket::deliver(const CanFrame &frame) {
  if (queue_.size() >= queue_limit) return;
  queue_.push_back(frame);
  board().notify(*this);
}

void CanRawSocket::set_error(int error) {
  error_ = error;
  board().notify(*this);
}

}  // namespace boardsim
