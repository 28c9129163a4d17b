// SPDX-License-Identifier: MIT
#include "socket_calls.hpp"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "real.hpp"
#include "remote.hpp"

namespace boardsim::preload {
namespace {

using proto::Msg;

// The generic socket-level names of the timestamps (asm-generic/socket.h).
constexpr int so_timestamp_old = 29, so_timestampns_old = 35, so_rxq_ovfl = 40,
              so_timestamp_new = 63, so_timestampns_new = 64;

// Appends one control message; false (MSG_CTRUNC) when the caller's buffer has no room.
bool put_cmsg(msghdr *msg, size_t &used, int type, const void *data, size_t len) {
  // CMSG_LEN leaves out the padding at the end and CMSG_SPACE includes it. Only the former must
  // fit, so the last message may lack its padding. On a 64-bit build 4 data bytes need 20 and take
  // 24; in a 20-byte buffer they fit, and used grows by 20 only.
  size_t space = CMSG_SPACE(len);
  if (!msg->msg_control || used + CMSG_LEN(len) > msg->msg_controllen) return false;
  auto *c = reinterpret_cast<cmsghdr *>(static_cast<char *>(msg->msg_control) + used);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = type;
  c->cmsg_len = CMSG_LEN(len);
  std::memcpy(CMSG_DATA(c), data, len);
  used += std::min(space, msg->msg_controllen - used);
  return true;
}

// The control messages in the caller's layout: the old forms with the kernel's long fields,
// the new ones with two 64-bit fields.
void build_controls(msghdr *msg, uint32_t wanted, int64_t sec, uint32_t nsec, uint32_t drops,
                    int &msg_flags) {
  size_t used = 0;
  bool ok = true;
  if (wanted & proto::cmsg_timestamp_old) {
    // The old timestamp form counts microseconds: 1500000 ns is stored as 1500.
    long tv[2] = {long(sec), long(nsec / 1000)};
    // &= still makes each call after an earlier one failed, so a small message can go in where a
    // larger one had no room; MSG_CTRUNC then reports the loss.
    ok &= put_cmsg(msg, used, so_timestamp_old, tv, sizeof tv);
  }
  if (wanted & proto::cmsg_timestampns_old) {
    long ts[2] = {long(sec), long(nsec)};
    ok &= put_cmsg(msg, used, so_timestampns_old, ts, sizeof ts);
  }
  if (wanted & proto::cmsg_timestamp_new) {
    int64_t tv[2] = {sec, int64_t(nsec / 1000)};
    ok &= put_cmsg(msg, used, so_timestamp_new, tv, sizeof tv);
  }
  if (wanted & proto::cmsg_timestampns_new) {
    int64_t ts[2] = {sec, int64_t(nsec)};
    ok &= put_cmsg(msg, used, so_timestampns_new, ts, sizeof ts);
  }
  if (wanted & proto::cmsg_rxq_ovfl) ok &= put_cmsg(msg, used, so_rxq_ovfl, &drops, sizeof drops);
  if (!ok) msg_flags |= MSG_CTRUNC;
  // Tells the caller how much was written, which is 0 when no message was wanted or none fitted.
  msg->msg_controllen = used;
}

}  // namespace

int board_setsockopt(int fd, const Handle &h, int level, int name, const void *value,
                     socklen_t len) {
  if (stale(h)) return -1;
  if (!value && len) return fail(-EFAULT);
  Call c(Msg::sockopt);
  c.out().u64(h.file);
  // The same request serves both directions: 1 sets an option, 0 reads one.
  c.out().u8(1);
  c.out().i32(level);
  c.out().i32(name);
  c.out().bytes(value, std::min(size_t(len), proto::max_data));
  if (!c.run(fd)) return -1;
  return c.result() < 0 ? fail(c.result()) : 0;
}

int board_getsockopt(int fd, const Handle &h, int level, int name, void *value, socklen_t *len) {
  if (stale(h)) return -1;
  if (!len) return fail(-EFAULT);
  // socklen_t is unsigned, so a negative length from the caller shows only after the cast.
  if (int(*len) < 0) return fail(-EINVAL);
  Call c(Msg::sockopt);
  c.out().u64(h.file);
  c.out().u8(0);
  c.out().i32(level);
  c.out().i32(name);
  c.out().u32(uint32_t(std::min(size_t(*len), proto::max_data)));
  if (!c.run(fd)) return -1;
  std::string_view data = c.data();
  // The size is handed back along with the error: the call still returns -1 with ERANGE, and the
  // caller can retry with a buffer of that size.
  if (c.result() == -ERANGE && data.size() == sizeof(uint32_t)) {  // the room a value needs
    uint32_t needed;
    std::memcpy(&needed, data.data(), sizeof needed);
    *len = socklen_t(needed);
  }
  if (c.result() < 0) return fail(c.result());
  // A value longer than the caller's room is cut, and *len then gives the bytes copied. A null
  // buffer is an error only if there is something to copy.
  size_t n = std::min(data.size(), size_t(*len));
  if (n && !value) return fail(-EFAULT);
  if (n) std::memcpy(value, data.data(), n);
  *len = socklen_t(n);
  return 0;
}

ssize_t board_recvmsg(int fd, const Handle &h, msghdr *msg, int flags) {
  if (stale(h)) return -1;
  if (flags & MSG_ERRQUEUE) return fail(-EAGAIN);  // nothing is ever queued there
  size_t want = 0;
  // The board is asked for the total of all buffers, and the reply is spread over them below.
  for (size_t i = 0; i < size_t(msg->msg_iovlen); ++i) want += msg->msg_iov[i].iov_len;
  uint32_t wire = ((flags & MSG_PEEK) ? uint32_t(proto::msg_peek) : 0u) |
                  ((flags & MSG_DONTWAIT) ? uint32_t(proto::msg_dontwait) : 0u);
  // Same pattern as board_read: ask, let go of the Call, wait, ask again.
  for (;;) {
    int64_t r;
    {
      Call c(Msg::recvmsg);
      c.out().u64(h.file);
      c.out().u32(uint32_t(std::min(want, proto::max_data)));
      c.out().u32(wire);
      if (!c.run(fd)) return -1;
      r = c.result();
      if (r >= 0) {
        std::string_view data = c.data();
        proto::Reader &x = c.extras();
        // The fields must be read in the order they were sent; each initialiser in these
        // declarations is finished before the next starts.
        std::string_view address = x.bytes();
        uint32_t got_flags = x.u32(), control = x.u32();
        int64_t sec = x.i64();
        uint32_t nsec = x.u32(), drops = x.u32();
        size_t done = 0;
        // Fills the buffers in turn: 16 bytes into two buffers of 10 go as 10 and 6. The loop
        // stops when the data runs out, leaving later buffers untouched.
        for (size_t i = 0; i < size_t(msg->msg_iovlen) && done < data.size(); ++i) {
          size_t k = std::min(msg->msg_iov[i].iov_len, data.size() - done);
          std::memcpy(msg->msg_iov[i].iov_base, data.data() + done, k);
          done += k;
        }
        // The copy is limited to the caller's room, but the length reported is the full one, so
        // the caller can tell that an address was cut.
        if (msg->msg_name) {
          std::memcpy(msg->msg_name, address.data(),
                      std::min(size_t(msg->msg_namelen), address.size()));
          msg->msg_namelen = socklen_t(address.size());
        }
        int out_flags = 0;
        if (got_flags & proto::msg_trunc) out_flags |= MSG_TRUNC;
        if (got_flags & proto::msg_dontroute) out_flags |= MSG_DONTROUTE;
        if (got_flags & proto::msg_confirm) out_flags |= MSG_CONFIRM;
        // Must come before msg_flags is stored, since it may add MSG_CTRUNC to out_flags.
        build_controls(msg, control, sec, nsec, drops, out_flags);
        msg->msg_flags = out_flags;
        return ssize_t(done);
      }
    }
    // Only negative results get here, as a success returned inside the block.
    if (r != -EAGAIN) return fail(r);
    // MSG_DONTWAIT holds for this call alone and is not on the descriptor, so wait_readable would
    // not see it and would block.
    if (flags & MSG_DONTWAIT) return fail(-EAGAIN);
    if (!wait_readable(fd)) return -1;
  }
}

ssize_t board_sendmsg(int fd, const Handle &h, const void *address, socklen_t address_len,
                      const void *data, size_t len) {
  if (stale(h)) return -1;
  // A null address with length 0 is valid: it goes out as an empty field, for a socket that needs
  // no destination.
  if ((!address && address_len) || (!data && len)) return fail(-EFAULT);
  Call c(Msg::sendmsg);
  c.out().u64(h.file);
  c.out().bytes(address, address ? std::min(size_t(address_len), size_t(128)) : 0);
  c.out().bytes(data, std::min(len, proto::max_data));
  if (!c.run(fd)) return -1;
  return c.result() < 0 ? fail(c.result()) : ssize_t(c.result());
}

int board_net_devices(NetDeviceInfo *out, int max) {
  if (mode() != Mode::active) return -1;
  Call c(Msg::netdevs);
  if (!c.run() || c.result() < 0) return -1;
  proto::Reader &r = c.extras();
  uint32_t count = r.u32();
  // n counts the entries read in full. If the reply ends in the middle of one, that entry is not
  // counted, though its slot in out may have been written.
  int n = 0;
  for (uint32_t i = 0; i < count && n < max && r.ok(); ++i) {
    NetDeviceInfo &d = out[n];
    d.index = r.i32();
    d.mtu = r.i32();
    d.flags = r.u32();
    std::string_view name = r.bytes();
    // Longer names are cut to 15 characters to keep room for the terminator.
    size_t k = std::min(name.size(), sizeof d.name - 1);
    std::memcpy(d.name, name.data(), k);
    d.name[k] = 0;
    if (r.ok()) ++n;
  }
  return n;
}

}  // namespace boardsim::preload
