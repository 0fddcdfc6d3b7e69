#pragma once
// What the proxy tests share: a plain TCP peer on loopback that writes
// whatever bytes a test crafts (a hostile or slow peer), a listening socket
// whose accepted connections become server-side links, a recording world,
// and a pump that updates links with a shared test clock.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/UdpMessage.h"
#include "net/proxy/SpectatorLinks.h"
#include "net/proxy/SpectatorProxy.h"
#include "net/proxy/SpectatorSnapshot.h"
#include "platform/net/TcpSocket.h"

namespace proxytest {

inline uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// One frame's bytes as a peer would send them.
inline std::string Frame(uint8_t kind, const std::string& body, uint32_t length) {
  std::string out(1, char(kind));
  out.append(reinterpret_cast<const char*>(&length), 4);
  return out + body;
}
inline std::string Frame(uint8_t kind, const std::string& body) {
  return Frame(kind, body, uint32_t(body.size()));
}
inline std::string Request(const std::string& secret, uint8_t role) {
  return Frame(spectator::kControl, std::string(1, '\0') + secret + '\0' + char(role));
}

// A blocking TCP client on loopback that writes raw bytes.
class RawPeer {
 public:
  // from: the loopback address to connect from (network order; 0: any).
  explicit RawPeer(uint16_t port, int receiveBuffer = 0, uint32_t from = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = from;
      bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    }
    // Each write goes as it is written: the tests cut frames on purpose.
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    a.sin_port = htons(port);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  }
  ~RawPeer() { close(fd_); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
  bool Connected() const { return connected_; }
  void Write(const std::string& bytes) const {
    if (!bytes.empty()) (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Whatever waits, without waiting.
  std::string ReadAvailable() const {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0;) out.append(buffer, size_t(n));
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// A listening socket on loopback (any port) whose connections become
// server-side links.
class Listener {
 public:
  Listener() {
    fd_ = net::OpenTcp();
    net::SetNonBlocking(fd_);
    net::BindTcp(fd_, Loopback(), 0, true);
    net::ListenTcp(fd_, 16);
    uint32_t address = 0;
    net::LocalAddress(fd_, address, port_);
  }
  ~Listener() { net::CloseTcp(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  uint16_t Port() const { return port_; }
  // The next waiting connection as a link (null when none waits yet).
  std::unique_ptr<SpectatorTransport> Accept(uint8_t role, const std::string& secret) {
    for (int tries = 0; tries < 200; ++tries) {
      uint32_t address = 0;
      uint16_t port = 0;
      const int s = net::AcceptTcp(fd_, address, port);
      if (s >= 0) return std::make_unique<SpectatorTransport>(role, s, address, port, secret);
      usleep(1000);
    }
    return nullptr;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Updates the links `rounds` times, the clock stepping by stepMs, with a
// moment between rounds for loopback to carry the bytes.
inline void Pump(const std::vector<SpectatorTransport*>& links, uint64_t& clock, int rounds,
                 uint64_t stepMs = 1) {
  for (int i = 0; i < rounds; ++i) {
    for (SpectatorTransport* link : links) link->Update(clock);
    clock += stepMs;
    usleep(200);
  }
}

// A source as a hostile peer plays it: it listens on loopback, takes the
// relay's connection, accepts its handshake whatever it names, then writes
// whatever bytes a test queues, as fast as the relay reads them (never
// waiting: the test ticks the relay in the same thread).
class HostileSource {
 public:
  HostileSource() : listener_(net::OpenTcp()) {
    net::SetNonBlocking(listener_);
    net::BindTcp(listener_, Loopback(), 0, true);
    net::ListenTcp(listener_, 4);
    uint32_t address = 0;
    net::LocalAddress(listener_, address, port_);
  }
  ~HostileSource() {
    net::CloseTcp(link_);
    net::CloseTcp(listener_);
  }
  HostileSource(const HostileSource&) = delete;
  HostileSource& operator=(const HostileSource&) = delete;
  uint16_t Port() const { return port_; }
  bool Connected() const { return link_ >= 0; }
  size_t Pending() const { return pending_.size() - sent_; }
  void Queue(const std::string& bytes) { pending_ += bytes; }
  // Drops the relay (what was queued for it goes too); a next one may come.
  void CloseLink() {
    net::CloseTcp(link_);
    link_ = -1;
    pending_.clear();
    sent_ = 0;
  }
  // Takes a waiting relay (answering its handshake: accepted, role 1) and
  // writes what the socket takes now; what the relay sends is read and
  // dropped.
  void Pump() {
    if (link_ < 0) {
      uint32_t address = 0;
      uint16_t port = 0;
      link_ = net::AcceptTcp(listener_, address, port);
      if (link_ < 0) return;
      pending_.insert(0, Frame(spectator::kControl, std::string("\x01\x01\x01", 3)));
    }
    char sink[4096];
    while (recv(link_, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    while (sent_ < pending_.size()) {
      const ssize_t n = send(link_, pending_.data() + sent_, pending_.size() - sent_,
                             MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) break;
      sent_ += size_t(n);
    }
    if (sent_ > (1u << 20)) {
      pending_.erase(0, sent_);
      sent_ = 0;
    }
  }

 private:
  int listener_ = -1;
  int link_ = -1;
  uint16_t port_ = 0;
  std::string pending_;
  size_t sent_ = 0;
};

inline std::string Body(const UdpMessage& m) { return std::string(m.GetBuffer(), size_t(m.GetSize())); }

// Every message waiting on the link, as (kind, bytes).
inline std::vector<std::pair<uint8_t, std::string>> Drain(SpectatorStream& link) {
  std::vector<std::pair<uint8_t, std::string>> out;
  uint8_t kind;
  std::unique_ptr<UdpMessage> m;
  while (link.Receive(kind, m)) out.emplace_back(kind, Body(*m));
  return out;
}

// A world that captures `items` and records what a watching node does.
struct RecordingWorld : SpectatorCapture, SpectatorWatcher {
  std::function<std::vector<SnapshotItem>()> source;
  std::vector<std::string> calls;
  std::vector<uint32_t> present;
  void Capture(std::vector<SnapshotItem>& items) override {
    if (source) items = source();
  }
  bool Exists(const SnapshotItem& item) override {
    for (uint32_t key : present)
      if (key == item.key) return true;
    return false;
  }
  void Create(const SnapshotItem& item) override {
    present.push_back(item.key);
    calls.push_back("create " + std::to_string(item.key));
  }
  void Remove(const SnapshotItem& item) override {
    std::erase(present, item.key);
    calls.push_back("remove " + std::to_string(item.key));
  }
  void Move(const SnapshotItem& older, const SnapshotItem& newer, float fraction) override {
    calls.push_back("move " + std::to_string(older.key) + " " + older.record + ">" + newer.record +
                    " " + std::to_string(fraction));
  }
};

}  // namespace proxytest
