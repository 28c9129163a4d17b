// SPDX-License-Identifier: MIT
// The observers that rtucfg's copy of the loader calls in place of the C library's stream
// functions. Each one does what the C library does (the result and the stream's state are the
// same), except that a print is noted and not written, and notes what the call read and where
// the stream stood before and after it.
#include "loader_io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "rtuinit.h"

namespace rtucfg {
namespace {

struct Recorder {
  std::string equipmentPath;
  std::map<FILE *, Stream> streams;
  RecordedLoad load;
};
Recorder *recorder = nullptr;

Stream StreamOf(FILE *fp) {
  if (recorder == nullptr) {
    return Stream::None;
  }
  auto it = recorder->streams.find(fp);
  return it == recorder->streams.end() ? Stream::Other : it->second;
}

long Position(FILE *fp) { return fp != nullptr ? std::ftell(fp) : -1; }

IoEvent &Note(IoEvent::Kind kind, Stream stream) {
  IoEvent event;
  event.kind = kind;
  event.stream = stream;
  for (int i = 0; i < RTU_SIO_NUM; ++i) {
    event.portTypes[i] = siopro[i].portType;
  }
  recorder->load.events.push_back(std::move(event));
  return recorder->load.events.back();
}

__attribute__((format(printf, 1, 0))) std::string Format(const char *format, va_list ap) {
  va_list measure;
  va_copy(measure, ap);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n <= 0) {
    return "";
  }
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, ap);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

__attribute__((format(printf, 2, 0))) int Print(bool toStderr, const char *format, va_list ap) {
  IoEvent &event = Note(IoEvent::Kind::Print, Stream::None);
  event.toStderr = toStderr;
  event.format = format;
  event.text = Format(format, ap);
  return static_cast<int>(event.text.size());
}

FILE *Open(const char *path, const char *mode, bool large) {
  errno = 0;
#if defined(__USE_LARGEFILE64)
  FILE *fp = large ? fopen64(path, mode) : std::fopen(path, mode);
#else
  (void)large;
  FILE *fp = std::fopen(path, mode);
#endif
  const int error = errno;
  if (recorder == nullptr) {
    return fp;
  }
  Stream stream = Stream::Other;
  if (path != nullptr) {
    if (recorder->equipmentPath == path) {
      stream = Stream::Equipment;
    } else if (std::strcmp(path, "ycdlt.ini") == 0) {
      stream = Stream::Ycdlt;
    } else if (std::strcmp(path, "ykprms.ini") == 0) {
      stream = Stream::Ykprms;
    }
  }
  Note(IoEvent::Kind::Open, stream).result = fp != nullptr ? 0 : error;
  if (fp != nullptr) {
    recorder->streams[fp] = stream;
  }
  errno = error;
  return fp;
}

// A scan that stored result values through destinations.
IoEvent &NoteScan(Stream stream, const char *format, int result, va_list destinations) {
  IoEvent &event = Note(IoEvent::Kind::Scan, stream);
  event.format = format;
  event.result = result;
  event.values = ReadDestinations(ParseConversions(format), result, destinations);
  return event;
}

__attribute__((format(scanf, 2, 0))) int ScanStream(FILE *fp, const char *format, va_list ap) {
  if (recorder == nullptr) {
    return std::vfscanf(fp, format, ap);
  }
  const long before = Position(fp);
  va_list destinations;
  va_copy(destinations, ap);
  const int result = std::vfscanf(fp, format, ap);
  const int error = errno;
  IoEvent &event = NoteScan(StreamOf(fp), format, result, destinations);
  va_end(destinations);
  event.before = before;
  event.after = Position(fp);
  errno = error;
  return result;
}

__attribute__((format(scanf, 2, 0))) int ScanString(const char *input, const char *format,
                                                    va_list ap) {
  if (recorder == nullptr) {
    return std::vsscanf(input, format, ap);
  }
  va_list destinations;
  va_copy(destinations, ap);
  const int result = std::vsscanf(input, format, ap);
  const int error = errno;
  NoteScan(Stream::None, format, result, destinations).input = input;
  va_end(destinations);
  errno = error;
  return result;
}

}  // namespace

