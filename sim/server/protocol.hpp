// SPDX-License-Identifier: MIT
// The wire between an interposed process and the board that serves it.
//
// Messages travel on a SOCK_SEQPACKET connection, one message per packet. Every field has a
// fixed width and is little-endian; there are no pointers, longs or host flag values, so an
// armhf interposer under qemu-user and a native shell child talk to the same board. A message
// starts with its type (u32); the fields of each type are listed next to it below.
//
// Header-only and free of allocation: the interposer includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace boardsim::proto {

inline constexpr uint32_t version = 2;
inline constexpr size_t max_message = 72 * 1024;
inline constexpr size_t max_data = 64 * 1024;  // largest read or write carried in one message

// Environment of an interposed process.
inline constexpr const char *env_socket = "BOARDSIM_SOCKET";  // board active when set
inline constexpr const char *env_guard = "BOARDSIM_GUARD";    // "1": no board means ENOENT

// A descriptor the board handed out is an AF_UNIX socket bound to the abstract name
// "boardsim:<board nonce, 8 hex>:<file id, hex>:<mode>". The name survives dup, fork and exec,
// so no table is needed to recognise it. Mode 'o': reads, writes and seeks go to the board's
// object; mode 's': the same, for an object whose seek to a position from the start cannot fail
// (a sysfs attribute, a plain file), which the interposer sends ahead without waiting (below);
// mode 'n': data flows natively through the socket, only control calls go to the board.
inline constexpr std::string_view handle_prefix = "boardsim:";
inline constexpr char mode_object = 'o';
inline constexpr char mode_seekable = 's';
inline constexpr char mode_native = 'n';
inline constexpr bool is_object(char mode) { return mode == mode_object || mode == mode_seekable; }

// A seek sent ahead: the board's key (from the hello reply) and the new position (i64), one
// packet written to the descriptor itself. It waits there, with the open file that every dup'd
// or inherited copy shares, and the board takes it before it serves any later request on that
// open, from whichever process. The key tells it apart from bytes that a program writes to the
// descriptor behind the wrappers (stdio in a shell child), which the board takes as stores.
inline constexpr size_t key_size = 16;

// This build's ELF machine, for the hello.
inline constexpr uint32_t machine =
#if defined(__x86_64__)
    62;  // EM_X86_64
#elif defined(__aarch64__)
    183;  // EM_AARCH64
#elif defined(__arm__)
    40;  // EM_ARM
#elif defined(__i386__)
    3;  // EM_386
#else
    0;  // unknown: never the same as another's
#endif
inline constexpr size_t seek_record_size = key_size + 8;

enum class Msg : uint32_t {
  // interposer -> board
  hello = 1,     // u32 version, i32 pid, i32 ppid, str exe, u32 machine, u32 hello flags
  open = 2,      // u32 wire open flags, str path (absolute, normalised)
  read = 3,      // u64 file, u32 count, u8 positional, u64 offset
  write = 4,     // u64 file, u8 positional, u64 offset, bytes data
  lseek = 5,     // u64 file, i64 offset, u32 whence
  ioctl = 6,     // u64 file, u32 request, u64 argument
  fasync = 7,    // u64 file, u8 on
  close = 8,     // u64 file: sent after the real close; the board settles releases first
  fstat = 9,     // u64 file
  patch = 10,    // u64 inode of a backing file
  socket = 11,   // i32 family, i32 type (without flags), i32 protocol, u32 wire flags
  command = 12,  // u32 argc, str argv[argc]
  raw = 13,      // u64 file, u8 readable: the descriptor now carries stdio's own reads and writes
  bind = 14,     // u64 file, bytes address (a socket of a claimed family)
  termios = 15,  // str pty slave path, u8 set, u8 data bits, u8 parity: what a pty drops
  netdevs = 16,  // the board's network interfaces
  sockopt = 17,  // u64 file, u8 set, i32 level, i32 name, bytes value (set) or u32 length (get)
  recvmsg = 18,  // u64 file, u32 count, u32 wire message flags (msg_peek, msg_dontwait)
  sendmsg = 19,  // u64 file, bytes address (empty: the bound one), bytes data
  // board -> interposer
  reply = 100,      // i64 result (negative errno on failure), u32 drain, bytes data, then extras
  copy_from = 101,  // u64 address, u32 length: answer copy_data
  copy_to = 102,    // u64 address, bytes data: answer copy_done
  // interposer -> board, inside an ioctl
  copy_data = 103,  // i32 error, bytes data
  copy_done = 104,  // i32 error
};

// A hello's machine is the ELF machine the interposer was built for (an armhf program under
// qemu-user is not the x86-64 board's). Its flags:
//   hello_own_memory: the process reaches its own memory with process_vm_readv: a board of the
//   same machine may copy an ioctl's data from and to it directly (addresses mean the same to
//   both) instead of asking, as long as the system lets it.
inline constexpr uint32_t hello_own_memory = 1u << 0;

