// SPDX-License-Identifier: MIT
#include "drivers/net/can/can_raw.hpp"

#include <linux/can/raw.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "server/protocol.hpp"

namespace boardsim {
namespace {

// Offsets in struct ifreq that are the same on 32- and 64-bit callers: the name, then the
// union whose first int or short the requests here use.
constexpr size_t ifr_name_size = IFNAMSIZ;
constexpr size_t ifr_union = IFNAMSIZ;
// struct sockaddr_can up to can_ifindex: what raw_bind and raw_sendmsg need at least, and
// what raw_recvmsg hands back.
constexpr size_t raw_min_namelen = 8;
// A frame smaller than a CAN XL header or larger than a CAN XL frame is refused before the
// interface is looked at.
constexpr size_t smallest_write = 13, largest_write = 2060;
// A receive queue holds this many frames; more are dropped, as a full socket buffer does.
constexpr size_t queue_limit = 1000;
constexpr size_t filter_max = 512;  // CAN_RAW_FILTER_MAX

// One filter as can_rx_register files it and can_rcv_filter matches it. A mask with the error
// flag makes it an error filter: it takes error frames whose class bits it has.
bool passes(const can_filter &f, uint32_t id) {
  canid_t fid = f.can_id, mask = f.can_mask;
  // CAN_INV_FILTER shares its bit with CAN_ERR_FLAG: in the filter's id it means inversion, in the
  // mask it marks an error filter. It is read here because masking the id below clears it.
  bool inverted = fid & CAN_INV_FILTER;
  if (mask & CAN_ERR_FLAG) return (id & CAN_ERR_FLAG) && (id & mask & CAN_ERR_MASK);
  if (id & CAN_ERR_FLAG) return false;
  // A mask that tests the EFF flag against an id without it asks for standard frames only, so the
  // mask shrinks to the 11 identifier bits plus the flags. Id 0x123 then takes standard 0x123 but
  // not extended 0x80000123, whose EFF bit differs.
  if ((mask & CAN_EFF_FLAG) && !(fid & CAN_EFF_FLAG))
    mask &= CAN_SFF_MASK | CAN_EFF_FLAG | CAN_RTR_FLAG;
  fid &= mask;
  // With id 0x120 and mask 0x7F0, frame 0x12F gives 0x120 and matches, while 0x130 does not. A
  // mask of 0 matches whatever non-error frame gets this far.
  bool match = (id & mask) == fid;
  return inverted ? !match : match;
}

// Copies an int option only when the size is exactly that of an int; otherwise `out` keeps its old
// value.
int int_option(std::string_view value, int &out) {
  if (value.size() != sizeof(int)) return -EINVAL;
  std::memcpy(&out, value.data(), sizeof out);
  return 0;
}

}  // namespace

CanRawSocket::CanRawSocket(CanBus &bus, int type, int protocol)
    : Socket(AF_CAN, type, protocol), bus_(bus) {}

int CanRawSocket::open(OpenFile &) {
  if (protocol() < 0 || protocol() >= CAN_NPROTO) return -EINVAL;
  if (protocol() != CAN_RAW) return -EPROTONOSUPPORT;
  if (type() != SOCK_RAW) return -EPROTOTYPE;
  // shared_from_this needs a shared_ptr to own the socket already, which cannot be so in the
  // constructor, hence the attach here. It comes after the checks, so a refused open leaves
  // nothing on the bus.
  bus_.attach(std::static_pointer_cast<CanRawSocket>(shared_from_this()));
  return 0;
}

int CanRawSocket::bind(OpenFile &, std::string_view address) {
  sockaddr_can addr{};
  if (address.size() < raw_min_namelen) return -EINVAL;
  // The address may be shorter than sockaddr_can, and then the rest stays zero, or longer, and
  // then the excess is ignored.
  std::memcpy(&addr, address.data(), std::min(address.size(), sizeof addr));
  if (addr.can_family != AF_CAN) return -EINVAL;
  bool down = false;
  if (addr.can_ifindex != 0) {
    auto itf = bus_.find(addr.can_ifindex);
    if (!itf) return -ENODEV;
    down = !itf->up;
  }
  // State changes only after the checks above, so a failed bind keeps the earlier binding. Index 0
  // skips the lookup and so never leaves ENETDOWN pending.
  bound_ = true;
  ifindex_ = addr.can_ifindex;
  if (down) set_error(ENETDOWN);
  return 0;
}

ssize_t CanRawSocket::read(OpenFile &f, char *buf, size_t count, int64_t &) {
  RecvInfo ignored;
  return recvmsg(f, buf, count, 0, ignored);
}

ssize_t CanRawSocket::recvmsg(OpenFile &, char *buf, size_t count, uint32_t flags, RecvInfo &info) {
  // A pending error comes before queued frames and is used up by this call, even a peeking one;
  // the frames stay for the next read.
  if (int e = take_error()) return -e;
  if (queue_.empty()) return -EAGAIN;
  // A copy, since pop_front destroys the queue's element while the fields are still needed below.
  const Received got = queue_.front();
  if (!(flags & proto::msg_peek)) queue_.pop_front();
  std::string record = got.frame.record();
  // Without peeking, the cut-off part is gone: a count of 8 returns 8 bytes, sets msg_trunc, and
  // the next read starts at the next frame.
  size_t n = std::min(count, record.size());  // a short buffer truncates the frame
  std::memcpy(buf, record.data(), n);
  sockaddr_can addr{};
  addr.can_family = AF_CAN;
  addr.can_ifindex = got.ifindex;
  info.address.assign(reinterpret_cast<const char *>(&addr), raw_min_namelen);
  info.flags = got.flags | (n < record.size() ? uint32_t(proto::msg_trunc) : 0u);
  stamp(info, got.at, got.drops);
  return ssize_t(n);
}

ssize_t CanRawSocket::write(OpenFile &, const char *buf, size_t count, int64_t &) {
  return send(ifindex_, buf, count);
}

ssize_t CanRawSocket::sendmsg(OpenFile &, std::string_view address, const char *buf, size_t count) {
  // Without an address the bound interface is used. An address given with index 0 is not replaced
  // by the bound index.
  if (address.empty()) return send(ifindex_, buf, count);
  sockaddr_can addr{};
  if (address.size() < raw_min_namelen) return -EINVAL;
  std::memcpy(&addr, address.data(), std::min(address.size(), sizeof addr));
  if (addr.can_family != AF_CAN) return -EINVAL;
  return send(addr.can_ifindex, buf, count);
}

// The order of checks decides which error the caller sees. A 10-byte write fails at once and
// leaves a pending error in place; a 20-byte one fails only after the interface lookup and after
// the pending error has been reported.
ssize_t CanRawSocket::send(int ifindex, const char *buf, size_t count) {
  if (count < smallest_write || count > largest_write) return -EINVAL;
  if (!bus_.find(ifindex)) return -ENXIO;
  if (int e = take_error()) return -e;
  CanFrame frame = count == CanFrame::record_size
                       ? CanFrame::from_record(std::string_view(buf, count))
                       : CanFrame{};
  // Sizes other than 16 end here, including the 72-byte CAN FD frame, whatever CAN_RAW_FD_FRAMES
  // was set to.
  if (count != CanFrame::record_size || frame.len > CAN_MAX_DLEN) return -EINVAL;
  int r = bus_.transmit(*this, ifindex, frame);
  return r < 0 ? r : ssize_t(count);
}

int CanRawSocket::protocol_setsockopt(int level, int name, std::string_view value) {
  if (level != SOL_CAN_RAW) return -EINVAL;
  switch (name) {
    case CAN_RAW_FILTER: {
      if (value.size() % sizeof(can_filter) != 0 || value.size() > filter_max * sizeof(can_filter))
        return -EINVAL;
      // The new list replaces the old one whole. Zero bytes is a valid value and leaves no
      // filters, which accepts() treats as no match.
      filters_.assign(value.size() / sizeof(can_filter), can_filter{});
      if (!value.empty()) std::memcpy(filters_.data(), value.data(), value.size());
      return 0;
    }
    case CAN_RAW_ERR_FILTER:
      if (value.size() != sizeof err_mask_) return -EINVAL;
      std::memcpy(&err_mask_, value.data(), sizeof err_mask_);
      // Only the error class bits are kept, so flag bits in the caller's mask cannot match in
      // accepts().
      err_mask_ &= CAN_ERR_MASK;
      return 0;
    case CAN_RAW_LOOPBACK: return int_option(value, loopback_);
    case CAN_RAW_RECV_OWN_MSGS: return int_option(value, recv_own_);
    case CAN_RAW_FD_FRAMES: return int_option(value, fd_frames_);
    case CAN_RAW_JOIN_FILTERS: return int_option(value, join_filters_);
    default: return -ENOPROTOOPT;
  }
}

int CanRawSocket::protocol_getsockopt(int level, int name, size_t length, std::string &value) {
  if (level != SOL_CAN_RAW) return -EINVAL;
  auto give = [&](const void *p, size_t size) {
    value.assign(static_cast<const char *>(p), std::min(length, size));
    return 0;
  };
  switch (name) {
    case CAN_RAW_FILTER: {
      size_t size = filters_.size() * sizeof(can_filter);
      // Unlike the other options, the filter list is not cut to fit: three filters need 24 bytes,
      // so a length of 16 gives ERANGE with 24 as the value.
      if (length < size) {  // ERANGE, and the room needed in place of the value
        uint32_t needed = uint32_t(size);
        value.assign(reinterpret_cast<const char *>(&needed), sizeof needed);
        return -ERANGE;
      }
      return give(filters_.data(), size);
    }
    case CAN_RAW_ERR_FILTER: return give(&err_mask_, sizeof err_mask_);
    case CAN_RAW_LOOPBACK: return give(&loopback_, sizeof loopback_);
    case CAN_RAW_RECV_OWN_MSGS: return give(&recv_own_, sizeof recv_own_);
    case CAN_RAW_FD_FRAMES: return give(&fd_frames_, sizeof fd_frames_);
    case CAN_RAW_JOIN_FILTERS: return give(&join_filters_, sizeof join_filters_);
    default: return -ENOPROTOOPT;
  }
}

long CanRawSocket::ioctl(OpenFile &, uint32_t request, IoctlArg arg) {
  char name[ifr_name_size + 1] = {};
  switch (request) {
    case SIOCGIFINDEX:
    case SIOCGIFFLAGS:
    case SIOCGIFMTU: {
      if (int r = arg.user.copy_from(arg.value, name, ifr_name_size)) return r;
      // Forces termination, so at most 15 characters of the caller's name are looked up.
      name[ifr_name_size - 1] = 0;  // as dev_ioctl does
      auto itf = bus_.find(std::string_view(name));
      if (!itf) return -ENODEV;
      if (request == SIOCGIFINDEX) {
        int index = itf->index;
        return arg.user.copy_to(arg.value + ifr_union, &index, sizeof index);
      }
      if (request == SIOCGIFMTU) {
        int mtu = int(CAN_MTU);
        return arg.user.copy_to(arg.value + ifr_union, &mtu, sizeof mtu);
      }
      // An interface that is up gives 0xC1 (193) and one that is down 0x80 (128), the numbers
      // ifconfig_entry prints.
      short flags = short(IFF_NOARP | (itf->up ? IFF_UP | IFF_RUNNING : 0));
      return arg.user.copy_to(arg.value + ifr_union, &flags, sizeof flags);
    }
    case SIOCGIFNAME: {
      int index = 0;
      if (int r = arg.user.copy_from(arg.value + ifr_union, &index, sizeof index)) return r;
      auto itf = bus_.find(index);
      if (!itf) return -ENODEV;
      // The buffer starts zeroed and one byte is held back, so the name is terminated and no stray
      // bytes reach the caller.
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

bool CanRawSocket::accepts(uint32_t id) const {
  size_t matched = 0;
  for (const can_filter &f : filters_) matched += passes(f, id);
  // The error mask counts as one more match beside the filters, so error frames can pass with an
  // empty filter list.
  if ((id & CAN_ERR_FLAG) && (id & err_mask_)) ++matched;
  if (matched == 0) return false;
  // Joined filters must all match: with two filters and one match, a frame is accepted normally
  // but refused when joined.
  return !join_filters_ || matched >= filters_.size();
}

void CanRawSocket::deliver(const CanFrame &frame, int ifindex, uint32_t flags) {
  // Filtering comes before the queue limit, so unwanted frames do not count as drops.
  if (!accepts(frame.id)) return;
  if (queue_.size() >= queue_limit) {
    ++drops_;
    return;
  }
  // Each entry carries the running drop total at its arrival: if three frames were lost while the
  // queue was full, the next one queued says 3. The push precedes notify so that a woken poll
  // finds the frame.
  queue_.push_back({frame, ifindex, flags, std::chrono::system_clock::now(), drops_});
  board().notify(*this);
}

void CanRawSocket::set_error(int error) {
  error_ = error;
  board().notify(*this);
}

// Reading clears the error, so it is reported once; poll looks at error_ directly to leave it
// pending.
int CanRawSocket::take_error() {
  int e = error_;
  error_ = 0;
  return e;
}

}  // namespace boardsim
