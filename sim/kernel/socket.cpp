// SPDX-License-Identifier: MIT
#include "kernel/socket.hpp"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "server/protocol.hpp"

namespace boardsim {
namespace {

// The generic option names (asm-generic/socket.h), the same on every architecture built here.
enum : int {
  so_reuseaddr = 2,
  so_type = 3,
  so_error = 4,
  so_broadcast = 6,
  so_sndbuf = 7,
  so_rcvbuf = 8,
  so_keepalive = 9,
  so_priority = 12,
  so_rcvlowat = 18,
  so_timestamp_old = 29,
  so_sndbufforce = 32,
  so_rcvbufforce = 33,
  so_timestampns_old = 35,
  so_mark = 36,
  so_protocol = 38,
  so_domain = 39,
  so_rxq_ovfl = 40,
  so_timestamp_new = 63,
  so_timestampns_new = 64,
};
constexpr int sol_socket = 1;
// The kernel's defaults for a socket's buffers (net.core.[rw]mem_default) and its floor.
constexpr int default_buffer = 212992, smallest_sndbuf = 4608, smallest_rcvbuf = 2304;

}  // namespace

uint32_t Socket::file_type() const { return S_IFSOCK; }

// Every other level goes whole to protocol_setsockopt, before the length test, so a protocol
// applies its own size rules. At the socket level a value shorter than an int is refused, and
// bytes past the first int are ignored.
int Socket::setsockopt(OpenFile &, int level, int name, std::string_view value) {
  if (level != sol_socket) return protocol_setsockopt(level, name, value);
  if (value.size() < sizeof(int)) return -EINVAL;
  int v;
  // The bytes of a string_view need not be aligned for an int, so they are copied out rather than
  // read through a cast pointer.
  std::memcpy(&v, value.data(), sizeof v);
  switch (name) {
    case so_timestamp_old:
    case so_timestamp_new:
    case so_timestampns_old:
    case so_timestampns_new:
      // Turning either off turns both off, as sock_set_timestamp does.
      stamp_ = !v                                                           ? Stamp::none
               : (name == so_timestampns_old || name == so_timestampns_new) ? Stamp::nano
                                                                            : Stamp::micro;
      // This is set even when v is 0; stamp() looks at it only while stamp_ is not none, so it has
      // no effect then.
      stamp_new_ = name == so_timestamp_new || name == so_timestampns_new;
      return 0;
    case so_rxq_ovfl: rxq_ovfl_ = v != 0; return 0;
    case so_sndbuf:
    case so_sndbufforce:
      // The test against half of INT32_MAX keeps the doubling of a large request from overflowing.
      // A request for 100000 is kept as 200000, and one for 1000 doubles to 2000 and is raised to
      // 4608. The force form stores under the plain name too, where getsockopt looks it up.
      plain_[so_sndbuf] = std::max(v > INT32_MAX / 2 ? INT32_MAX : v * 2, smallest_sndbuf);
      return 0;
    case so_rcvbuf:
    case so_rcvbufforce:
      plain_[so_rcvbuf] = std::max(v > INT32_MAX / 2 ? INT32_MAX : v * 2, smallest_rcvbuf);
      return 0;
    case so_reuseaddr:
    case so_keepalive:
    // Switches are reduced to 0 or 1, so setting 5 reads back as 1.
    case so_broadcast: plain_[name] = v != 0; return 0;
    case so_priority:
    case so_rcvlowat:
    case so_mark: plain_[name] = v; return 0;
    case so_type:
    case so_protocol:
    case so_domain:
    case so_error: return -ENOPROTOOPT;
    default: return -ENOPROTOOPT;
  }
}

int Socket::getsockopt(OpenFile &, int level, int name, size_t length, std::string &value) {
  if (level != sol_socket) return protocol_getsockopt(level, name, length, value);
  int v;
  switch (name) {
    case so_type: v = type_; break;
    case so_protocol: v = protocol_; break;
    case so_domain: v = domain_; break;
    // Reading goes through the virtual take_error(), so a protocol that keeps a pending error
    // hands it over here; the base answers 0.
    case so_error: v = take_error(); break;
    case so_timestamp_old:
    // Only the resolution is compared, not the old or new form: after a set through
    // so_timestamp_new, so_timestamp_old reads 1 as well.
    case so_timestamp_new: v = stamp_ == Stamp::micro; break;
    case so_timestampns_old:
    case so_timestampns_new: v = stamp_ == Stamp::nano; break;
    case so_rxq_ovfl: v = rxq_ovfl_; break;
    case so_sndbuf:
    case so_rcvbuf:
    case so_reuseaddr:
    case so_keepalive:
    case so_broadcast:
    case so_priority:
    case so_rcvlowat:
    case so_mark: {
      // A lookup with find() leaves plain_ unchanged, so an option that was never set keeps
      // falling through to its default.
      auto it = plain_.find(name);
      v = it != plain_.end()                         ? it->second
          : (name == so_sndbuf || name == so_rcvbuf) ? default_buffer
          : name == so_rcvlowat                      ? 1
                                                     : 0;
      break;
    }
    default: return -ENOPROTOOPT;
  }
  // The answer is cut to the caller's length: 2 gives the first two bytes of the int, and 16 still
  // gives only sizeof(int).
  value.assign(reinterpret_cast<const char *>(&v), std::min(length, sizeof v));
  return 0;
}

void Socket::stamp(RecvInfo &info, std::chrono::system_clock::time_point arrived,
                   uint32_t drops) const {
  if (stamp_ != Stamp::none) {
    auto since = arrived.time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    info.seconds = secs.count();
    // This is the remainder after the whole seconds: 1.25 s gives seconds 1 and nanoseconds
    // 250000000. The micro form gets nanoseconds here too.
    info.nanoseconds =
        uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
    if (stamp_ == Stamp::micro)
      info.control |= stamp_new_ ? proto::cmsg_timestamp_new : proto::cmsg_timestamp_old;
    else
      info.control |= stamp_new_ ? proto::cmsg_timestampns_new : proto::cmsg_timestampns_old;
  }
  // A count of zero adds no control message even with the option on. Bits are or-ed into control,
  // so those already there stay.
  if (rxq_ovfl_ && drops) {
    info.control |= proto::cmsg_rxq_ovfl;
    info.drops = drops;
  }
}

}  // namespace boardsim
