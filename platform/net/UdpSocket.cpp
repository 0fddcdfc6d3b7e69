/*
 * Sends and receives IPv4 datagrams over POSIX sockets and turns errno and resolver results into
 * Windows Sockets codes. A failing call stores its code in one per-thread variable, which
 * LastSocketError reads and the TCP layer shares. Control messages carry what the plain calls
 * cannot: the local address a datagram came to, the source address an answer leaves from, and the
 * queued reports of refused ports. KeepLocalAddresses and ReportPortErrors have to be switched on
 * before the reads can deliver the first and the last of these.
 */
#include "platform/net/UdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace net {

namespace {

// No call here resets this on success, and a UDP read or send that would block leaves it as it
// was. It is therefore meaningful only right after a result that reports a failure.
thread_local int tLastError = 0;

struct ErrnoCode {
  int error;
  int code;
};

// errno values and the Windows Sockets codes of the same conditions.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},
    {EPERM, 10013},        {EFAULT, 10014},          {EINVAL, 10022},
    {EMFILE, 10024},       {ENFILE, 10024},          {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},  {EALREADY, 10037},        {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},       {ECONNABORTED, 10053},
    {ECONNRESET, 10054},   {ENOBUFS, 10055},         {ENOMEM, 10055},
    {EISCONN, 10056},      {ENOTCONN, 10057},        {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061},
    {ELOOP, 10062},        {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

struct CodeName {
  int code;
  const char* name;
};

// The codes that have a name; every other code is "UNKNOWN ERROR".
constexpr CodeName kCodeNames[] = {
    {10004, "WSAEINTR"},           {10009, "WSAEBADF"},           {10013, "WSAEACCES"},
    {10014, "WSAEFAULT"},          {10022, "WSAEINVAL"},          {10024, "WSAEMFILE"},
    {10035, "WSAEWOULDBLOCK"},     {10036, "WSAEINPROGRESS"},     {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"},        {10039, "WSAEDESTADDRREQ"},    {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},      {10042, "WSAENOPROTOOPT"},     {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"}, {10045, "WSAEOPNOTSUPP"},      {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},    {10048, "WSAEADDRINUSE"},      {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"},        {10051, "WSAENETUNREACH"},     {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"},    {10054, "WSAECONNRESET"},      {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"},         {10057, "WSAENOTCONN"},        {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"},    {10060, "WSAETIMEDOUT"},       {10061, "WSAECONNREFUSED"},
    {10062, "WSAELOOP"},           {10063, "WSAENAMETOOLONG"},    {10064, "WSAEHOSTDOWN"},
    {10091, "WSASYSNOTREADY"},     {10092, "WSAVERNOTSUPPORTED"}, {10093, "WSANOTINITIALISED"},
    {10101, "WSAEDISCON"},         {11001, "WSAHOST_NOT_FOUND"},  {11002, "WSATRY_AGAIN"},
    {11003, "WSANO_RECOVERY"},     {11004, "WSANO_DATA"},
};

// Records errno's condition; codes without a counterpart keep their errno
// value, which names nothing.
void RecordErrno() {
  const int error = errno;
  // EAGAIN and EWOULDBLOCK are the same number on Linux, so the one entry gives 10035 for both.
  for (const ErrnoCode& entry : kErrnoCodes)
    if (entry.error == error) {
      tLastError = entry.code;
      return;
    }
  tLastError = error;
}

// getaddrinfo returns codes of its own instead of setting errno; only with EAI_SYSTEM does errno
// hold the cause. Any result without a case of its own becomes 11004.
void RecordLookupError(int result) {
  switch (result) {
    case EAI_NONAME:
      tLastError = 11001;
      break;
    case EAI_AGAIN:
      tLastError = 11002;
      break;
    case EAI_FAIL:
      tLastError = 11003;
      break;
    case EAI_SYSTEM:
      RecordErrno();
      break;
    default:
      tLastError = 11004;
      break;
  }
}

// The address is already in network order and is stored as it is; only the port is swapped. Port
// 27015 is 0x6987 and goes out as the bytes 69 87.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof(a));
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = htons(port);
  return a;
}

bool IsReset(int error) { return error == ECONNREFUSED || error == ECONNRESET; }

// A message header over one buffer, an address and a control block.
msghdr MessageHeader(sockaddr_in* address, iovec* io, char* control, size_t controlSize) {
  msghdr m;
  std::memset(&m, 0, sizeof(m));
  m.msg_name = address;
  m.msg_namelen = sizeof(*address);
  m.msg_iov = io;
  m.msg_iovlen = 1;
  m.msg_control = control;
  // The kernel overwrites msg_namelen and msg_controllen with the lengths it filled in, so a
  // header must be built anew for each read.
  m.msg_controllen = controlSize;
  return m;
}

// Takes one queued error report off the socket: kSocketReset, with the
// address and port the refused datagram went to, for an ICMP "port
// unreachable"; kSocketSkipped for any other report; kSocketWouldBlock when
// none is queued.
int ReadErrorReport(int socket, Received& from) {
  // The refused datagram's own bytes are read along with the report and not used, so cutting them
  // at 64 costs nothing.
  char payload[64];
  // The kernel puts an address right behind the report in the same control message, hence both
  // sizes; the extra 64 bytes leave room for other messages. The alignment is needed because the
  // CMSG macros read the buffer as cmsghdr.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(sock_extended_err) + sizeof(sockaddr_in)) + 64];
  sockaddr_in to;
  std::memset(&to, 0, sizeof(to));
  iovec io{payload, sizeof(payload)};
  msghdr m = MessageHeader(&to, &io, control, sizeof(control));
  // Any failure counts as an empty queue and records nothing, so Receive can fall back to the
  // error it already holds.
  if (recvmsg(socket, &m, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return kSocketWouldBlock;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
    sock_extended_err report;
    std::memcpy(&report, CMSG_DATA(c), sizeof(report));
    // ICMP destination unreachable (3), port unreachable (3).
    if (report.ee_origin != SO_EE_ORIGIN_ICMP || report.ee_type != 3 || report.ee_code != 3)
      break;
    // For the error queue the name in the header is the destination of the original datagram, not
    // the sender of the ICMP message. A missing or non-IPv4 name gives address 0 and port 0.
    from.address = m.msg_namelen >= sizeof(to) && to.sin_family == AF_INET ? to.sin_addr.s_addr : 0;
    from.port = from.address ? ntohs(to.sin_port) : 0;
    from.local = 0;
    tLastError = 10061;  // WSAECONNREFUSED
    return kSocketReset;
  }
  // The recvmsg above has already removed the report, so a caller that goes on reading does not
  // meet it again.
  return kSocketSkipped;
}

}  // namespace

int OpenUdp() {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (s < 0) RecordErrno();
  return s < 0 ? kNoSocket : s;
}

bool SetNonBlocking(int socket) {
  // The present flags are read first so that adding O_NONBLOCK keeps the others.
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
    RecordErrno();
    return false;
  }
  return true;
}

