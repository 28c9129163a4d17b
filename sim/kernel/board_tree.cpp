// SPDX-License-Identifier: MIT
// The board's tree: nodes at paths, directories and links in the backing tree kept in step.
#include "kernel/board.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "kernel/regular_file.hpp"

namespace fs = std::filesystem;

namespace boardsim {

// A node is held in nodes_ by path and has a file in the backing tree under root(), whose inode
// number leads back to it through by_inode_. Adding and removing must keep all three in step.
// Plain directories and links live in the backing tree alone, so exists sees them and find does
// not.
std::string Board::backing_path(std::string_view path) const { return root() + std::string(path); }

void Board::mkdir(std::string_view path) {
  Lock hold(*this);
  std::error_code ec;
  fs::create_directories(backing_path(path), ec);
}

void Board::add(std::string_view path, std::shared_ptr<Node> node) {
  Lock hold(*this);
  std::string p(path);
  std::string backing = backing_path(p);
  std::error_code ec;
  fs::create_directories(fs::path(backing).parent_path(), ec);
  int fd = ::open(backing.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
  struct stat st;
  // The mode given to open is cut by the umask, so fchmod sets the exact permissions.
  bool made = fd >= 0 && ::fchmod(fd, node->permissions()) == 0 && ::fstat(fd, &st) == 0;
  if (fd >= 0) ::close(fd);
  if (!made) {  // something else is there already (a directory): it takes the permissions
    ::chmod(backing.c_str(), node->permissions());
    made = ::stat(backing.c_str(), &st) == 0;
  }
  if (made) by_inode_[st.st_ino] = node;
  // The first path a node is added at stays its own; adding it elsewhere only makes another name
  // for it.
  if (!node->board_) {
    node->board_ = this;
    node->path_ = p;
  }
  nodes_[p] = std::move(node);
}

void Board::symlink(std::string_view path, std::string_view target) {
  Lock hold(*this);
  fs::path link(path);
  // A link at /sys/class/x/a to /sys/devices/a becomes ../../devices/a, which stays inside the
  // backing tree where an absolute target would lead to the host's.
  fs::path relative = fs::path(target).lexically_relative(link.parent_path());
  std::error_code ec;
  fs::create_directories(fs::path(backing_path(path)).parent_path(), ec);
  fs::create_symlink(relative, backing_path(path), ec);
}

void Board::remove(std::string_view given) {
  Lock hold(*this);
  int error = 0;
  std::string path = resolve(given, false, error);
  if (error) return;
  // The slash keeps the removal of /dev/a1 from taking /dev/a10 along.
  std::string prefix = path + "/";
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->first == path || it->first.compare(0, prefix.size(), prefix) == 0) {
      // Only losing its own path marks a node removed; losing another name does not.
      if (it->second->path() == it->first) {
        it->second->removed_ = true;
        count_removal();
      }
      struct stat st;
      // The inode number must be read while the file is still there, hence before remove_all.
      if (::lstat(backing_path(it->first).c_str(), &st) == 0) by_inode_.erase(st.st_ino);
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  std::error_code ec;
  fs::remove_all(backing_path(path), ec);
}

std::shared_ptr<Node> Board::find(std::string_view path) const {
  Lock hold(*this);
  auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : it->second;
}

bool Board::exists(std::string_view path) const {
  Lock hold(*this);
  struct stat st;
  return ::lstat(backing_path(path).c_str(), &st) == 0;
}

void Board::set_hostname(std::string_view name) {
  Lock hold(*this);
  auto node = std::dynamic_pointer_cast<RegularFile>(find("/etc/hostname"));
  if (!node) {
    node = std::make_shared<RegularFile>(0644);
    add("/etc/hostname", node);
  }
  node->set_content(std::string(name) + "\n");
}

}  // namespace boardsim
