#include "net/services/GameSpyServices.h"

#include <cstring>

namespace gamespy {

bool IsAvailable() { return false; }

net::HttpLayer& Http() {
  static net::HttpLayer layer;
  return layer;
}

void StartHttp() { Http().Start(); }

void ThinkHttp() { Http().Think(); }

void StopHttp() { Http().Stop(); }

void ReportUsage(bool) {}

void NatThink() {}

void NatHandleDatagram(const char*, int, const IpAddress&) {}

bool IsQueryDatagram(const uint8_t* bytes, int length) {
  if (length >= 1 && bytes[0] == ';') return true;
  return length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFD;
}

bool IsNatDatagram(const uint8_t* bytes, int length) {
  static const uint8_t kMagic[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};
  return length >= 6 && std::memcmp(bytes, kMagic, 6) == 0;
}

}  // namespace gamespy
