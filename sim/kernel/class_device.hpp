// SPDX-License-Identifier: MIT
// A device of a sysfs class, as the driver core registers it: its directory below a parent in
// /sys/devices, the class's symbolic link to it (/sys/class/<class>/<name>), its uevent
// attribute and the driver's own attributes. A device with a node also has `dev`
// ("major:minor\n") and MAJOR, MINOR and DEVNAME in its uevent; the node itself is the
// driver's to put in /dev.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/board.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {

class ClassDevice : public std::enable_shared_from_this<ClassDevice> {
 public:
  // Registered at once (device_add). The attributes keep the device alive while the board
  // holds them.
  static std::shared_ptr<ClassDevice> add(Board &board, std::string cls, std::string name,
                                          std::string parent, const Node *node = nullptr);

  const std::string &name() const { return name_; }
  const std::string &dir() const { return dir_; }
  std::string link() const { return "/sys/class/" + cls_ + "/" + name_; }
  bool registered() const;

  // An attribute in the device's directory, there whenever the device is registered.
  void attribute(std::string name, Attribute::Show show, Attribute::Store store = nullptr);
  void remove_attribute(std::string_view name);
  // device_del: the link and the directory go; device_add again brings them back.
  void set_registered(bool on);
  // The uevent text in place of the lines the kernel makes (a broken or odd driver); nullopt
  // restores them.
  void set_uevent(std::optional<std::string> text);

  ClassDevice(Board &board, std::string cls, std::string name, std::string parent,
              const Node *node);

 private:
  void create();
  std::string uevent() const;

  Board &board_;
  std::string cls_, name_, dir_;
  bool has_node_ = false;
  uint32_t major_ = 0, minor_ = 0;
  bool registered_ = false;
  std::optional<std::string> uevent_override_;
  struct Attr {
    std::string name;
    Attribute::Show show;
    Attribute::Store store;
  };
  std::vector<Attr> attributes_;
};

}  // namespace boardsim