// Extras after the common reply fields:
//   hello:  str backing root, u32 nonce, u32 count, i32 families[count], bytes key (key_size);
//           the board's removal count (see Removals) attached as a descriptor
//   open:   u32 kind (open_object: descriptor attached; open_backing: open the backing path),
//           u64 file, str backing path, u8 mode (of the descriptor's name)
//   fstat, patch: u32 st_mode, u32 rdev major, u32 rdev minor, i64 size, u64 dev, u64 inode
//                 (st_mode 0: nothing to patch)
//   socket: u32 claimed, u64 file (descriptor attached when claimed)
//   command: i32 exit status, bytes standard output, bytes standard error
//   termios: u8 data bits, u8 parity (the terminal's, after a set)
//   netdevs: u32 count, then per interface i32 index, i32 mtu, u32 flags (IFF_*), str name
//   sockopt: data is the option's value (get)
//   recvmsg: data is the datagram (cut to count); bytes source address, u32 wire message
//            flags (msg_trunc, msg_dontroute, msg_confirm), u32 control messages asked for
//            (cmsg_*), i64 seconds, u32 nanoseconds (the arrival, real time), u32 drops
// Socket levels and option names are Linux's generic ones (SOL_SOCKET 1, SO_TIMESTAMP_OLD
// 29, ...), the same on every architecture built here.
inline constexpr uint32_t open_object = 1;
inline constexpr uint32_t open_backing = 2;

// The board counts every node it removes in one shared page (a memfd that the hello reply
// hands over): an interposer that read the count before a request on an open file knows that
// the file's node was still there if the count is unchanged, and only then sends a seek ahead
// (a seek on a removed sysfs attribute fails with ENODEV, which it must hear from the board).
struct Removals {
  uint32_t count;  // starts at 1; 0 is never a count
};

// Open flags on the wire (host O_ values differ between architectures).
enum OpenFlag : uint32_t {
  o_read = 1u << 0,
  o_write = 1u << 1,
  o_creat = 1u << 2,
  o_excl = 1u << 3,
  o_trunc = 1u << 4,
  o_append = 1u << 5,
  o_nonblock = 1u << 6,
  o_directory = 1u << 7,
  o_nofollow = 1u << 8,
  o_cloexec = 1u << 9,
  o_path = 1u << 10,
  o_noctty = 1u << 11,
};

// Message flags of recvmsg on the wire.
enum MsgFlag : uint32_t {
  msg_peek = 1u << 0,
  msg_dontwait = 1u << 1,
  msg_trunc = 1u << 2,
  msg_dontroute = 1u << 3,  // a frame sent from this host
  msg_confirm = 1u << 4,    // the receiving socket's own frame
};

// Control messages a recvmsg reply asks the interposer to build, in the caller's layout.
enum ControlMessage : uint32_t {
  cmsg_timestamp_old = 1u << 0,    // SO_TIMESTAMP_OLD: struct timeval
  cmsg_timestampns_old = 1u << 1,  // SO_TIMESTAMPNS_OLD: struct timespec
  cmsg_timestamp_new = 1u << 2,    // SO_TIMESTAMP_NEW: two 64-bit fields
  cmsg_timestampns_new = 1u << 3,  // SO_TIMESTAMPNS_NEW: two 64-bit fields
  cmsg_rxq_ovfl = 1u << 4,         // SO_RXQ_OVFL: u32 drops
};

class Writer {
 public:
  Writer(uint8_t *buf, size_t cap) : buf_(buf), cap_(cap) {}
  explicit Writer(uint8_t *buf, size_t cap, Msg type) : Writer(buf, cap) { u32(uint32_t(type)); }

  void u8(uint8_t v) { put(&v, 1); }
  void u32(uint32_t v) { le(v, 4); }
  void i32(int32_t v) { le(uint32_t(v), 4); }
  void u64(uint64_t v) { le(v, 8); }
  void i64(int64_t v) { le(uint64_t(v), 8); }
  void bytes(const void *p, size_t n) {
    u32(uint32_t(n));
    put(p, n);
  }
  void str(std::string_view s) { bytes(s.data(), s.size()); }

  bool ok() const { return ok_; }
  size_t size() const { return len_; }
  const uint8_t *data() const { return buf_; }

 private:
  void le(uint64_t v, int n) {
    uint8_t b[8];
    for (int i = 0; i < n; ++i) b[i] = uint8_t(v >> (8 * i));
    put(b, size_t(n));
  }
  void put(const void *p, size_t n) {
    if (!ok_ || n > cap_ - len_) {
      ok_ = false;
      return;
    }
    if (n) std::memcpy(buf_ + len_, p, n);
    len_ += n;
  }
  uint8_t *buf_;
  size_t cap_;
  size_t len_ = 0;
  bool ok_ = true;
};

class Reader {
 public:
  Reader(const uint8_t *p, size_t n) : p_(p), n_(n) {}

  uint8_t u8() { return uint8_t(le(1)); }
  uint32_t u32() { return uint32_t(le(4)); }
  int32_t i32() { return int32_t(uint32_t(le(4))); }
  uint64_t u64() { return le(8); }
  int64_t i64() { return int64_t(le(8)); }
  // Bytes stay in the message buffer; the view is valid as long as it is.
  std::string_view bytes() {
    uint32_t n = u32();
    if (!ok_ || n > n_ - pos_) {
      ok_ = false;
      return {};
    }
    std::string_view v(reinterpret_cast<const char *>(p_ + pos_), n);
    pos_ += n;
    return v;
  }
  Msg type() { return Msg(u32()); }
  bool ok() const { return ok_; }

 private:
  uint64_t le(int n) {
    if (!ok_ || size_t(n) > n_ - pos_) {
      ok_ = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(p_[pos_ + size_t(i)]) << (8 * i);
    pos_ += size_t(n);
    return v;
  }
  const uint8_t *p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace boardsim::proto
