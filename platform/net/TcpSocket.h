#pragma once
// TCP stream sockets over POSIX, for the spectator proxy's links: one
// function per call, in the style of the UDP layer beside it (addresses in
// network byte order, ports in host order, failures recorded as Windows
// Sockets codes read with LastSocketError and named by SocketErrorName).
//
// Every socket made here is non-blocking once SetNonBlocking has run, and a
// send never raises SIGPIPE: a peer that went away is an error code, not a
// signal that ends the process.

#include <cstdint>

#include "platform/net/UdpSocket.h"

namespace net {

// A new IPv4 TCP socket, or kNoSocket.
int OpenTcp();
// Binds to the address and port; a listening socket may take over a port a
// closed link left in its wait state (SO_REUSEADDR).
bool BindTcp(int socket, uint32_t address, uint16_t port, bool reuse);
bool ListenTcp(int socket, int backlog);
// One waiting connection (made non-blocking), or kSocketWouldBlock when
// none waits, kSocketError on any other failure.
int AcceptTcp(int socket, uint32_t& address, uint16_t& port);
// Starts a connection: 0 when it is made or under way, kSocketError
// otherwise.
int ConnectTcp(int socket, uint32_t address, uint16_t port);
// How a connection under way stands, without waiting: 1 made, 0 still under
// way, -1 failed (the cause recorded).
int ConnectProgress(int socket);
// Bytes sent (>= 0), kSocketWouldBlock when the send buffer is full,
// kSocketError otherwise (LastSocketError says why).
int SendTcp(int socket, const char* bytes, int length);
// Bytes read (0: the peer closed), kSocketWouldBlock when none wait,
// kSocketError otherwise.
int ReceiveTcp(int socket, char* buffer, int capacity);
void CloseTcp(int socket);

}  // namespace net
