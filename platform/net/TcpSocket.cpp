/*
 * Wraps the POSIX stream socket calls so that an outcome comes back as a count, a descriptor or a
 * status code, with the cause of a failure stored through RecordSocketErrno in the per-thread
 * error the UDP layer also uses. A listener goes through OpenTcp, BindTcp, ListenTcp and
 * AcceptTcp; a client through OpenTcp and ConnectTcp, then asks ConnectProgress until it stops
 * giving 0. Accepted sockets are non-blocking from the start, while one from OpenTcp blocks until
 * SetNonBlocking is called on it.
 */
#include "platform/net/TcpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace net {

namespace {

sockaddr_in TcpAddress(uint32_t address, uint16_t port) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof(a));
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = htons(port);
  return a;
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Small messages go at once: a snapshot waiting for the acknowledgement of
// the one before would arrive late by the peer's delayed acknowledgement.
void SendAtOnce(int socket) {
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

}  // namespace

int OpenTcp() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s < 0) {
    RecordSocketErrno();
    return kNoSocket;
  }
  SendAtOnce(s);
  return s;
}

bool BindTcp(int socket, uint32_t address, uint16_t port, bool reuse) {
  const int on = 1;
  if (reuse && setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
    RecordSocketErrno();
    return false;
  }
  const sockaddr_in a = TcpAddress(address, port);
  if (bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) {
    RecordSocketErrno();
    return false;
  }
  return true;
}

bool ListenTcp(int socket, int backlog) {
  if (listen(socket, backlog) != 0) {
    RecordSocketErrno();
    return false;
  }
  return true;
}

int AcceptTcp(int socket, uint32_t& address, uint16_t& port) {
  sockaddr_in a;
  socklen_t length = sizeof(a);
  const int s = accept4(socket, reinterpret_cast<sockaddr*>(&a), &length,
                        SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (s < 0) {
    const int error = errno;
    RecordSocketErrno();
    // A listener with nothing waiting has also stored 10035 as the last error by now, unlike the
    // UDP reads, which leave it alone.
    return WouldBlock(error) ? kSocketWouldBlock : kSocketError;
  }
  SendAtOnce(s);
  address = a.sin_addr.s_addr;
  port = ntohs(a.sin_port);
  return s;
}

int ConnectTcp(int socket, uint32_t address, uint16_t port) {
  const sockaddr_in a = TcpAddress(address, port);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0) return 0;
  const int error = errno;
  RecordSocketErrno();
  // After EINTR the kernel goes on connecting, so it counts as under way just like EINPROGRESS.
  return error == EINPROGRESS || error == EINTR ? 0 : kSocketError;
}

int ConnectProgress(int socket) {
  pollfd ready{socket, POLLOUT, 0};
  const int n = poll(&ready, 1, 0);
  if (n < 0) {
    RecordSocketErrno();
    return -1;
  }
  if (n == 0) return 0;
  int error = 0;
  socklen_t length = sizeof(error);
  // Reading SO_ERROR also clears it, so the cause of a failed connection can be fetched here only
  // once.
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    RecordSocketErrno();
    return -1;
  }
  if (error != 0 || (ready.revents & (POLLERR | POLLHUP)) != 0) {
    // A hang-up without a stored error is recorded as a refused connection, 10061.
    errno = error ? error : ECONNREFUSED;
    RecordSocketErrno();
    return -1;
  }
  return (ready.revents & POLLOUT) ? 1 : 0;
}

int SendTcp(int socket, const char* bytes, int length) {
  // The kernel may take only part of the bytes; the caller gets that count and has to send the
  // rest.
  const ssize_t n = send(socket, bytes, size_t(length), MSG_NOSIGNAL);
  if (n >= 0) return int(n);
  const int error = errno;
  RecordSocketErrno();
  return WouldBlock(error) ? kSocketWouldBlock : kSocketError;
}

int ReceiveTcp(int socket, char* buffer, int capacity) {
  const ssize_t n = recv(socket, buffer, size_t(capacity), 0);
  if (n >= 0) return int(n);
  const int error = errno;
  RecordSocketErrno();
  return WouldBlock(error) ? kSocketWouldBlock : kSocketError;
}

void CloseTcp(int socket) {
  if (socket >= 0) close(socket);
}

}  // namespace net
