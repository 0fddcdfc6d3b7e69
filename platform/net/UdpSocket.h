#pragma once
// The game's UDP socket over POSIX: the calls the network device makes, one
// function each, so the device keeps its own order of steps and its own
// texts for every failure.
//
// Addresses are IPv4 in network byte order (as the wire carries them);
// ports in host order. Every socket made here is non-blocking once
// SetNonBlocking has run: nothing waits.
//
// Errors: a failing call records its cause as a Windows Sockets code (the
// numbers the engine's texts were written for: 10048 for an address in
// use, 11001 for a host not found, ...), per thread, and LastSocketError
// returns it; SocketErrorName turns a code into its symbolic name
// ("WSAEADDRINUSE") or "UNKNOWN ERROR". The device shows these names in
// its texts.
//
// ICMP "port unreachable" is not asked for (no IP_RECVERR): a receive never
// reports a remote's closed port unless the caller switches that on itself.
// Should it be reported (ECONNREFUSED or ECONNRESET), Receive says so.

#include <cstdint>

namespace net {

constexpr int kNoSocket = -1;

// Receive and Send results besides a byte count (>= 0).
enum SocketStatus : int {
  kSocketWouldBlock = -1,  // nothing waiting / no room: try later
  kSocketReset = -2,       // the remote port is unreachable
  kSocketTooLarge = -3,    // a datagram longer than the buffer, dropped whole
  kSocketError = -4,       // anything else; see LastSocketError
};

// A new IPv4 UDP socket, or kNoSocket.
int OpenUdp();
bool SetNonBlocking(int socket);
bool BindUdp(int socket, uint32_t address, uint16_t port);
// The address and port the socket is bound to.
bool LocalAddress(int socket, uint32_t& address, uint16_t& port);
void CloseUdp(int socket);

// One datagram into the buffer. A datagram longer than capacity is taken
// off the socket and dropped (kSocketTooLarge), never returned cut.
int Receive(int socket, char* buffer, int capacity, uint32_t& address, uint16_t& port);
// One datagram. A full send buffer gives kSocketWouldBlock.
int Send(int socket, const char* bytes, int length, uint32_t address, uint16_t port);

// The dotted-quad form "a.b.c.d" exactly (no shorter forms); false for
// anything else.
bool ParseDottedQuad(const char* text, uint32_t& address);
// The first IPv4 address the resolver gives for the name.
bool LookupIPv4(const char* name, uint32_t& address);

int LastSocketError();
void SetLastSocketError(int code);
const char* SocketErrorName(int code);

}  // namespace net
