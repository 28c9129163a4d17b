// SPDX-License-Identifier: MIT
// Applies the station's addresses to the host's two interfaces with ifconfig and route.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rtuinit.h"

namespace {

// An address field copied out as a terminated string, even if the application filled all of it.
struct AddrText {
  char text[RTU_ADDR_LEN + 2];

  explicit AddrText(const char (&field)[RTU_ADDR_LEN + 1]) {
    const std::size_t len = strnlen(field, sizeof field);
    std::memcpy(text, field, len);
    text[len] = '\0';
  }
};

// Only a dotted IPv4 address may reach a tool: a word such as "down" or "-host" would be taken
// as a keyword or an option and change what the tool does.
bool IsDottedIpv4(const AddrText &addr, const char *what, const char *tool) {
  in_addr parsed;
  if (inet_pton(AF_INET, addr.text, &parsed) == 1) {
    return true;
  }
  std::fprintf(stderr, "SetIpConfig: %s \"%s\" is not a dotted IPv4 address; %s not run.\n", what,
               addr.text, tool);
  return false;
}

// Starts the tool found on PATH with exactly these arguments, no shell, and waits for it. Its
// exit status is not examined.
void RunTool(const char *const argv[]) {
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char *const *>(argv), environ) !=
      0) {
    return;
  }
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void ConfigureInterface(const char *name, const char (&addrField)[RTU_ADDR_LEN + 1],
                        const char *addrWhat, const char (&maskField)[RTU_ADDR_LEN + 1],
                        const char *maskWhat) {
  const AddrText addr(addrField);
  const AddrText mask(maskField);
  if (!IsDottedIpv4(addr, addrWhat, "ifconfig") || !IsDottedIpv4(mask, maskWhat, "ifconfig")) {
    return;
  }
  const char *const argv[] = {"ifconfig", name, addr.text, "netmask", mask.text, nullptr};
  RunTool(argv);
}

}  // namespace

void SetIpConfig(const SubNdRec *nd, const char *if1, const char *if2) {
  if (nd == nullptr || if1 == nullptr || if2 == nullptr) {
    return;
  }
  ConfigureInterface(if1, nd->localIP, "localIP", nd->localmaskIP, "localmaskIP");
  ConfigureInterface(if2, nd->devIP, "devIP", nd->devmaskIP, "devmaskIP");

  const AddrText gateway(nd->getwayIP);
  if (IsDottedIpv4(gateway, "getwayIP", "route")) {
    const char *const argv[] = {"route", "add", "default", "gw", gateway.text, nullptr};
    RunTool(argv);
  }
}
