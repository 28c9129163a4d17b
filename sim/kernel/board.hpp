// SPDX-License-Identifier: MIT
// A simulated board: a tree of paths leading to nodes (sysfs attributes, character devices,
// plain files), kept in step with a real backing directory for directories and links; the
// event log; timers; and what a board kind registers for the command line and the state
// (settings, state sections, stand-in commands, socket families).
//
// One lock guards all of it. Every member takes it; nodes are called with it held and may call
// back into the board. While a thread holds it, its file calls bypass an interposer linked
// into the same process, so the board's own work on its backing tree reaches the host.
//
// The members are defined by concern: board.cpp (making and ending it), board_tree.cpp,
// board_events.cpp (the event stream, its observers, the signals), board_panel.cpp,
// board_timers.cpp (timers and watched descriptors), board_settings.cpp
// (settings and state sections), board_commands.cpp (stand-ins and socket families),
// board_faults.cpp, board_processes.cpp, board_terminals.cpp, board_netdev.cpp, and
// file_ops.cpp (serving the file calls).
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/bypass.hpp"
#include "kernel/clock.hpp"
#include "kernel/event_log.hpp"
#include "kernel/json_fwd.hpp"
#include "kernel/node.hpp"
#include "kernel/panel.hpp"
#include "server/protocol.hpp"

namespace boardsim {

// Something a board kind is made of beyond single nodes (a GPIO controller), kept alive by
// the board and found again by type.
class Component {
 public:
  virtual ~Component() = default;
};

enum class FaultOp { open, read, write, ioctl };

// The board's answer to an open.
struct Opened {
  int error = 0;                   // errno, or 0
  std::shared_ptr<OpenFile> file;  // an object: `descriptor` is the caller's end
  int descriptor = -1;             // (without a file: the node's own kernel object)
  std::string backing;             // otherwise: a directory, opened by the caller at this path
};

// The line settings a terminal keeps that a pty drops (it forces CS8 and clears PARENB).
struct TerminalFormat {
  int data_bits = 8;
  bool parity = false;
};

// A network interface of the board, as SIOCGIFINDEX, SIOCGIFNAME and if_nameindex show it.
struct NetDevice {
  std::string name;
  int index = 0;
  int mtu = 0;
  unsigned flags = 0;  // IFF_UP, IFF_RUNNING, IFF_NOARP
};

// What stat must show for a node (mode 0: nothing to patch).
struct StatInfo {
  uint32_t mode = 0, rdev_major = 0, rdev_minor = 0;
  int64_t size = 0;
  uint64_t dev = 0, ino = 0;
};

class Board {
 public:
  using Setting = std::function<std::string(std::string_view key, std::string_view value)>;
  using Section = std::function<void(Json &)>;
  using Command =
      std::function<int(const std::vector<std::string> &args, std::string &out, std::string &err)>;
  using SocketFactory = std::function<std::shared_ptr<Node>(int type, int protocol)>;
  // Told what a caller's tcsetattr asked for (set) or asked what to show (null); returns the
  // terminal's settings.
  using Terminal = std::function<TerminalFormat(const TerminalFormat *set)>;
  using NetDevices = std::function<std::vector<NetDevice>()>;

  // Makes the board's directory: the backing tree, the socket's place, the stand-in folder.
  explicit Board(std::string kind);
  ~Board();
  Board(const Board &) = delete;
  Board &operator=(const Board &) = delete;

  const std::string &kind() const { return kind_; }
  const std::string &dir() const { return dir_; }
  std::string socket_path() const { return dir_ + "/board.sock"; }
  std::string root() const { return dir_ + "/root"; }
  std::string standin_dir() const { return dir_ + "/bin"; }
  std::string backing_path(std::string_view path) const;
  uint32_t nonce() const { return nonce_; }
  // What a seek sent ahead starts with (proto::seek_record_size).
  std::string_view key() const {
    return {reinterpret_cast<const char *>(key_.data()), key_.size()};
  }
  // The shared page that counts removed nodes (proto::Removals), for the hello reply; -1 when
  // the system gave none (interposers then never send a seek ahead).
  int removals_descriptor() const { return removals_fd_; }

  // The board's lock; also makes this thread's file calls bypass an in-process interposer.
  class Lock {
   public:
    explicit Lock(const Board &b);
    ~Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

