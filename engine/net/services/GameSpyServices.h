#pragma once
// The online services (availability check, HTTP, usage report, NAT
// negotiation, query and reporting to master servers) as a local layer.
// There are no master servers this engine can reach, so:
//
//   availability  answers "unavailable" at once; the engine therefore never
//                 starts query and reporting, and the network device drops
//                 the datagrams meant for it (";" or FE FD first);
//   HTTP          real: GET requests on a libcurl multi handle
//                 (platform/net/HttpLayer.h), started with the engine,
//                 stepped once per engine pass, stopped at its end;
//   usage report  nothing to report to: does nothing;
//   NAT           nothing negotiates without a master: the think step and
//                 the handler of NAT datagrams (FD FC 1E 66 6A B2 first)
//                 do nothing.
//
// What needs master servers therefore does not work: the internet server
// list, NAT negotiation (joining a server behind a NAT through the list),
// and the services' own reporting of a public server. Browsers find servers
// through the server-query responder instead (net/query/), which answers
// on a port of its own and sends heartbeats to the master servers the
// configuration names.
//
// Main thread only (the engine thread).

#include <cstdint>

#include "net/device/IpAddress.h"
#include "platform/net/HttpLayer.h"

namespace gamespy {

// The game's name at the services.
inline constexpr char kGameName[] = "vexador";

// The availability check: false, without waiting.
bool IsAvailable();

// The engine's one HTTP layer.
net::HttpLayer& Http();
void StartHttp();
void ThinkHttp();
void StopHttp();

// The usage report made when a server starts or a client connects.
void ReportUsage(bool server);

// The reporting service told that the server's status text changed; it
// never runs (no master servers), so there is no one to tell.
void ServerStateChanged();

// A server of the server list: the address the list saw it at and, for a
// server behind a NAT, its address on its own network. Made by the server
// list, which needs the master servers (none answer here), so nothing makes
// one yet.
struct ServerEntry {
  IpAddress publicAddress;
  bool hasPrivateAddress = false;
  IpAddress privateAddress;
};

// NAT negotiation: the think step of every network pre-tick and the
// handler of its datagrams.
void NatThink();
void NatHandleDatagram(const char* bytes, int length, const IpAddress& from);

// Whether the first bytes mark a datagram of the services: query and
// reporting (';' or FE FD) or NAT negotiation (FD FC 1E 66 6A B2).
inline bool IsQueryDatagram(const uint8_t* bytes, int length) {
  return length >= 1 && (bytes[0] == ';' || (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFD));
}
inline bool IsNatDatagram(const uint8_t* bytes, int length) {
  return length >= 6 && bytes[0] == 0xFD && bytes[1] == 0xFC && bytes[2] == 0x1E &&
         bytes[3] == 0x66 && bytes[4] == 0x6A && bytes[5] == 0xB2;
}

}  // namespace gamespy
