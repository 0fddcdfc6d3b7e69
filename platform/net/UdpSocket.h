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
// A socket bound to every address can tell which of the machine's addresses
// a datagram came to (KeepLocalAddresses), and Send can then answer from
// that address: a client that dialled a secondary address, or the host
// name (127.0.1.1 on Debian), hears its answers from the address it
// dialled, not from the one the kernel would pick.
//
// A remote's closed port ("port unreachable") is reported only to a socket
// that asks for it (ReportPortErrors). Receive then gives kSocketReset with
// the address and port the refused datagram went to; every other network
// error report is taken off and skipped (kSocketSkipped). A report that the
// kernel hands to a send instead (it belongs to an earlier datagram) does
// not fail the send: the send is made again and the report stays queued for
// Receive.

#include <cstdint>

namespace net {

constexpr int kNoSocket = -1;

// Receive and Send results besides a byte count (>= 0).
enum SocketStatus : int {
  kSocketWouldBlock = -1,  // nothing waiting / no room: try later
  kSocketReset = -2,       // the remote port is unreachable
  kSocketSkipped = -3,     // a datagram longer than the buffer, dropped whole,
                           // or a network error report of no interest
  kSocketError = -4,       // anything else; see LastSocketError
};

// What Receive tells of a datagram besides its bytes: the sender, and the
// machine's address it came to (0 when the socket does not keep local
// addresses). For kSocketReset: the address and port the refused datagram
// was sent to (0 and 0 when the kernel does not say).
struct Received {
  uint32_t address = 0;
  uint16_t port = 0;
  uint32_t local = 0;
};

// A new IPv4 UDP socket, or kNoSocket.
int OpenUdp();
bool SetNonBlocking(int socket);
// Whether a datagram waits; by default without waiting (how a socket that
// stayed blocking is read without holding the engine), else waiting up to
// timeoutMs for one (tools).
bool DatagramWaiting(int socket, int timeoutMs = 0);
bool BindUdp(int socket, uint32_t address, uint16_t port);
// The address and port the socket is bound to.
bool LocalAddress(int socket, uint32_t& address, uint16_t& port);
void CloseUdp(int socket);
// Switches the report of the local address of each datagram on (only a
// socket bound to every address needs it).
bool KeepLocalAddresses(int socket);
// Switches the reports of remote ports that refuse datagrams on or off.
bool ReportPortErrors(int socket, bool on);
// Lets the socket send to the broadcast address (255.255.255.255).
bool AllowBroadcast(int socket);
// Asks for a receive buffer of bytes (the kernel doubles what it grants
// and holds it to net.core.rmem_max unless the process may override
// that); the size the socket has afterwards, or -1 when it cannot be read.
int SetReceiveBuffer(int socket, int bytes);

// One datagram into the buffer. A datagram longer than capacity is taken
// off the socket and dropped (kSocketSkipped), never returned cut. With
// portErrors, queued error reports are looked at too once no datagram
// waits (pass it when ReportPortErrors is on).
int Receive(int socket, char* buffer, int capacity, Received& from, bool portErrors = false);
// Up to count waiting datagrams in one system call, each into its own
// capacity bytes from buffer (datagram i at buffer + i * capacity): sizes[i]
// its length, or kSocketSkipped for one longer than capacity (dropped whole)
// or not from IPv4; from[i] as Receive gives it. The number read, or, when
// none was, what Receive gives without portErrors (kSocketWouldBlock when
// nothing waits).
int ReceiveMany(int socket, char* buffer, int capacity, int count, int* sizes, Received* from);
// One datagram, from the machine's address `local` (0: the kernel chooses,
// as it does for a socket bound to one address). A full send buffer gives
// kSocketWouldBlock.
int Send(int socket, const char* bytes, int length, uint32_t address, uint16_t port,
         uint32_t local = 0);

// The dotted-quad form "a.b.c.d" exactly (no shorter forms); false for
// anything else.
bool ParseDottedQuad(const char* text, uint32_t& address);
// The first IPv4 address the resolver gives for the name.
bool LookupIPv4(const char* name, uint32_t& address);

int LastSocketError();
void SetLastSocketError(int code);
// Records errno's condition as the last socket error (the TCP layer beside
// this one shares the table).
void RecordSocketErrno();
const char* SocketErrorName(int code);

}  // namespace net
