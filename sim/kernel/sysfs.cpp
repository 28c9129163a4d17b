// SPDX-License-Identifier: MIT
#include "kernel/sysfs.hpp"

#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>

#include "kernel/libfs.hpp"
#include "server/protocol.hpp"

namespace boardsim {

// The base is initialized before the members, so show and store are tested for the mode before
// they are moved from.
Attribute::Attribute(Show show, Store store)
    : Node((show ? 0444u : 0u) | (store ? 0200u : 0u)),
      show_(std::move(show)),
      store_(std::move(store)) {}

std::shared_ptr<Attribute> attribute(Attribute::Show show, Attribute::Store store) {
  return std::make_shared<Attribute>(std::move(show), std::move(store));
}

uint32_t Attribute::file_type() const { return S_IFREG; }

// kernfs refuses an open for a direction the attribute has no method for.
int Attribute::open(OpenFile &f) {
  // An open for both directions needs both functions. read() and write() call them without a test,
  // and an empty std::function would throw.
  if ((f.readable() && !show_) || (f.writable() && !store_)) return -EACCES;
  return 0;
}

ssize_t Attribute::read(OpenFile &f, char *buf, size_t count, int64_t &pos) {
  // The page stays with the open file, so a read in pieces sees one text even if the value changes
  // meanwhile. With "1234\n" and a count of 3, the reads give "123", then "4\n", then 0 at offset
  // 5.
  if (pos == 0 || !f.page_valid) {
    f.page.clear();
    int r = show_(f.page);
    if (r < 0) {
      // Marking the page invalid makes the next read run show again, even at an offset other than
      // 0.
      f.page_valid = false;
      return r;
    }
    if (f.page.size() > sysfs_page) f.page.resize(sysfs_page);
    f.page_valid = true;
  }
  if (pos >= int64_t(f.page.size())) return 0;
  size_t n = std::min(count, f.page.size() - size_t(pos));
  std::memcpy(buf, f.page.data() + pos, n);
  pos += int64_t(n);
  return ssize_t(n);
}

ssize_t Attribute::write(OpenFile &, const char *buf, size_t count, int64_t &pos) {
  if (count == 0) return 0;  // sysfs calls no store for an empty write
  count = std::min(count, sysfs_page);
  ssize_t r = store_(std::string_view(buf, count));
  // The offset moves by what the store reports, not by the count offered; an error leaves it
  // alone.
  if (r > 0) pos += r;
  return r;
}

int64_t Attribute::llseek(OpenFile &f, int64_t offset, int whence) {
  // SEEK_END gets a base of -1 and so -EINVAL, as does any unknown whence.
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.pos : -1;
  return base < 0 ? -EINVAL : seek_from(base, offset);
}

unsigned Attribute::poll(OpenFile &) { return POLLIN | POLLRDNORM | POLLOUT | POLLWRNORM; }

// The kernel hands a store its buffer zero-terminated and parses it as a C string: a writer that
// includes the terminating zero ("21" and its zero, 3 bytes) stores "21".
namespace {
// Without a zero byte find() gives npos, and substr then keeps the whole text.
std::string_view c_string(std::string_view text) { return text.substr(0, text.find('\0')); }
}  // namespace

namespace {

// The sign and magnitude of a number written as kstrto* reads it.
int parse_integer(std::string_view text, bool &negative, unsigned long long &v) {
  // The cut at the zero byte must come before the newline is dropped: in "21\n" with its zero, the
  // newline is last only after the cut.
  text = c_string(text);
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  int base = 10;
  // The sign is already gone, so "-0x10" is read as hex. "010" is 8, a lone "0" stays decimal, and
  // "0x" leaves nothing and is refused below.
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
    text.remove_prefix(1);
  }
  if (text.empty()) return -EINVAL;
  v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : 99;
    if (d >= base) return -EINVAL;
    // Tested before multiplying, because v would wrap silently. With a 64-bit v of
    // 1844674407370955161 in base 10, a next digit of 5 still fits and 6 gives -ERANGE.
    if (v > (ULLONG_MAX - unsigned(d)) / unsigned(base)) return -ERANGE;
    v = v * unsigned(base) + unsigned(d);
  }
  return 0;
}

// kstrtol and kstrtoint: a signed number of T's range.
template <class T>
int parse_signed(std::string_view text, T &out) {
  bool negative;
  unsigned long long v;
  if (int r = parse_integer(text, negative, v)) return r;
  const auto max = static_cast<unsigned long long>(std::numeric_limits<T>::max());
  // The negative range reaches one further: for a 32-bit int "-2147483648" passes and "2147483648"
  // does not. On an error out is left untouched.
  if (negative ? v > max + 1 : v > max) return -ERANGE;
  out = negative ? T(0 - v) : T(v);
  return 0;
}

}  // namespace

int parse_long(std::string_view text, long &out) { return parse_signed(text, out); }

int parse_u32(std::string_view text, uint32_t &out) {
  bool negative;
  unsigned long long v;
  if (int r = parse_integer(text, negative, v)) return r;
  // The sign alone decides, so "-0" is refused too.
  if (negative) return -EINVAL;
  if (v > UINT32_MAX) return -ERANGE;
  out = uint32_t(v);
  return 0;
}

int parse_int(std::string_view text, int &out) { return parse_signed(text, out); }

bool sysfs_streq(std::string_view text, std::string_view word) {
  text = c_string(text);
  // Only one newline is dropped: "on\n" matches "on", but "on\n\n" does not.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text == word;
}

bool OpenFile::readable() const { return flags & proto::o_read; }
bool OpenFile::writable() const { return flags & proto::o_write; }

}  // namespace boardsim
