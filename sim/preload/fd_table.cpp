// SPDX-License-Identifier: MIT
#include "fd_table.hpp"

#include <sys/mman.h>

#include <atomic>

namespace boardsim::preload::fd_table {
namespace {

// Two levels, pages mapped on first use: a process with few descriptors keeps one page. Numbers
// past the last page are never cached and are learnt from the kernel on every call.
constexpr unsigned page_bits = 10;
constexpr unsigned page_size = 1u << page_bits;
constexpr unsigned pages = 1024;

// One word for the state, kind and nonce, written after the file: a reader that sees the word
// sees the file it belongs to.
struct Slot {
  std::atomic<uint64_t> file;
  std::atomic<uint64_t> tag;  // state | kind << 8 | nonce << 32
  std::atomic<uint32_t> alive;
};

std::atomic<Slot *> g_pages[pages];

Slot *slot(int fd, bool create) {
  if (fd < 0) return nullptr;
  unsigned n = unsigned(fd), p = n >> page_bits;
  if (p >= pages) return nullptr;
  Slot *page = g_pages[p].load(std::memory_order_acquire);
  if (!page && create) {
    void *m = mmap(nullptr, sizeof(Slot) * page_size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    Slot *fresh = static_cast<Slot *>(m);
    if (g_pages[p].compare_exchange_strong(page, fresh, std::memory_order_acq_rel))
      page = fresh;
    else
      munmap(m, sizeof(Slot) * page_size);
  }
  return page ? &page[n & (page_size - 1)] : nullptr;
}

uint64_t tag_of(const Entry &e) {
  return uint64_t(e.state) | uint64_t(uint8_t(e.kind)) << 8 | uint64_t(e.nonce) << 32;
}

}  // namespace

Entry get(int fd) {
  Entry e;
  Slot *s = slot(fd, false);
  if (!s) return e;
  uint64_t tag = s->tag.load(std::memory_order_acquire);
  e.state = State(tag & 0xff);
  e.kind = char(tag >> 8);
  e.nonce = uint32_t(tag >> 32);
  e.file = s->file.load(std::memory_order_relaxed);
  e.alive = s->alive.load(std::memory_order_relaxed);
  return e;
}

void put(int fd, const Entry &e) {
  Slot *s = slot(fd, e.state != State::unknown);
  if (!s) return;
  s->file.store(e.file, std::memory_order_relaxed);
  s->alive.store(e.alive, std::memory_order_relaxed);
  s->tag.store(tag_of(e), std::memory_order_release);
}

void set_alive(int fd, uint32_t count) {
  if (Slot *s = slot(fd, false)) s->alive.store(count, std::memory_order_relaxed);
}

void set_host(int fd) {
  Entry e;
  e.state = State::host;
  put(fd, e);
}

void forget(int fd) { put(fd, Entry{}); }

void forget_range(unsigned first, unsigned last) {
  for (unsigned p = first >> page_bits; p < pages && p <= (last >> page_bits); ++p) {
    Slot *page = g_pages[p].load(std::memory_order_acquire);
    if (!page) continue;
    for (unsigned i = 0; i < page_size; ++i) {
      unsigned n = (p << page_bits) | i;
      if (n >= first && n <= last) page[i].tag.store(0, std::memory_order_release);
    }
  }
}

void copy(int from, int to) { put(to, get(from)); }

}  // namespace boardsim::preload::fd_table