bool DatagramWaiting(int socket, int timeoutMs) {
  pollfd ready{socket, POLLIN, 0};
  // poll also returns more than 0 for an error alone, so POLLIN is tested by itself. A poll that
  // fails or is interrupted counts as no datagram.
  return poll(&ready, 1, timeoutMs) > 0 && (ready.revents & POLLIN) != 0;
}

bool BindUdp(int socket, uint32_t address, uint16_t port) {
  const sockaddr_in a = MakeAddress(address, port);
  if (bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) {
    RecordErrno();
    return false;
  }
  return true;
}

bool LocalAddress(int socket, uint32_t& address, uint16_t& port) {
  sockaddr_in a;
  socklen_t length = sizeof(a);
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
      a.sin_family != AF_INET) {
    RecordErrno();
    return false;
  }
  address = a.sin_addr.s_addr;
  port = ntohs(a.sin_port);
  return true;
}

void CloseUdp(int socket) {
  if (socket >= 0) close(socket);
}

bool KeepLocalAddresses(int socket) {
  const int on = 1;
  // With this on, the kernel adds an IP_PKTINFO message to each datagram, which SenderOf reads
  // into Received::local.
  if (setsockopt(socket, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on)) != 0) {
    RecordErrno();
    return false;
  }
  return true;
}

bool AllowBroadcast(int socket) {
  const int on = 1;
  if (setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
    RecordErrno();
    return false;
  }
  return true;
}