   private:
    // Signals are blocked before the lock is taken and unblocked after it is released: a
    // handler that reaches the board must not find its own thread holding it.
    Bypass bypass_;
    std::unique_lock<std::recursive_mutex> lock_;
  };

  // --- composition
  void mkdir(std::string_view path);  // with its parents
  // The first path a node is added at is its own; adding it again makes an alias
  // ("/dev/watchdog0" for "/dev/watchdog").
  void add(std::string_view path, std::shared_ptr<Node> node);
  // A symbolic link; the target is a board path, stored relative as sysfs does.
  void symlink(std::string_view path, std::string_view target);
  // A node (its open files then fail with ENODEV), a link, or a directory with all below it.
  void remove(std::string_view path);
  std::shared_ptr<Node> find(std::string_view path) const;
  bool exists(std::string_view path) const;

  template <class T, class... Args>
  T &add_component(Args &&...args) {
    Lock hold(*this);
    auto c = std::make_shared<T>(std::forward<Args>(args)...);
    components_.push_back(c);
    return *c;
  }
  template <class T>
  T *component() const {
    Lock hold(*this);
    for (const auto &c : components_)
      if (auto *t = dynamic_cast<T *>(c.get())) return t;
    return nullptr;
  }

  // --- services for nodes
  void log(std::string_view path, std::string_view op, std::string_view data = {},
           uint32_t request = 0, int64_t result = 0, uint64_t argument = 0);
  // An event as the caller filled it in; the sequence number, time and process are the
  // board's.
  void log(Event e);
  // Signals: named numbers that say how the board stands (a line's level, an LED's
  // brightness, an output word, a watchdog's state), for consumers that know no device. A
  // signal of `width` bits starts at `value`; declaring it again changes nothing.
  void declare_signal(std::string name, unsigned width, int64_t value = 0);
  // A signal's new value, logged as a "signal" event when it differs from the last one (an
  // undeclared signal is declared 32 bits wide).
  void signal(std::string_view name, int64_t value);
  // The node's readiness changed: descriptors that became readable get a token (POLLIN, and
  // SIGIO where O_ASYNC is set). With `signal`, one that already was gets another (a new
  // SIGIO), as kill_fasync does.
  void notify(Node &node, bool signal = false);
  Timers::Id after(Clock::duration delay, std::function<void()> fire);
  void cancel(Timers::Id id);
  Clock::time_point now() const { return Clock::now(); }
  // Seconds, and microseconds, since the board was made: the time base of the event log.
  double seconds(Clock::time_point t) const;
  int64_t time_us(Clock::time_point t) const;
  int64_t time_us() const { return time_us(Clock::now()); }
  // The wall clock when the board was made, in microseconds since the epoch: the one anchor of
  // every absolute time told of the board's moments (the bus captures).
  int64_t epoch_start_us() const { return epoch_start_us_; }
  // A descriptor of the board's own (a pty master) that the server polls: `ready` runs with
  // the lock held whenever it is readable, and once more before a sync completes.
  void watch(int fd, std::function<void()> ready);
  void unwatch(int fd);

  // --- what a board kind registers
  // `--set KEY=VALUE`, and `boardsim-set KEY=VALUE` run by a process on the board at any
  // moment: the handler whose prefix KEY starts with gets the rest of KEY.
  void setting(std::string prefix, Setting handler);
  std::string set(std::string_view key, std::string_view value);  // "" or the error
  // The prefixes the handlers were registered under, in that order.
  std::vector<std::string> setting_prefixes() const;
  // A member object of the state; several contributors to one name share that object.
  void section(std::string name, Section writer);
  std::string state_json() const;
  // A stand-in command: `name` first on the PATH of the board's processes runs `run`.
  void command(std::string name, Command run);
  int run_command(const std::vector<std::string> &argv, std::string &out, std::string &err);
  void claim_family(int family, SocketFactory make);
  std::vector<int> families() const;
  // A pty slave that a node hands out as the caller's descriptor (board_terminals.cpp).
  void claim_terminal(std::string slave, Terminal terminal);
  // 0 and the settings, or -ENOENT for a terminal that is not the board's.
  int terminal(std::string_view slave, const TerminalFormat *set, TerminalFormat &out);
  // The board's network interfaces (board_netdev.cpp): every provider's, in order.
  void net_devices(NetDevices provider);
  std::vector<NetDevice> net_devices() const;
  // "/etc/hostname" holding the name and a line feed.
  void set_hostname(std::string_view name);
  // An item of the board's front panel (kernel/panel.hpp), in the order the kind declares
  // them; its signals are declared by the devices that drive them.
  void describe(PanelItem item);

