// SPDX-License-Identifier: MIT
// Simulated kernel objects. A node is what a path of the board leads to; it answers the file
// operations of a driver's file_operations, kernel style: a result of 0 or more, or a
// negative errno. The board calls them with its lock held.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace boardsim {

class Board;
class Node;

// What a recvmsg hands back beside the data: the source address, the message flags and the
// control messages asked for (wire values, proto::MsgFlag and proto::ControlMessage).
struct RecvInfo {
  std::string address;
  uint32_t flags = 0;
  uint32_t control = 0;
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
  uint32_t drops = 0;
};

// The caller's memory while a device serves an ioctl: copy_from_user and copy_to_user.
class UserMemory {
 public:
  virtual int copy_from(uint64_t address, void *dst, size_t len) = 0;  // 0 or -EFAULT
  virtual int copy_to(uint64_t address, const void *src, size_t len) = 0;

 protected:
  ~UserMemory() = default;
};

// The argument of an ioctl: a number, or the address of the caller's data.
struct IoctlArg {
  uint64_t value;
  UserMemory &user;

  template <class T>
  int get(T &v) const {
    return user.copy_from(value, &v, sizeof v);
  }
  template <class T>
  int put(const T &v) const {
    return user.copy_to(value, &v, sizeof v);
  }
};

// One open of a node, shared by every descriptor that dup or fork made of it (the kernel's
// struct file). Wire open flags (proto::OpenFlag) in `flags`.
struct OpenFile {
  uint64_t id = 0;
  std::shared_ptr<Node> node;
  std::string path;  // as opened, after links
  uint32_t flags = 0;
  int64_t pos = 0;
  int pid = 0;         // the process that opened it
  bool async = false;  // O_ASYNC set: a readiness token raises SIGIO in the owner
  std::shared_ptr<void> private_data;

  // sysfs: the text that show() gave for this open, served until the next read at offset 0
  std::string page;
  bool page_valid = false;

  bool readable() const;
  bool writable() const;

  // Transport, kept by the board: its end of the descriptor's socket pair, and how many
  // readiness tokens wait in the descriptor.
  int board_fd = -1;
  unsigned tokens = 0;
  bool native = false;  // data flows through the descriptor itself (mode 'n')
  bool raw = false;     // stdio uses the descriptor directly (freopen)
  bool released = false;
};

class Node : public std::enable_shared_from_this<Node> {
 public:
  explicit Node(unsigned permissions) : permissions_(permissions) {}
  virtual ~Node() = default;
  Node(const Node &) = delete;
  Node &operator=(const Node &) = delete;

  // What stat shows beyond the backing placeholder.
  virtual uint32_t file_type() const = 0;  // S_IFREG, S_IFCHR
  virtual int64_t stat_size() const { return 0; }
  virtual uint32_t rdev_major() const { return 0; }
  virtual uint32_t rdev_minor() const { return 0; }
  // False when the backing file itself shows the truth (a plain file's content).
  virtual bool patch_stat() const { return true; }

  // A node served by a kernel object of its own (a pty slave for a serial line whose far end
  // the node drives) returns a fresh descriptor for each open; the caller then uses it
  // natively and the board sees no further calls on it. -1: the board's own descriptor.
  virtual int descriptor(uint32_t /*flags*/) { return -1; }
  // Whether descriptor() hands out descriptors: the board then sees only the open, so only
  // a refused open reaches such a node among the faults.
  virtual bool own_descriptors() const { return false; }
  virtual int open(OpenFile &) { return 0; }
  virtual ssize_t read(OpenFile &, char *, size_t, int64_t &) { return -22; }         // EINVAL
  virtual ssize_t write(OpenFile &, const char *, size_t, int64_t &) { return -22; }  // EINVAL
  virtual int64_t llseek(OpenFile &, int64_t, int) { return -29; }                    // ESPIPE
  virtual long ioctl(OpenFile &, uint32_t, IoctlArg) { return -25; }                  // ENOTTY
  // True when llseek to a position from the start (SEEK_SET, not negative) always gives that
  // position and does nothing else: the interposer then sends such a seek ahead, not waiting.
  virtual bool simple_seek() const { return false; }
  virtual unsigned poll(OpenFile &) = 0;
  virtual int fasync(OpenFile &, bool) { return 0; }
  virtual void release(OpenFile &) {}
  // A socket of a family a board claims: bind with the caller's address bytes.
  virtual int bind(OpenFile &, std::string_view /*address*/) { return -88; }  // ENOTSOCK
  // Whether such a socket's data flows natively through its descriptor (receive() then
  // finds the caller's data at f.board_fd), or as reads and writes of the node, which can
  // refuse a write synchronously as a protocol does (EINVAL, ENXIO, ENETDOWN).
  virtual bool native_socket() const { return true; }
  // A native descriptor (a socket a board claims): the caller's data waits at f.board_fd.
  virtual void receive(OpenFile &) {}
  // A socket of a claimed family whose data travels as calls (kernel/socket): the option
  // calls, recvmsg (wire message flags in, RecvInfo out) and sendmsg with an address ("" for
  // the bound one).
  virtual int setsockopt(OpenFile &, int /*level*/, int /*name*/, std::string_view /*value*/) {
    return -88;  // ENOTSOCK
  }
  virtual int getsockopt(OpenFile &, int /*level*/, int /*name*/, size_t /*length*/,
                         std::string & /*value*/) {
    return -88;
  }
  virtual ssize_t recvmsg(OpenFile &, char *, size_t, uint32_t /*flags*/, RecvInfo &) {
    return -88;
  }
  virtual ssize_t sendmsg(OpenFile &, std::string_view /*address*/, const char *, size_t) {
    return -88;
  }

  unsigned permissions() const { return permissions_; }
  const std::string &path() const { return path_; }
  Board &board() const { return *board_; }
  bool removed() const { return removed_; }

 private:
  friend class Board;
  unsigned permissions_;
  std::string path_;
  Board *board_ = nullptr;
  bool removed_ = false;
};

}  // namespace boardsim