int SetReceiveBuffer(int socket, int bytes) {
  // The privileged form passes the ceiling (it fails for everyone else,
  // who gets what the ceiling allows).
  if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof(bytes)) != 0)
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
  int granted = 0;
  socklen_t length = sizeof(granted);
  // The results of both requests are passed over, since only the size read back tells what was
  // granted. A request for 65536 bytes reads back as 131072 when the ceiling allows it, because
  // the kernel doubles it.
  if (getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) {
    RecordErrno();
    return -1;
  }
  return granted;
}

bool ReportPortErrors(int socket, bool on) {
  const int value = on ? 1 : 0;
  // This sends network errors to the queue that ReadErrorReport empties. A socket with it on
  // should be read with portErrors set, or the reports stay queued.
  if (setsockopt(socket, IPPROTO_IP, IP_RECVERR, &value, sizeof(value)) != 0) {
    RecordErrno();
    return false;
  }
  return true;
}

namespace {

// The sender and the local address (the packet-info message) of a datagram
// read with header m; false when it did not come over IPv4.
bool SenderOf(const sockaddr_in& sender, msghdr& m, Received& from) {
  // The callers zero the sender before the read, so a read that filled in no address fails this
  // test too.
  if (sender.sin_family != AF_INET) return false;
  from.address = sender.sin_addr.s_addr;
  from.port = ntohs(sender.sin_port);
  from.local = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof(info));
      // ipi_spec_dst is the local address to answer from. The destination in the packet's header,
      // ipi_addr, can be a broadcast address, which cannot be used as a source.
      from.local = info.ipi_spec_dst.s_addr;
    }
  return true;
}

// A failed read's result (errno set by the call): kSocketWouldBlock,
// kSocketReset (from cleared) or kSocketError.
int ReadFailure(Received& from) {
  const int error = errno;
  if (error == EAGAIN || error == EWOULDBLOCK) return kSocketWouldBlock;
  RecordErrno();
  if (!IsReset(error)) return kSocketError;
  // A plain read cannot tell which datagram was refused, so address and port go back to 0.
  from = Received();
  return kSocketReset;
}

}  // namespace

int ReceiveMany(int socket, char* buffer, int capacity, int count, int* sizes, Received* from) {
  constexpr int kMost = 64;
  if (count <= 0 || capacity <= 0) return 0;
  // 64 is the size of the stack arrays below. With 100 datagrams waiting and a count of 100, one
  // call gives 64 and the next can give the other 36.
  if (count > kMost) count = kMost;
  sockaddr_in senders[kMost];
  iovec io[kMost];
  mmsghdr messages[kMost];
  alignas(cmsghdr) char control[kMost][CMSG_SPACE(sizeof(in_pktinfo))];
  for (int i = 0; i < count; ++i) {
    std::memset(&senders[i], 0, sizeof(senders[i]));
    // Slot i begins i * capacity bytes into the buffer: with a capacity of 1400, datagram 2 begins
    // at 2800. The product is formed in size_t so that it cannot overflow an int.
    io[i] = iovec{buffer + size_t(i) * size_t(capacity), size_t(capacity)};
    messages[i].msg_hdr = MessageHeader(&senders[i], &io[i], control[i], sizeof(control[i]));
    messages[i].msg_len = 0;
  }
  // MSG_TRUNC: each datagram's real length (as Receive).
  const int n = recvmmsg(socket, messages, unsigned(count), MSG_TRUNC, nullptr);
  // recvmmsg fails only when not even the first datagram could be read; after that it returns the
  // count it has. So a failure concerns from[0] alone.
  if (n < 0) return ReadFailure(from[0]);
  for (int i = 0; i < n; ++i) {
    // With a capacity of 1400, a datagram of 1400 bytes fits, while one of 1500 reports its full
    // 1500 and is skipped. SenderOf then does not run, and from[i] keeps its earlier content.
    const bool fits = messages[i].msg_len <= unsigned(capacity);
    sizes[i] = fits && SenderOf(senders[i], messages[i].msg_hdr, from[i])
                   ? int(messages[i].msg_len)
                   : kSocketSkipped;
  }
  return n;
}