RecordedLoad RecordLoad(const char *path) {
  Recorder active;
  active.equipmentPath = path;
  recorder = &active;
  active.load.result = ParseConfigFile(path);
  recorder = nullptr;
  return std::move(active.load);
}

}  // namespace rtucfg

using rtucfg::recorder;

// The observers carry the format attributes of the functions they stand for. The C library's
// ISO C99 scanf entries behave as the plain ones here, so they are the same observers.
extern "C" {
int rtucfg_loader_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int rtucfg_loader_fprintf(FILE *fp, const char *format, ...) __attribute__((format(printf, 2, 3)));
int rtucfg_loader_fscanf(FILE *fp, const char *format, ...) __attribute__((format(scanf, 2, 3)));
int rtucfg_loader_sscanf(const char *input, const char *format, ...)
    __attribute__((format(scanf, 2, 3)));
int rtucfg_loader_vsscanf(const char *input, const char *format, va_list ap)
    __attribute__((format(scanf, 2, 0)));
}

extern "C" {

int rtucfg_loader_printf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = recorder != nullptr ? rtucfg::Print(false, format, ap) : std::vprintf(format, ap);
  va_end(ap);
  return n;
}

int rtucfg_loader_fprintf(FILE *fp, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  const bool noted = recorder != nullptr && (fp == stdout || fp == stderr);
  const int n = noted ? rtucfg::Print(fp == stderr, format, ap) : std::vfprintf(fp, format, ap);
  va_end(ap);
  return n;
}

int rtucfg_loader_puts(const char *text) {
  if (recorder == nullptr) {
    return std::puts(text);
  }
  rtucfg::IoEvent &event = rtucfg::Note(rtucfg::IoEvent::Kind::Print, rtucfg::Stream::None);
  event.text = std::string(text) + "\n";
  return 1;
}

FILE *rtucfg_loader_fopen(const char *path, const char *mode) {
  return rtucfg::Open(path, mode, false);
}

FILE *rtucfg_loader_fopen64(const char *path, const char *mode) {
  return rtucfg::Open(path, mode, true);
}

int rtucfg_loader_fclose(FILE *fp) {
  if (recorder != nullptr) {
    rtucfg::IoEvent &event = rtucfg::Note(rtucfg::IoEvent::Kind::Close, rtucfg::StreamOf(fp));
    event.before = rtucfg::Position(fp);
    recorder->streams.erase(fp);
  }
  return std::fclose(fp);
}

char *rtucfg_loader_fgets(char *s, int n, FILE *fp) {
  if (recorder == nullptr) {
    return std::fgets(s, n, fp);
  }
  const long before = rtucfg::Position(fp);
  char *got = std::fgets(s, n, fp);
  const int error = errno;
  rtucfg::IoEvent &event = rtucfg::Note(rtucfg::IoEvent::Kind::Line, rtucfg::StreamOf(fp));
  event.before = before;
  event.after = rtucfg::Position(fp);
  event.result = got != nullptr;
  if (got != nullptr) {
    event.text = got;
  }
  errno = error;
  return got;
}

int rtucfg_loader_fscanf(FILE *fp, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = rtucfg::ScanStream(fp, format, ap);
  va_end(ap);
  return n;
}

int rtucfg_loader_sscanf(const char *input, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = rtucfg::ScanString(input, format, ap);
  va_end(ap);
  return n;
}

int rtucfg_loader_vsscanf(const char *input, const char *format, va_list ap) {
  return rtucfg::ScanString(input, format, ap);
}

int rtucfg_loader___isoc99_fscanf(FILE *fp, const char *format, ...)
    __attribute__((alias("rtucfg_loader_fscanf")));
int rtucfg_loader___isoc99_sscanf(const char *input, const char *format, ...)
    __attribute__((alias("rtucfg_loader_sscanf")));
int rtucfg_loader___isoc99_vsscanf(const char *input, const char *format, va_list ap)
    __attribute__((alias("rtucfg_loader_vsscanf")));

}  // extern "C"
