// SPDX-License-Identifier: MIT
// The interposer's side of the wire: whether a board serves this process, the connection to it
// (one per process, re-made after fork, kept on a high close-on-exec descriptor out of the
// program's way), and recognising the descriptors a board handed out.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "../server/protocol.hpp"

namespace boardsim::preload {

enum class Mode {
  inert,    // no board and no guard: every call goes to the host unchanged
  active,   // a board serves the platform paths
  guarded,  // no board, but platform paths must not reach the host: they fail with ENOENT
};

Mode mode();

// The board's backing directory ("" unless active). Derived from the socket's directory.
std::string_view backing_root();

// A descriptor a board handed out. `current` is false for one from a board that is gone.
struct Handle {
  uint64_t file = 0;
  char kind = 0;  // proto::mode_object, mode_seekable or mode_native
  bool current = false;
  uint32_t alive = 0;  // fd_table::Entry::alive
};

// True when fd was handed out by a board (of this process's board or an earlier one).
// Leaves errno untouched. Asks the descriptor table; the kernel only for a number it has not
// seen.
bool identify(int fd, Handle &h);

// The connection's descriptor is the interposer's: to the program that number is not open.
bool is_link(int fd);
int link_descriptor();  // -1 when not connected
// Moves the connection off fd (when it is there) so that the program can take the number.
// When it cannot move, the connection is dropped and made again on the next call.
void move_link_off(int fd);

// A signal handler is being installed (catches) or removed for sig. While any is installed a
// call blocks signals around its round trip: a handler that reaches a device must not find its
// own thread in the middle of a request.
void note_signal_handler(int sig, bool catches);

// The process id, kept (and renewed after fork).
pid_t own_pid();

// The board's count of removed nodes (proto::Removals); 0 when this process has none.
uint32_t removals();
// Writes a seek to `offset` ahead into a board descriptor of mode 's', not waiting for the
// board; false when it could not (the caller then asks the board as for any seek).
bool send_seek(int fd, int64_t offset);
// Puts a descriptor the board just handed out into the table, as the board named it.
void note_handed_out(int fd, uint64_t file, char kind, uint32_t alive);

// How a holder took the connection's lock.
struct Hold {
  bool masked = false;
  sigset_t saved;
};

// True when the board claims sockets of this family (AF_CAN later).
bool family_claimed(int family);

// One request and its reply. Holds the connection's lock, with cancellation disabled (and
// signals blocked while the program has a handler installed), from construction to
// destruction: a SIGIO handler that reads a device cannot deadlock on its own thread's
// half-done request.
class Call {
 public:
  explicit Call(proto::Msg type);
  ~Call();
  Call(const Call &) = delete;
  Call &operator=(const Call &) = delete;

  proto::Writer &out() { return out_; }

  // Sends the request and serves the board's copy requests until the reply comes. Drains the
  // readiness tokens the reply names from `fd`. False (errno EIO) when the board is
  // unreachable.
  bool run(int fd = -1);

  int64_t result() const { return result_; }
  std::string_view data() const { return data_; }
  proto::Reader &extras() { return in_; }
  // A descriptor that came with the reply (-1 if none); the caller owns it.
  int take_fd() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Set before run(): received descriptors get close-on-exec.
  void cloexec(bool on) { cloexec_ = on; }

 private:
  Hold hold_;
  int old_cancel_ = 0;
  proto::Writer out_;
  proto::Reader in_{nullptr, 0};
  int64_t result_ = -5;
  std::string_view data_;
  int fd_ = -1;
  bool cloexec_ = false;
};

// Writes a diagnostic line to standard error without going through a wrapper.
void warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace boardsim::preload

// In-process control for a test executable that links the interposer (see boardsim.hpp).
extern "C" {
int boardsim_interposer_present(void);
void boardsim_interposer_attach(const char *socket_path);
void boardsim_interposer_detach(void);
void boardsim_interposer_guard(int on);
// Makes the calling thread's calls bypass the interposer (on 1) or not (0); returns the old.
int boardsim_interposer_bypass(int on);
}