// Datagrams come first: the error queue is looked at only when the read itself fails, so with
// portErrors a busy socket delivers its data before its reports.
int Receive(int socket, char* buffer, int capacity, Received& from, bool portErrors) {
  sockaddr_in sender;
  std::memset(&sender, 0, sizeof(sender));
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  iovec io{buffer, size_t(capacity)};
  msghdr m = MessageHeader(&sender, &io, control, sizeof(control));
  // MSG_TRUNC: the datagram's real length, so one longer than the buffer is
  // seen as such and dropped instead of being parsed cut.
  const ssize_t n = recvmsg(socket, &m, MSG_TRUNC);
  if (n < 0) {
    // ReadErrorReport makes a system call that can overwrite errno, so the read's own error is
    // kept and put back before RecordErrno.
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK)
      return portErrors ? ReadErrorReport(socket, from) : kSocketWouldBlock;
    // An error report's code comes first; the report itself says which
    // datagram it concerns.
    if (portErrors) {
      const int report = ReadErrorReport(socket, from);
      if (report != kSocketWouldBlock) return report;
    }
    errno = error;
    RecordErrno();
    if (!IsReset(error)) return kSocketError;
    from = Received();
    return kSocketReset;
  }
  if (n > capacity || !SenderOf(sender, m, from)) return kSocketSkipped;
  return int(n);
}

namespace {

ssize_t SendOnce(int socket, const char* bytes, int length, const sockaddr_in& to,
                 uint32_t local) {
  // Without a chosen source a plain sendto is enough; otherwise an IP_PKTINFO message has to go
  // with the datagram.
  if (!local)
    return sendto(socket, bytes, size_t(length), MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  std::memset(control, 0, sizeof(control));
  iovec io{const_cast<char*>(bytes), size_t(length)};
  // sendmsg only reads through these pointers, which is why the const casts do no harm.
  msghdr m = MessageHeader(const_cast<sockaddr_in*>(&to), &io, control, sizeof(control));
  cmsghdr* c = CMSG_FIRSTHDR(&m);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  // cmsg_len is the length without the padding at the end, while the buffer is sized by
  // CMSG_SPACE, which includes it.
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info;
  std::memset(&info, 0, sizeof(info));
  // The interface index stays 0, so only the source address is fixed and the route is still the
  // kernel's choice.
  info.ipi_spec_dst.s_addr = local;
  std::memcpy(CMSG_DATA(c), &info, sizeof(info));
  return sendmsg(socket, &m, MSG_NOSIGNAL);
}

}  // namespace

int Send(int socket, const char* bytes, int length, uint32_t address, uint16_t port,
         uint32_t local) {
  const sockaddr_in to = MakeAddress(address, port);
  ssize_t n = SendOnce(socket, bytes, length, to, local);
  // The kernel hands a pending error report (an earlier datagram's refused
  // port) to the next send, which then has not gone: once more. The report
  // stays queued for Receive.
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
    n = SendOnce(socket, bytes, length, to, local);
  if (n < 0) {
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK) return kSocketWouldBlock;
    RecordErrno();
    // Reached only when the second attempt failed too, so this error is not just an old report
    // that was handed over once.
    return IsReset(error) ? kSocketReset : kSocketError;
  }
  return int(n);
}

bool ParseDottedQuad(const char* text, uint32_t& address) {
  in_addr a;
  if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
  address = a.s_addr;
  return true;
}

bool LookupIPv4(const char* name, uint32_t& address) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  // Without a socket type the resolver would list each address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  const int result = getaddrinfo(name, nullptr, &hints, &list);
  if (result != 0) {
    RecordLookupError(result);
    return false;
  }
  bool found = false;
  for (const addrinfo* entry = list; entry; entry = entry->ai_next)
    if (entry->ai_family == AF_INET && entry->ai_addr) {
      address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
      found = true;
      break;
    }
  freeaddrinfo(list);
  // The lookup itself succeeded here, so there is no resolver error to translate and the no-data
  // code is stored directly.
  if (!found) tLastError = 11004;
  return found;
}

int LastSocketError() { return tLastError; }

void RecordSocketErrno() { RecordErrno(); }

void SetLastSocketError(int code) { tLastError = code; }

// The result is a string literal, so callers may keep the pointer. Code 0 has no entry and gives
// the unknown text as well.
const char* SocketErrorName(int code) {
  for (const CodeName& entry : kCodeNames)
    if (entry.code == code) return entry.name;
  return "UNKNOWN ERROR";
}

}  // namespace net
