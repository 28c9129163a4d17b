// SPDX-License-Identifier: MIT
// CAN bus access: interface set-up with the network utilities, one raw socket per frame sent,
// and the receive monitor thread.
#include "morvek_can.h"
#include "can_frame.h"
#include "utilities.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
const char *receive_can = nullptr;
int32_t time_sec = 0;
int32_t time_usec = 0;
}

namespace morvek {

bool can_name_fits(const char *name) {
  if (name == nullptr) {
    std::fputs("CAN interface name missing\n", stderr);
    return false;
  }
  if (std::strlen(name) > can_name_max) {
    std::fprintf(stderr, "CAN interface name longer than %zu characters: %s\n", can_name_max, name);
    return false;
  }
  return true;
}

bool build_can_frame(uint32_t id, int32_t length, const uint8_t *data, can_frame &frame) {
  if (length < 0 || length > CAN_MAX_DLEN) {
    std::fprintf(stderr, "CAN data length %d outside 0 to %d, no frame sent\n", length,
                 CAN_MAX_DLEN);
    return false;
  }
  if (length > 0 && data == nullptr) {
    std::fputs("CAN data missing, no frame sent\n", stderr);
    return false;
  }
  frame = can_frame{};
  frame.can_id = id;
  frame.len = static_cast<uint8_t>(length);
  if (length > 0) std::memcpy(frame.data, data, static_cast<std::size_t>(length));
  return true;
}

ReceivedLine received_line(const can_frame &frame) {
  ReceivedLine line{};
  int at = std::snprintf(line.data(), line.size(), "Received data: ");
  const int count = frame.len < CAN_MAX_DLEN ? frame.len : CAN_MAX_DLEN;
  for (int i = 0; i < count; ++i)
    at += std::snprintf(line.data() + at, line.size() - static_cast<std::size_t>(at), "%02x ",
                        frame.data[i]);
  std::snprintf(line.data() + at, line.size() - static_cast<std::size_t>(at), "\n");
  return line;
}

namespace {

// A raw CAN socket bound to the named interface, or -1 after reporting the failed step.
int open_bound_socket(const char *name) {
  const int sock = socket(PF_CAN, SOCK_RAW, CAN_RAW);
  if (sock < 0) {
    std::perror("Error while opening socket");
    return -1;
  }
  ifreq request{};
  std::memcpy(request.ifr_name, name, std::strlen(name) + 1);  // the caller checked its length
  if (ioctl(sock, SIOCGIFINDEX, &request) < 0) {
    std::perror("Error in ioctl");
    close(sock);
    return -1;
  }
  sockaddr_can address{};
  address.can_family = AF_CAN;
  address.can_ifindex = request.ifr_ifindex;
  if (bind(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0) {
    std::perror("Error in socket bind");
    close(sock);
    return -1;
  }
  return sock;
}

}  // namespace

}  // namespace morvek

using namespace morvek;

extern "C" {

int32_t CanInit(const char *name, int32_t bitrate) {
  if (!can_name_fits(name)) return 0;
  checkAndShutdownCan(name);
  set_can_bitrate(name, bitrate);
  return 0;
}

void checkAndShutdownCan(const char *name) {
  if (!can_name_fits(name)) return;
  const char *const show[] = {"ifconfig", name, nullptr};
  UtilityOutput ifconfig;
  if (!start_utility(show, ifconfig)) return;
  // An interface that is up shows "UP" in its flags line (old net-tools: "UP RUNNING").
  bool up = false;
  char line[1024];
  while (std::fgets(line, sizeof line, ifconfig.out) != nullptr) {
    if (std::strstr(line, "UP") != nullptr) up = true;
  }
  if (up) {
    const char *const down[] = {"ip", "link", "set", name, "down", nullptr};
    run_utility(down);
  }
  finish_utility(ifconfig);
}

void set_can_bitrate(const char *name, int32_t bitrate) {
  if (!can_name_fits(name)) return;
  char rate[12];
  std::snprintf(rate, sizeof rate, "%d", bitrate);
  const char *const up[] = {"ip",   "link", "set",     name, "up",
                            "type", "can",  "bitrate", rate, nullptr};
  run_utility(up);
}

int32_t can_send(const char *name, uint32_t id, int32_t length, const uint8_t *data) {
  can_frame frame;
  if (!can_name_fits(name) || !build_can_frame(id, length, data, frame)) return 0;
  const int sock = open_bound_socket(name);
  if (sock < 0) return 0;
  // A full transmit queue or a bus-off controller loses the frame; the caller is not told.
  [[maybe_unused]] const ssize_t written = write(sock, &frame, sizeof frame);
  close(sock);
  return 0;
}

void *can_receive(void *) {
  const char *name = receive_can;
  if (!can_name_fits(name)) return nullptr;
  const int sock = open_bound_socket(name);
  if (sock < 0) return nullptr;
  for (;;) {
    // select cannot watch a descriptor beyond its set: fail as a refused wait would.
    if (sock >= FD_SETSIZE) {
      errno = EBADF;
      std::perror("Error in select");
      break;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(sock, &readable);
    // Taken afresh for every wait. Microseconds outside 0 to 999999 make an invalid wait:
    // select in glibc and Linux would carry them into the seconds instead.
    const int32_t usec = time_usec;
    int ready = -1;
    if (usec < 0 || usec > 999999) {
      errno = EINVAL;
    } else {
      timeval quiet{time_sec, usec};
      ready = select(sock + 1, &readable, nullptr, nullptr, &quiet);
    }
    if (ready < 0) {
      std::perror("Error in select");
      break;
    }
    if (ready == 0) break;  // the bus was quiet for the whole period
    if (!FD_ISSET(sock, &readable)) continue;
    can_frame frame{};
    if (read(sock, &frame, sizeof frame) < 0) {
      std::perror("Error in socket read");
      break;
    }
    std::fputs(received_line(frame).data(), stdout);
  }
  close(sock);
  return nullptr;
}

}  // extern "C"