  // --- faults, for tests and the command line
  // The next `times` calls of `op` on the node at path fail with `error` (times -1: all);
  // for ioctl, only those of `request` when it is not 0.
  void fail(std::string_view path, FaultOp op, int error, int times = 1, uint32_t request = 0);
  // The next `times` reads of the node return these bytes (up to the count asked for) in
  // place of what it shows: content the kernel object would never give.
  void read_gives(std::string_view path, std::string bytes, int times = 1);
  // The next `times` writes to the node store only the first `bytes` bytes.
  void short_write(std::string_view path, size_t bytes, int times = 1);
  void clear_faults();
  // A fault in its written form (see board_faults.cpp), or a setting ("ttyS0.reply=silent"):
  // "" or the error.
  std::string fault(std::string_view spec);

  // --- what consumers of the board read: the log, its observers, the signals, the panel
  std::vector<Event> events() const;
  // The events logged after the one with this sequence number (0: all).
  std::vector<Event> events_since(uint64_t seq) const;
  void clear_events();
  // `observer` is called for every event as it is logged, in order, with the board's lock
  // held: it must be quick, must not block and must not log (a slow consumer queues on its
  // own side). The id is for unobserve.
  using Observer = std::function<void(const Event &)>;
  int observe(Observer observer);
  void unobserve(int id);
  struct SignalValue {
    std::string name;
    unsigned width;  // bits
    int64_t value;
  };
  // Every signal with its value now, in the order declared.
  std::vector<SignalValue> signals() const;
  std::optional<int64_t> signal_value(std::string_view name) const;
  std::vector<PanelItem> panel() const;
  // The panel as `boardsim boards --describe` prints it and the state carries it.
  Json describe_json() const;
  // The signal a step names: an item by its name or alias (its first signal), or a signal by
  // its own name. Empty when there is none.
  std::string find_signal(std::string_view name) const;
  struct Process {
    int pid, ppid;
    std::string exe;
    std::vector<std::string> argv;  // its command line when it announced itself
  };
  std::vector<Process> processes() const;

  // --- serving (the server's side; file_ops.cpp)
  void hello(const Process &p);
  void set_caller(int pid);
  int caller() const;  // the process whose request is being served (0: the board's own work)
  Opened open(std::string_view path, uint32_t flags);
  std::shared_ptr<OpenFile> file(uint64_t id) const;
  int64_t read(OpenFile &f, size_t count, const int64_t *offset, std::string &out);
  int64_t write(OpenFile &f, std::string_view data, const int64_t *offset);
  int64_t lseek(OpenFile &f, int64_t offset, int whence);
  int64_t ioctl(OpenFile &f, uint32_t request, uint64_t argument, UserMemory &user);
  int64_t bind(OpenFile &f, std::string_view address);
  // A socket's calls (socket_ops.cpp): logged as "setsockopt" (request the option's name,
  // argument its level, data its value), "getsockopt", and recvmsg and sendmsg as "read" and
  // "write".
  int64_t setsockopt(OpenFile &f, int level, int name, std::string_view value);
  int64_t getsockopt(OpenFile &f, int level, int name, size_t length, std::string &value);
  int64_t recvmsg(OpenFile &f, size_t count, uint32_t flags, std::string &out, RecvInfo &info);
  int64_t sendmsg(OpenFile &f, std::string_view address, std::string_view data);
  void fasync(OpenFile &f, bool on);
  // The descriptor now carries stdio's own reads and writes (freopen): a readable one gets
  // what the node shows now. Returns the readiness tokens the caller must take out first.
  unsigned raw(OpenFile &f, bool readable);
  // Readiness tokens the caller must take out of f's descriptor after this request.
  unsigned drain(OpenFile &f);
  // Takes in what waits in f's descriptor (seeks sent ahead, bytes written to it directly)
  // before a request on f is served, so that the request finds the position they set.
  void take_queued(OpenFile &f);
  // Runs the release of every open whose descriptors are all closed (now, or in `only`).
  void settle(uint64_t only = 0);
  // Bytes written to the descriptor directly (stdio on a freopened stream): one store each.
  void serve_raw_input(OpenFile &f);
  StatInfo stat_of(uint64_t backing_inode) const;
  StatInfo stat_of(const OpenFile &f) const;
  std::shared_ptr<OpenFile> open_socket(int family, int type, int protocol, int &client,
                                        int &error);
  std::vector<std::shared_ptr<OpenFile>> open_files() const;
  std::optional<Clock::time_point> next_timer() const;
  void run_timers();
  // The watched descriptors, each with the number of its watch (a number the descriptor's
  // next watch does not share, whatever its descriptor).
  std::vector<std::pair<int, uint64_t>> watched() const;
  void serve_watched(int fd);
  // Counts the changes of what the server waits on (open files made and released, watches
  // added and removed), so that it changes its set only then.
  uint64_t descriptors_changed() const { return descriptors_changed_.load(); }
  // How a timer or a watch added from another thread wakes the server; none without one.
  void set_waker(std::function<void()> wake);

