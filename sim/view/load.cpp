// SPDX-License-Identifier: MIT
// The view lives in a module beside boardsim (boardsim-view.so), loaded only for --view: its
// HTTP library brings OpenSSL, zlib and brotli, whose loading would otherwise cost every run
// of boardsim about 2 ms at its start.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "view/view.hpp"

namespace boardsim {

namespace {

using Open = View *(Board &, const std::string &, std::string &);

// The folder boardsim's own file is in.
std::string own_folder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, size_t(n));
  return p.substr(0, p.rfind('/'));
}

}  // namespace

std::unique_ptr<View> View::open(Board &board, const std::string &address, std::string &error) {
  std::string module = own_folder() + "/boardsim-view.so";
  void *handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  Open *open = handle ? reinterpret_cast<Open *>(dlsym(handle, "boardsim_view_open")) : nullptr;
  if (!open) {
    const char *why = dlerror();
    error = "cannot load the view: " + std::string(why ? why : module);
    return nullptr;
  }
  // Stays loaded to the end: the view's threads run its code until boardsim exits.
  return std::unique_ptr<View>(open(board, address, error));
}

}  // namespace boardsim
