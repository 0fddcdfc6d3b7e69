#pragma once
// The spectator proxy's links: typed message streams over a TCP connection
// (SpectatorTransport) or a feed file (SpectatorFeedFile), and the UDP
// socket of the exchange with the proxy registry (ProxyRegistrySocket).
// All are polled from the proxy's tick on the engine thread; nothing here
// waits or starts a thread.
//
// Message kinds: 0 snapshot, 1 text, 2 control, 3 stream start (one byte 0).
//
// Stream frame, on the wire and in a feed file alike: uint8 kind, uint32
// length (little-endian), length bytes.
//
// Handshake (kind 2), the first message each way on a TCP link:
//   request (client -> server): 0, the access secret zero-terminated, role
//   answer  (server -> client): 1, accepted (1 or 0), role
// A server whose secret the request does not name answers 0 and closes.
//
// Untrusted input. A peer is anyone who can reach the port: a frame whose
// length is 0 or over kMostMessageBytes, a kind above 3, a first message
// that is no well-formed request, a link not through its handshake within
// kHandshakeMs, or a peer that lets more than kMostQueuedBytes pile up
// unread fails that link alone. A feed record over kMostFeedRecordBytes ends
// the reading. Every failure puts its reason into the link's LastError()
// and the engine log, and closes the socket; the owner then drops the link
// and goes on serving the others.
//
// Times are the owner's clock in milliseconds, passed in, so timeouts and
// resends follow the proxy's ticks (and tests need not sleep).

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class GFile;
class UdpMessage;

namespace spectator {

enum MessageKind : uint8_t { kSnapshot = 0, kText = 1, kControl = 2, kStreamStart = 3 };
constexpr uint8_t kLastKind = kStreamStart;

constexpr int kFrameHeaderBytes = 5;
constexpr uint32_t kMostMessageBytes = 1'000'000;
constexpr uint32_t kMostFeedRecordBytes = 10'000'000;
constexpr size_t kMostQueuedBytes = 4 * size_t(kMostMessageBytes);
constexpr uint64_t kHandshakeMs = 10'000;

// A message of exactly n bytes, ready to read (position 0).
std::unique_ptr<UdpMessage> MakeMessage(const char* bytes, uint32_t n);
// The bytes a writer put into m (0 to its position); false when a write
// overran, and then m is not to be sent.
bool WrittenBytes(const UdpMessage& m, std::string& out);

// Resolves an interface text (dotted quad or host name) to an IPv4 address
// in network byte order; the empty text is loopback.
bool ResolveInterface(const std::string& text, uint32_t& address);
// Loopback, private (10/8, 172.16/12, 192.168/16) or link-local.
bool IsLocalNetworkAddress(uint32_t address);
// "a.b.c.d:port".
std::string AddressText(uint32_t address, uint16_t port);
// printf into a string (texts of at most 511 bytes).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace spectator

class SpectatorStream {
 public:
  virtual ~SpectatorStream() = default;
  // The stream can carry messages now.
  virtual bool IsReady() = 0;
  // The oldest waiting message (position 0) and its kind; false when none.
  virtual bool Receive(uint8_t& kind, std::unique_ptr<UdpMessage>& message) = 0;
  // Sends the message's valid bytes (0 to GetSize()) as a message of the
  // kind; the caller keeps the message.
  virtual void Send(uint8_t kind, const UdpMessage& message) = 0;
  void SendBytes(uint8_t kind, const std::string& bytes);

  const std::string& LastError() const { return lastError; }
  // Failures are recorded without a line in the log: the owner says them
  // (within its limits on what one peer may log).
  void SetQuiet(bool on) { quiet = on; }

 protected:
  virtual void SendRaw(uint8_t kind, const char* bytes, uint32_t n) = 0;
  // Records the reason and, unless quiet, prints it to the engine log.
  void Fail(const std::string& reason);
  std::string lastError;
  bool quiet = false;
};

class SpectatorFeedFile : public SpectatorStream {
 public:
  SpectatorFeedFile(const std::string& name, bool reading);
  ~SpectatorFeedFile() override;
  SpectatorFeedFile(const SpectatorFeedFile&) = delete;
  SpectatorFeedFile& operator=(const SpectatorFeedFile&) = delete;

  bool IsOpen() const { return file != nullptr; }
  // Reading reached the end of the file or a damaged record.
  bool Ended() const { return ended; }

  bool IsReady() override { return true; }
  bool Receive(uint8_t& kind, std::unique_ptr<UdpMessage>& message) override;
  void Send(uint8_t kind, const UdpMessage& message) override;

 protected:
  void SendRaw(uint8_t kind, const char* bytes, uint32_t n) override;

 private:
  GFile* file = nullptr;
  bool reading;
  bool ended = false;
};

class SpectatorTransport : public SpectatorStream {
 public:
  enum State : int {
    kFailed = 0,
    kCreated = 1,
    kConnecting = 2,
    kConnected = 3,
    kRequestSent = 4,
    kEstablished = 5,
  };

