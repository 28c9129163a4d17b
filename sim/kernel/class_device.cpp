// SPDX-License-Identifier: MIT
#include "kernel/class_device.hpp"

#include <cerrno>

namespace boardsim {
namespace {

// What a write to uevent may ask for: the kernel synthesises that event.
constexpr const char *uevent_actions[] = {"add",    "remove",  "change", "move",
                                          "online", "offline", "bind",   "unbind"};

}  // namespace

// Only records what it is given; node is read here and not kept. Nothing enters the tree yet,
// because create calls shared_from_this, which needs a shared_ptr that already owns the object.
// That is why add registers in a second step.
ClassDevice::ClassDevice(Board &board, std::string cls, std::string name, std::string parent,
                         const Node *node)
    : board_(board), cls_(std::move(cls)), name_(std::move(name)), dir_(parent + "/" + name_) {
  if (node) {
    has_node_ = true;
    major_ = node->rdev_major();
    minor_ = node->rdev_minor();
  }
}

std::shared_ptr<ClassDevice> ClassDevice::add(Board &board, std::string cls, std::string name,
                                              std::string parent, const Node *node) {
  auto dev = std::make_shared<ClassDevice>(board, std::move(cls), std::move(name),
                                           std::move(parent), node);
  dev->set_registered(true);
  return dev;
}

bool ClassDevice::registered() const {
  Board::Lock hold(board_);
  return registered_;
}

// An override wins even when empty. Otherwise a device without a node has no lines, and one named
// x with numbers 10 and 3 gives MAJOR=10, MINOR=3 and DEVNAME=x.
std::string ClassDevice::uevent() const {
  if (uevent_override_) return *uevent_override_;
  if (!has_node_) return {};
  return "MAJOR=" + std::to_string(major_) + "\nMINOR=" + std::to_string(minor_) +
         "\nDEVNAME=" + name_ + "\n";
}

// Runs under the lock that set_registered holds. The uevent text is made when its show function
// runs, so a later set_uevent needs no new node.
void ClassDevice::create() {
  auto self = shared_from_this();
  board_.mkdir(dir_);
  board_.add(dir_ + "/uevent", boardsim::attribute(
                                   [self](std::string &out) {
                                     out = self->uevent();
                                     return 0;
                                   },
                                   [](std::string_view text) -> ssize_t {
                                     for (const char *action : uevent_actions)
                                       if (sysfs_streq(text, action)) return ssize_t(text.size());
                                     return -EINVAL;
                                   }));
  if (has_node_) {
    std::string numbers = std::to_string(major_) + ":" + std::to_string(minor_) + "\n";
    board_.add(dir_ + "/dev", boardsim::attribute([numbers](std::string &out) {
                 out = numbers;
                 return 0;
               }));
  }
  // Fresh nodes each time: a removed node stays gone for the files still open on it.
  for (const Attr &a : attributes_)
    board_.add(dir_ + "/" + a.name, boardsim::attribute(a.show, a.store));
  board_.mkdir("/sys/class/" + cls_);
  board_.symlink(link(), dir_);
}

void ClassDevice::attribute(std::string name, Attribute::Show show, Attribute::Store store) {
  Board::Lock hold(board_);
  // Copied rather than moved, since the same functions are used just below and again at each later
  // registration.
  attributes_.push_back({name, show, store});
  if (registered_) board_.add(dir_ + "/" + name, boardsim::attribute(show, store));
}

void ClassDevice::remove_attribute(std::string_view name) {
  Board::Lock hold(board_);
  // The record goes too, or the next registration would bring the attribute back.
  std::erase_if(attributes_, [&](const Attr &a) { return a.name == name; });
  if (registered_) board_.remove(dir_ + "/" + std::string(name));
}

void ClassDevice::set_registered(bool on) {
  Board::Lock hold(board_);
  // Repeating the current state must do nothing: a second create would put new nodes over those in
  // use.
  if (on == registered_) return;
  registered_ = on;
  if (on) {
    create();
  } else {
    // The link goes first, so it is never left pointing at a missing directory.
    board_.remove(link());
    board_.remove(dir_);
  }
}

void ClassDevice::set_uevent(std::optional<std::string> text) {
  Board::Lock hold(board_);
  uevent_override_ = std::move(text);
}

}  // namespace boardsim
