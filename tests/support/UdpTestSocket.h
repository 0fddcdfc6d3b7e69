#pragma once
// A plain UDP socket on 127.0.0.1 for tests that speak to a network device
// as a stranger would: it crafts connectionless commands byte by byte and
// reads the answers. Loopback delivers a datagram before sendto returns, so
// an answer is waiting as soon as the device's pass has run.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/device/IpAddress.h"

namespace udptest {

using Bytes = std::vector<uint8_t>;

inline uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// Whether a UDP port of 127.0.0.1 is taken (a server bound to it, or to
// every address); with `port` 0 a free port is chosen and returned.
inline uint16_t ProbeUdpPort(uint16_t port, bool& taken) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = Loopback();
  at.sin_port = htons(port);
  taken = bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0;
  socklen_t length = sizeof at;
  getsockname(s, reinterpret_cast<sockaddr*>(&at), &length);
  close(s);
  return ntohs(at.sin_port);
}

// A plain UDP socket on 127.0.0.1 for crafting datagrams.
class TestSocket {
 public:
  TestSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t n = sizeof(a);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~TestSocket() { close(fd_); }
  TestSocket(const TestSocket&) = delete;
  TestSocket& operator=(const TestSocket&) = delete;

  uint16_t Port() const { return port_; }
  IpAddress Address() const { return IpAddress(Loopback(), port_); }
  int Fd() const { return fd_; }

  void SendTo(uint16_t port, const Bytes& bytes) const { SendTo(IpAddress(Loopback(), port), bytes); }
  void SendTo(const IpAddress& to, const Bytes& bytes) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = to.ip;
    a.sin_port = htons(to.port);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  // The next waiting datagram; false when none waits.
  bool Receive(Bytes& out, uint16_t* fromPort = nullptr, IpAddress* from = nullptr) const {
    uint8_t buffer[65536];
    sockaddr_in a{};
    socklen_t n = sizeof(a);
    const ssize_t got =
        recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&a), &n);
    if (got < 0) return false;
    out.assign(buffer, buffer + got);
    if (fromPort) *fromPort = ntohs(a.sin_port);
    if (from) *from = IpAddress(a.sin_addr.s_addr, ntohs(a.sin_port));
    return true;
  }
  std::vector<Bytes> ReceiveAll() const {
    std::vector<Bytes> all;
    Bytes b;
    while (Receive(b)) all.push_back(b);
    return all;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Connectionless datagrams as the wire carries them.
struct Command {
  Bytes bytes{0xFF, 0xFF, 0xFF, 0xFF};
  explicit Command(uint8_t command) { bytes.push_back(command); }
  Command& Byte(uint8_t b) {
    bytes.push_back(b);
    return *this;
  }
  Command& Text(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    return *this;
  }
  Command& Raw(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Command& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  operator const Bytes&() const { return bytes; }
};

// The challenge text of a Challenge datagram (FF FF FF FF 03 text 00 flag).
inline std::string ChallengeOf(const Bytes& datagram) {
  if (datagram.size() < 6 || datagram[4] != 3) return "";
  return std::string(reinterpret_cast<const char*>(datagram.data() + 5));
}

// The code of an Error datagram, -1 for anything else.
inline int ErrorCodeOf(const Bytes& datagram) {
  if (datagram.size() < 6 || datagram[4] != 0) return -1;
  return datagram[5];
}

// A Connect as a client sends it, the password already enciphered.
inline Command ConnectCommand(const std::string& challenge, const std::string& version = "1.0nv4",
                              const std::string& netVersion = "7", uint8_t spectator = 0,
                              const std::string& password = "", uint8_t secure = 0,
                              uint32_t checksum = 0) {
  Command c(4);
  c.Text(version).Text(netVersion).Text(challenge).Byte(spectator).Text(password);
  c.Byte(secure).U32(checksum);
  return c;
}

}  // namespace udptest
