// SPDX-License-Identifier: MIT
// Load and unload hooks of the library. They do nothing: the library does no work at load time.
namespace {

__attribute__((constructor)) void initlibrary() {}

__attribute__((destructor)) void leavelibrary() {}

}  // namespace