 private:
  void link_standin(const std::string &name);
  // boardsim-set's work: each KEY=VALUE applied; 0, or 2 with the errors in err.
  int apply_settings(const char *name, const std::vector<std::string> &pairs, std::string &err);
  struct Fault {
    std::string path;
    FaultOp op;
    int error;
    size_t bytes;  // short write
    int times;
    uint32_t request;  // ioctl: 0 for any
    std::string data;  // read: what it returns
  };
  bool take_fault(const OpenFile &f, FaultOp op, Fault &out, uint32_t request = 0);
  bool take_fault(std::string_view path, const Node &node, FaultOp op, Fault &out,
                  uint32_t request = 0);
  std::string resolve(std::string_view path, bool follow, int &error) const;
  StatInfo stat_info(const Node &node, const std::string &backing) const;
  std::shared_ptr<OpenFile> make_file(std::shared_ptr<Node> node, std::string path, uint32_t flags,
                                      char mode, int &client_fd, int &error);
  void release(OpenFile &f);
  void send_token(OpenFile &f);
  bool take_seek(OpenFile &f, std::string_view packet);
  void count_removal();

  mutable std::recursive_mutex mutex_;
  std::string kind_;
  std::string dir_;
  uint32_t nonce_;
  std::array<uint8_t, proto::key_size> key_{};
  int removals_fd_ = -1;
  proto::Removals *removals_ = nullptr;
  Clock::time_point start_;
  int64_t epoch_start_us_;
  std::map<std::string, std::shared_ptr<Node>, std::less<>> nodes_;
  std::map<uint64_t, std::shared_ptr<Node>> by_inode_;
  std::map<uint64_t, std::shared_ptr<OpenFile>> files_;
  uint64_t next_file_ = 1;
  std::vector<std::shared_ptr<Component>> components_;
  std::vector<Event> events_;
  uint64_t next_seq_ = 1;
  std::vector<std::pair<int, Observer>> observers_;
  int next_observer_ = 1;
  std::vector<SignalValue> signals_;
  std::vector<PanelItem> panel_;
  std::vector<Fault> faults_;
  Timers timers_;
  struct Watch {
    std::function<void()> ready;
    uint64_t number;
  };
  std::map<int, Watch> watches_;
  uint64_t next_watch_ = 1;
  std::atomic<uint64_t> descriptors_changed_{0};
  std::function<void()> waker_;
  std::vector<std::pair<std::string, Setting>> settings_;
  std::vector<std::pair<std::string, std::vector<Section>>> sections_;
  std::map<std::string, Command, std::less<>> commands_;
  std::map<int, SocketFactory> families_;
  std::map<std::string, Terminal, std::less<>> terminals_;
  std::vector<NetDevices> net_devices_;
  std::vector<Process> processes_;
  int caller_ = 0;
};

// The message for an errno value ("EBUSY"), for logs and errors.
const char *errno_name(int error);

// Moves a descriptor that the board or its server keeps for their whole life above the numbers
// a program uses (close-on-exec): a test's board lives in the test's process, whose shell
// children know descriptors 0 to 9 only. Returns the new number, or fd when it cannot move.
int keep_clear(int fd);

}  // namespace boardsim
