#pragma once
// IpAddress: an IPv4 address as the network carries it (network byte order)
// and a port (host order). Two addresses are equal when both parts are.
// Text forms: "a.b.c.d:port" (ToString) and "a.b.c.d" (HostText), the four
// bytes in network order.

#include <cstdint>

#include "core/base/String.h"

struct IpAddress {
  uint32_t ip = 0;
  uint16_t port = 0;

  IpAddress() = default;
  IpAddress(uint32_t ip, uint16_t port) : ip(ip), port(port) {}

  bool operator==(const IpAddress& other) const { return ip == other.ip && port == other.port; }
  bool operator!=(const IpAddress& other) const { return !(*this == other); }

  String ToString() const;
  String HostText() const;
  // The four bytes in network order.
  uint8_t Byte(int i) const { return uint8_t(ip >> (8 * i)); }
};