  // A client link: a socket bound to the interface's address on any port.
  SpectatorTransport(uint8_t role, const std::string& interfaceText, const std::string& secret);
  // A server link over an accepted (non-blocking) socket.
  SpectatorTransport(uint8_t role, int acceptedSocket, uint32_t address, uint16_t port,
                     const std::string& secret);
  ~SpectatorTransport() override;
  SpectatorTransport(const SpectatorTransport&) = delete;
  SpectatorTransport& operator=(const SpectatorTransport&) = delete;

  // From kCreated only; false when the connect failed at once.
  bool Connect(uint32_t address, uint16_t port);
  // Advances the state machine once: connection, handshake, then sending
  // what is queued and reading what arrived.
  void Update(uint64_t now);

  State GetState() const { return state; }
  bool IsEstablished() const { return state == kEstablished; }
  uint8_t PeerRole() const { return peerRole; }
  bool IsServerSide() const { return serverSide; }
  uint32_t PeerAddress() const { return peerAddress; }
  uint16_t PeerPort() const { return peerPort; }
  uint32_t BoundAddress() const { return boundAddress; }
  uint16_t BoundPort() const { return boundPort; }
  size_t QueuedBytes() const { return queuedBytes; }

  // Set when the link is made; the proxy clears it after the first snapshot
  // it sends on the link (which goes in full).
  bool needsFullSnapshot = true;

  bool IsReady() override { return state == kEstablished; }
  bool Receive(uint8_t& kind, std::unique_ptr<UdpMessage>& message) override;
  void Send(uint8_t kind, const UdpMessage& message) override;

 protected:
  void SendRaw(uint8_t kind, const char* bytes, uint32_t n) override;

 private:
  struct Incoming {
    uint8_t kind;
    std::unique_ptr<UdpMessage> message;
  };

  void FailLink(const std::string& reason);
  void FailWithError(const char* format);
  void Flush();
  void ReadAvailable();
  // Splits the receive buffer into frames; false when the link failed.
  bool TakeFrames();
  void ServerHandshake();
  void ClientHandshake();
  bool NextMessage(uint8_t& kind, std::unique_ptr<UdpMessage>& message);

  int socket;
  State state = kFailed;
  uint8_t role;
  uint8_t peerRole = 0;
  bool serverSide;
  std::string secret;
  uint32_t peerAddress = 0;
  uint16_t peerPort = 0;
  uint32_t boundAddress = 0;
  uint16_t boundPort = 0;
  uint64_t startTime = 0;
  bool started = false;

  std::deque<std::string> sendQueue;  // whole frames
  size_t sentOfFirst = 0;
  size_t queuedBytes = 0;

  std::string received;  // bytes read and not yet split into frames
  // The frame being assembled: its kind, length and the bytes so far.
  bool inFrame = false;
  uint8_t frameKind = 0;
  uint32_t frameLength = 0;
  std::string frameBody;
  std::deque<Incoming> incoming;
  // Why the connection ended, once a read found it ended.
  std::string closing;
};

class ProxyRegistrySocket {
 public:
  static constexpr uint64_t kAnswerTimeoutMs = 10'000;
  static constexpr int kMostResends = 3;
  // The most a UDP datagram carries over IPv4: a registry's list of up to
  // 10,917 sources is read whole.
  static constexpr int kMostDatagram = 65507;

  // Binds a UDP socket to the interface's address and the port (0: any).
  ProxyRegistrySocket(const std::string& interfaceText, uint16_t port);
  ~ProxyRegistrySocket();
  ProxyRegistrySocket(const ProxyRegistrySocket&) = delete;
  ProxyRegistrySocket& operator=(const ProxyRegistrySocket&) = delete;

  // Sends the message's valid bytes. With expectAnswer it becomes the
  // message a silence is answered with resends (else any such wait ends).
  // False when the socket failed.
  bool Write(const UdpMessage& message, uint32_t address, uint16_t port, uint64_t now,
             bool expectAnswer);
  // One datagram into message (true, message set), or none (true, message
  // null); false only once the socket has failed. With nothing waiting, the
  // last message is sent again each kAnswerTimeoutMs of silence, at most
  // kMostResends times, and then the socket fails. A datagram from the last
  // message's destination answers it: no more resends.
  bool Read(std::unique_ptr<UdpMessage>& message, uint32_t& address, uint16_t& port,
            uint64_t now);

  bool Failed() const { return failed; }
  const std::string& LastError() const { return lastError; }
  uint32_t BoundAddress() const { return boundAddress; }
  uint16_t BoundPort() const { return boundPort; }
  int Resends() const { return resends; }

 private:
  void Fail(const std::string& reason);

  int socket = -1;
  bool failed = false;
  std::string lastError;
  uint32_t boundAddress = 0;
  uint16_t boundPort = 0;
  std::string last;  // the last message sent; empty when none awaits an answer
  uint32_t lastAddress = 0;
  uint16_t lastPort = 0;
  uint64_t lastSent = 0;
  int resends = 0;
  std::unique_ptr<char[]> buffer;  // kMostDatagram bytes
};
