// SPDX-License-Identifier: MIT
#include "drivers/of/devicetree.hpp"

#include <poll.h>
#include <sys/stat.h>

#include <cerrno>

#include "kernel/json.hpp"
#include "kernel/libfs.hpp"
#include "kernel/node.hpp"

namespace boardsim {

// A property file: its bytes at any offset; no write method, so kernfs refuses a writer.
class DeviceTree::Property : public Node {
 public:
  // The bytes are fixed from here on; a changed property gets a new node in set_property.
  explicit Property(std::string bytes) : Node(0444), bytes_(std::move(bytes)) {}

  uint32_t file_type() const override { return S_IFREG; }
  int64_t stat_size() const override { return int64_t(bytes_.size()); }
  int open(OpenFile &f) override { return f.writable() ? -EACCES : 0; }
  ssize_t read(OpenFile &, char *buf, size_t count, int64_t &pos) override {
    return simple_read_from_buffer(buf, count, pos, bytes_);
  }
  int64_t llseek(OpenFile &f, int64_t offset, int whence) override {
    return fixed_size_llseek(f, offset, whence, int64_t(bytes_.size()));
  }
  unsigned poll(OpenFile &) override { return POLLIN | POLLRDNORM; }

  const std::string &bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

namespace {

bool valid_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  size_t start = 0;
  // The last part has no slash after it, so its end is the path's size and the next start lies
  // past it, ending the loop. "soc//model" fails on its empty middle part.
  while (start <= path.size()) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// A string property as the state shows it: its text without the final NUL.
std::string text_of(const std::string &bytes) {
  // Only one final NUL goes; those inside a string list stay.
  return !bytes.empty() && bytes.back() == '\0' ? bytes.substr(0, bytes.size() - 1) : bytes;
}

}  // namespace

// Both callbacks capture this, so the object must stay in place for as long as the board may call
// them.
DeviceTree::DeviceTree(Board &board, std::string setting_prefix) : board_(board) {
  board.mkdir(base);
  board.setting(std::move(setting_prefix), [this](std::string_view key, std::string_view value) {
    return setting(key, value);
  });
  board.section("devicetree", [this](Json &j) {
    for (const auto &[path, p] : properties_) j[path] = text(text_of(p->bytes()));
  });
}

std::string DeviceTree::setting(std::string_view key, std::string_view value) {
  // For "remove" the value holds the path; otherwise the key is the path and the value its text.
  // An empty return means success. A top-level property named "remove" therefore cannot be set
  // this way.
  std::string_view path = key == "remove" ? value : key;
  if (!valid_path(path))
    return "a device-tree path is node/property below the base, not \"" + std::string(path) + "\"";
  if (key == "remove")
    remove(path);
  else
    set_string(path, value);
  return {};
}

void DeviceTree::set_string(std::string_view path, std::string_view text) {
  std::string bytes(text);
  // Device-tree strings include their terminator, so "okay" is stored as 5 bytes.
  bytes += '\0';
  set_property(path, std::move(bytes));
}

void DeviceTree::set_property(std::string_view path, std::string bytes) {
  // One lock spans the file tree and properties_, so the two change together.
  Board::Lock hold(board_);
  std::string full = std::string(base) + "/" + std::string(path);
  // The old node is taken out first, so setting a path again replaces its file.
  board_.remove(full);
  auto p = std::make_shared<Property>(std::move(bytes));
  board_.add(full, p);
  properties_[std::string(path)] = p;
}

void DeviceTree::remove(std::string_view path) {
  Board::Lock hold(board_);
  board_.remove(std::string(base) + "/" + std::string(path));
  // The slash keeps siblings apart: removing "soc/can" also drops "soc/can/status" but not
  // "soc/can1/status".
  std::string below = std::string(path) + "/";
  for (auto it = properties_.begin(); it != properties_.end();)
    if (it->first == path || it->first.compare(0, below.size(), below) == 0)
      it = properties_.erase(it);
    else
      ++it;
}

std::optional<std::string> DeviceTree::property(std::string_view path) const {
  Board::Lock hold(board_);
  auto it = properties_.find(path);
  if (it == properties_.end()) return std::nullopt;
  // Returns a copy, made while the lock is still held, with a string's final NUL included.
  return it->second->bytes();
}

}  // namespace boardsim
