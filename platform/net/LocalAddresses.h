#pragma once
// The machine's own IPv4 addresses, as the network interfaces report them
// (getifaddrs). No name lookup: on Debian the host name resolves to
// 127.0.1.1, which names no interface.
//
// Only interfaces that are up count, and loopback does not: the list is the
// addresses other machines can reach this one by. Addresses are in network
// byte order, in the order the interfaces are listed; an address that two
// interfaces share appears twice (the caller keeps each once).

#include <cstdint>
#include <vector>

namespace net {

// False when the interfaces cannot be read; the list is then empty.
bool LocalIPv4Addresses(std::vector<uint32_t>& out);

// The first IPv4 address the machine's own host name resolves to (on
// Debian usually 127.0.1.1); false when the name cannot be read or looked
// up.
bool HostNameIPv4(uint32_t& address);

}  // namespace net
