#include "editor/launcher/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>

namespace {
std::vector<std::string>& List() {
  static std::vector<std::string> list;
  return list;
}
}  // namespace

const std::vector<std::string>& ServerInterfaces() { return List(); }

void AddInterface(std::vector<std::string>& list, const std::string& address) {
  if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
}

void FillInterfaces() {
  // Every address first, and so the launcher's choice until another is
  // picked: a server bound to the first interface listed (the loopback)
  // answered no other machine.
  AddInterface(List(), kEveryAddress);
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return;
  for (const ifaddrs* each = all; each; each = each->ifa_next) {
    if (!each->ifa_addr || each->ifa_addr->sa_family != AF_INET) continue;
    if (!(each->ifa_flags & IFF_UP)) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(each->ifa_addr);
    const uint32_t address = ntohl(in->sin_addr.s_addr);
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 255,
                  (address >> 8) & 255, address & 255);
    AddInterface(List(), text);
  }
  freeifaddrs(all);
}
