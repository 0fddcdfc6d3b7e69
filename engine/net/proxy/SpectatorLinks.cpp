/*
 * Carries typed messages over non-blocking TCP links and feed files in one shared frame layout,
 * and runs a UDP socket that resends an unanswered datagram. On a TCP link, outgoing frames wait
 * in a queue until Update flushes them, and incoming bytes are cut into frames that Receive hands
 * out once the handshake is done. Update must be called regularly, since connecting, the
 * handshake, its deadline, sending and reading all advance there. A failure closes the socket and
 * keeps its reason; a failed link is not revived.
 */
#include "net/proxy/SpectatorLinks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/system/diagnostics/EngineLog.h"
#include "net/UdpMessage.h"
#include "platform/net/TcpSocket.h"
#include "platform/net/UdpSocket.h"

namespace spectator {

namespace {

// Socket error codes the link texts single out.
constexpr int kNetReset = 10052;
constexpr int kAborted = 10053;
constexpr int kReset = 10054;
constexpr int kTimedOut = 10060;

// One read takes at most this much, so with 16 reads a single ReadAvailable call takes in no more
// than 256 KiB.
constexpr int kReadChunk = 16 * 1024;
// Reads per update: a fast peer cannot hold the tick on its link.
constexpr int kMostReadsPerUpdate = 16;

// Copied with memcpy because the length sits at offset 1 of a frame and is not aligned. The bytes
// go in the machine's own order, which matches the little-endian length of the frame on
// little-endian machines only.
void PutU32(char* at, uint32_t v) { std::memcpy(at, &v, 4); }
uint32_t GetU32(const char* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

}  // namespace

// A longer text is cut to 511 characters and still ends in a zero, because vsnprintf never writes
// past the size it is given.
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

// The buffer holds at least one byte even for n = 0, which an empty feed record can ask for. The
// bytes are copied, so the caller's buffer may be reused at once.
std::unique_ptr<UdpMessage> MakeMessage(const char* bytes, uint32_t n) {
  auto m = std::make_unique<UdpMessage>(int(n > 0 ? n : 1));
  if (n) std::memcpy(m->GetBuffer(), bytes, n);
  m->Received(int(n));
  return m;
}

// The overrun is tested first: after one, the bytes up to the position are not the whole message,
// so out is left as it was.
bool WrittenBytes(const UdpMessage& m, std::string& out) {
  if (m.Overrun()) return false;
  out.assign(m.GetBuffer(), size_t(m.GetPos()));
  return true;
}

// A dotted quad is tried before a name lookup, so a numeric address needs no resolver.
bool ResolveInterface(const std::string& text, uint32_t& address) {
  if (text.empty()) return net::ParseDottedQuad("127.0.0.1", address);
  return net::ParseDottedQuad(text.c_str(), address) || net::LookupIPv4(text.c_str(), address);
}

bool IsLocalNetworkAddress(uint32_t address) {
  // The address is in network byte order, so b[0] is the first octet on any machine. Masking with
  // 0xF0 keeps second octets 16 to 31: for 172.20.x.x, 20 & 0xF0 is 16 and it matches, while
  // 172.32.x.x gives 32 and does not.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
  return b[0] == 127 || b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) ||
         (b[0] == 192 && b[1] == 168) || (b[0] == 169 && b[1] == 254);
}

std::string AddressText(uint32_t address, uint16_t port) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
  return Format("%d.%d.%d.%d:%d", b[0], b[1], b[2], b[3], port);
}

}  // namespace spectator

using spectator::Format;

// ---- SpectatorStream ----

void SpectatorStream::SendBytes(uint8_t kind, const std::string& bytes) {
  SendRaw(kind, bytes.data(), uint32_t(bytes.size()));
}

void SpectatorStream::Fail(const std::string& reason) {
  // The reason is kept with its newline, and the log line goes without it. An empty reason clears
  // lastError and logs nothing.
  lastError = reason;
  if (!reason.empty() && !quiet) GEngineLog.Write(reason.back() == '\n' ? reason.substr(0, reason.size() - 1) : reason);
}

// ---- SpectatorFeedFile ----

SpectatorFeedFile::SpectatorFeedFile(const std::string& name, bool reading) : reading(reading) {
  // The mode is fixed here for the object's life: Receive refuses a file opened for writing, and
  // SendRaw one opened for reading.
  file = reading ? GFileMan.CreateFileReader(name.c_str(), "rb")
                 : GFileMan.CreateFileWriter(name.c_str(), "wb");
  if (!file) {
    // A file that did not open counts as ended too, so an owner that polls Ended() stops at once.
    ended = true;
    Fail(Format("RUVE Feed Error: cannot open '%s' for %s\n", PrintableText(name).c_str(),
                reading ? "reading" : "writing"));
  }
}

SpectatorFeedFile::~SpectatorFeedFile() {
  if (file) GFileMan.Close(file);
}

bool SpectatorFeedFile::Receive(uint8_t& kind, std::unique_ptr<UdpMessage>& message) {
  if (!file || !reading || ended) return false;
  char header[spectator::kFrameHeaderBytes];
  const int got = file->Read(header, sizeof(header));
  // Nothing read at a record boundary is the normal end and leaves no error. One to four bytes
  // mean that the file stops inside a header, which is reported.
  if (got != int(sizeof(header))) {
    ended = true;
    if (got != 0) Fail("RUVE Feed Error: the last record is cut short\n");
    return false;
  }
  const uint32_t length = spectator::GetU32(header + 1);
  // Checked before the body is allocated, so a damaged length cannot ask for gigabytes. Reading
  // stops here because the start of the next record is only known through this length.
  if (length > spectator::kMostFeedRecordBytes) {
    ended = true;
    Fail(Format("RUVE Feed Error: record of %u bytes refused\n", length));
    return false;
  }
  std::string body(length, '\0');
  if (length && file->Read(body.data(), int(length)) != int(length)) {
    ended = true;
    Fail("RUVE Feed Error: the last record is cut short\n");
    return false;
  }
  // The kind is passed on unchecked and a record of length 0 is accepted, unlike on a TCP link, so
  // the caller decides what to do with either.
  kind = uint8_t(header[0]);
  message = spectator::MakeMessage(body.data(), length);
  return true;
}

void SpectatorFeedFile::Send(uint8_t kind, const UdpMessage& message) {
  SendRaw(kind, message.GetBuffer(), uint32_t(message.GetSize()));
}

void SpectatorFeedFile::SendRaw(uint8_t kind, const char* bytes, uint32_t n) {
  // An oversized record is dropped whole before its header is written; Receive would end the
  // reading at it and lose what follows.
  if (!file || reading || n > spectator::kMostFeedRecordBytes) return;
  char header[spectator::kFrameHeaderBytes];
  header[0] = char(kind);
  spectator::PutU32(header + 1, n);
  // A failed write may leave half a record, and anything appended after it would be read as part
  // of that record. The file is closed instead, IsOpen() turns false and later sends do nothing.
  if (!file->Write(header, sizeof(header)) || (n && !file->Write(bytes, int(n)))) {
    Fail("RUVE Feed Error: writing the feed failed\n");
    GFileMan.Close(file);
    file = nullptr;
  }
}

// ---- SpectatorTransport ----

SpectatorTransport::SpectatorTransport(uint8_t role, const std::string& interfaceText,
                                       const std::string& secret)
    : socket(net::kNoSocket), role(role), serverSide(false), secret(secret) {
  // The state stays kFailed, its initial value, until every step below has worked, so a return on
  // the way out leaves a failed link with its reason. Failures here are logged, since SetQuiet can
  // only be called on a finished object.
  uint32_t address = 0;
  if (!spectator::ResolveInterface(interfaceText, address)) {
    Fail("RUVE Transport Init Error: tried to resolve given interface and failed!\n");
    return;
  }
  socket = net::OpenTcp();
  if (socket == net::kNoSocket) {
    Fail(Format("RUVE Transport Init Error: Couldn't open connection socket: %s\n",
                net::SocketErrorName(net::LastSocketError())));
    return;
  }
  if (!net::SetNonBlocking(socket)) {
    FailLink(Format("RUVE Transport Init Error: Couldn't make socket non-blocking: %s\n",
                    net::SocketErrorName(net::LastSocketError())));
    return;
  }
  // Port 0 lets the system choose one; LocalAddress below then learns which it was.
  if (!net::BindTcp(socket, address, 0, false)) {
    FailLink(Format("RUVE Transport Init Error: Failed to bind socket: %s\n",
                    net::SocketErrorName(net::LastSocketError())));
    return;
  }
  if (!net::LocalAddress(socket, boundAddress, boundPort)) {
    FailLink(Format("RUVE Transport Init Error: getsockname on bound socket failed!! Returned: %s\n",
                    net::SocketErrorName(net::LastSocketError())));
    return;
  }
  state = kCreated;
}

// Starts at kConnected since the TCP connection already exists; the handshake is still to come.
// The link owns the socket from here and closes it in its destructor.
SpectatorTransport::SpectatorTransport(uint8_t role, int acceptedSocket, uint32_t address,
                                       uint16_t port, const std::string& secret)
    : socket(acceptedSocket),
      state(kConnected),
      role(role),
      serverSide(true),
      secret(secret),
      peerAddress(address),
      peerPort(port) {}

SpectatorTransport::~SpectatorTransport() { net::CloseTcp(socket); }

// The state is set before anything else and the queue is emptied, so no loop sends on the closed
// socket. Callers that hold a reference into sendQueue must return straight after this call.
void SpectatorTransport::FailLink(const std::string& reason) {
  state = kFailed;
  net::CloseTcp(socket);
  socket = net::kNoSocket;
  sendQueue.clear();
  queuedBytes = 0;
  Fail(reason);
}

// The format serves only the codes not singled out below and must take exactly one int, the error
// code.
void SpectatorTransport::FailWithError(const char* format) {
  const int error = net::LastSocketError();
  switch (error) {
    case spectator::kNetReset:
      FailLink(Format("RUVE Transport Error: connection closed due to net reset!!: %s\n",
                      net::SocketErrorName(error)));
      break;
    case spectator::kAborted:
      FailLink(Format("RUVE Transport Error: connection failure!!: %s\n", net::SocketErrorName(error)));
      break;
    case spectator::kReset:
      FailLink(Format("RUVE Transport Error: connection reset from other side!!: %s\n",
                      net::SocketErrorName(error)));
      break;
    case spectator::kTimedOut:
      FailLink(Format("RUVE Transport Error: connection timeout!!: %s\n", net::SocketErrorName(error)));
      break;
    default:
      FailLink(Format(format, error));
      break;
  }
}

bool SpectatorTransport::Connect(uint32_t address, uint16_t port) {
  // A socket gets one connect attempt, so a second call on the same link is refused and changes
  // nothing.
  if (state != kCreated) return false;
  peerAddress = address;
  peerPort = port;
  if (net::ConnectTcp(socket, address, port) != 0) {
    FailLink(Format("RUVE Transport Error: Unhandled error in ::connect(): %d\n", net::LastSocketError()));
    return false;
  }
  state = kConnecting;
  return true;
}

void SpectatorTransport::Update(uint64_t now) {
  // The deadline runs from the first Update, not from the constructor or Connect, and covers
  // connecting and the handshake together. At 10,000 ms after it the link may still go on; at
  // 10,001 it fails.
  if (!started) {
    started = true;
    startTime = now;
  }
  if (state == kConnecting) {
    const int progress = net::ConnectProgress(socket);
    if (progress < 0) {
      // A refused connect leaves the link where a new one may be tried:
      // the socket is spent, so a fresh one would be needed; the owner
      // drops this link and makes another.
      FailLink(Format("RUVE Transport Error: connection failure!! %s\n",
                      net::SocketErrorName(net::LastSocketError())));
      return;
    }
    if (progress == 0) {
      if (now - startTime > spectator::kHandshakeMs)
        FailLink("RUVE Transport Error: connection timeout!!\n");
      return;
    }
    state = kConnected;
  }
  if (state == kConnected || state == kRequestSent) {
    if (now - startTime > spectator::kHandshakeMs) {
      FailLink("RUVE Transport Error: handshake not completed in time\n");
      return;
    }
    // The client speaks first, once, as the move to kRequestSent shows. For the secret "abc" the
    // request is 6 bytes: a 0, the three letters, their zero and the role.
    if (state == kConnected && !serverSide) {
      std::string request(1, '\0');
      request += secret;
      request += '\0';
      request += char(role);
      SendRaw(spectator::kControl, request.data(), uint32_t(request.size()));
      state = kRequestSent;
    }
    // Sending comes before reading, so the request leaves in the tick that queues it. Either call
    // can fail the link, hence the state tests between the steps.
    Flush();
    if (state != kFailed) ReadAvailable();
    if (state != kFailed) {
      if (serverSide) ServerHandshake();
      else ClientHandshake();
    }
    if (state == kEstablished) ReadAvailable();
  } else if (state == kEstablished) {
    Flush();
    if (state == kEstablished) ReadAvailable();
  }
  // A close noticed by a read is applied only after the handshake step. A client that gets a
  // refusal and the close in one tick therefore reports the failed authentication, not just a
  // closed connection.
  if (state != kFailed && !closing.empty()) FailLink(closing);
}

void SpectatorTransport::ServerHandshake() {
  if (incoming.empty()) return;
  Incoming first = std::move(incoming.front());
  incoming.pop_front();
  const UdpMessage& m = *first.message;
  const char* bytes = m.GetBuffer();
  const int n = m.GetSize();
  // 0, the secret and its zero, the role: nothing more, nothing less.
  const void* end = n >= 3 ? std::memchr(bytes + 1, 0, size_t(n - 1)) : nullptr;
  // The first zero after the leading byte must be the last byte but one. With the secret "abc", n
  // is 6 and the zero lies at bytes + 4, so end + 2 equals bytes + 6. A zero inside the secret or
  // bytes after the role break that equality.
  const bool wellFormed = first.kind == spectator::kControl && n >= 3 && bytes[0] == 0 && end &&
                          static_cast<const char*>(end) + 2 == bytes + n;
  bool accepted = false;
  if (wellFormed) {
    const size_t length = size_t(static_cast<const char*>(end) - (bytes + 1));
    // Every byte compared whatever the first mismatch, so the time taken
    // says nothing of how much of a guess was right.
    unsigned differ = length != secret.size();
    for (size_t i = 0; i < length; ++i)
      differ |= unsigned(uint8_t(bytes[1 + i]) ^ uint8_t(i < secret.size() ? secret[i] : 0));
    accepted = differ == 0;
  }
  // The answer goes out on refusal too and is flushed at once, because FailLink empties the queue
  // and closes the socket.
  const char answer[3] = {1, char(accepted ? 1 : 0), char(role)};
  SendRaw(spectator::kControl, answer, 3);
  Flush();
  if (!accepted) {
    FailLink(Format("RUVE Transport Error: authentication failure!!: %s\n",
                    spectator::AddressText(peerAddress, peerPort).c_str()));
    return;
  }
  peerRole = uint8_t(bytes[n - 1]);
  state = kEstablished;
}

void SpectatorTransport::ClientHandshake() {
  if (state != kRequestSent || incoming.empty()) return;
  Incoming first = std::move(incoming.front());
  incoming.pop_front();
  const UdpMessage& m = *first.message;
  const char* bytes = m.GetBuffer();
  // Exactly three bytes are taken: answer, accepted, the server's role. Anything else, a refusal
  // included, ends the link.
  if (first.kind != spectator::kControl || m.GetSize() != 3 || bytes[0] != 1 || bytes[1] != 1) {
    FailLink(Format("RUVE Transport Error: authentication failure on client!!: %s\n",
                    spectator::AddressText(peerAddress, peerPort).c_str()));
    return;
  }
  peerRole = uint8_t(bytes[2]);
  state = kEstablished;
}

void SpectatorTransport::Send(uint8_t kind, const UdpMessage& message) {
  SendRaw(kind, message.GetBuffer(), uint32_t(message.GetSize()));
}

void SpectatorTransport::SendRaw(uint8_t kind, const char* bytes, uint32_t n) {
  // Nothing is sent before the handshake but the handshake, and an empty
  // message or one the peer would refuse is dropped.
  if (state == kFailed || n == 0 || n > spectator::kMostMessageBytes) return;
  if (state != kEstablished && kind != spectator::kControl) return;
  // The bound counts header bytes as well. Three messages of 1,000,000 bytes wait as 3,000,015; a
  // fourth would make 4,000,020, over the 4,000,000 allowed, and fails the link.
  if (queuedBytes + n + spectator::kFrameHeaderBytes > spectator::kMostQueuedBytes) {
    FailLink(Format("RUVE Transport Error: peer %s reads too slowly; %zu bytes waited\n",
                    spectator::AddressText(peerAddress, peerPort).c_str(), queuedBytes));
    return;
  }
  std::string frame(spectator::kFrameHeaderBytes, '\0');
  frame[0] = char(kind);
  spectator::PutU32(frame.data() + 1, n);
  frame.append(bytes, n);
  // The frame is only queued here; the next Flush puts it on the wire. queuedBytes has to grow by
  // the full frame, as Flush takes off every byte it sends.
  queuedBytes += frame.size();
  sendQueue.push_back(std::move(frame));
}

void SpectatorTransport::Flush() {
  while (!sendQueue.empty() && state != kFailed) {
    const std::string& frame = sendQueue.front();
    // A send may take only part of a frame. sentOfFirst remembers how far the first one got, so
    // the next call resumes there rather than repeating bytes and shifting the peer's framing.
    const int sent = net::SendTcp(socket, frame.data() + sentOfFirst, int(frame.size() - sentOfFirst));
    if (sent == net::kSocketWouldBlock) return;
    if (sent < 0) {
      FailWithError("RUVE Transport Error: Unhandled error in ::send(): %d\n");
      return;
    }
    sentOfFirst += size_t(sent);
    queuedBytes -= size_t(sent);
    if (sentOfFirst == frame.size()) {
      sendQueue.pop_front();
      sentOfFirst = 0;
    }
  }
}

void SpectatorTransport::ReadAvailable() {
  char chunk[spectator::kReadChunk];
  for (int i = 0; i < spectator::kMostReadsPerUpdate && state != kFailed && closing.empty(); ++i) {
    const int got = net::ReceiveTcp(socket, chunk, sizeof(chunk));
    if (got == net::kSocketWouldBlock) return;
    // The end of the connection fails the link once what came before it
    // has been taken (a refusal arrives with the close that follows it).
    if (got < 0) {
      const int error = net::LastSocketError();
      if (error == spectator::kAborted || error == spectator::kReset)
        closing = Format("RUVE Transport Error: connection reset from other side!!: %s\n",
                         net::SocketErrorName(error));
      else
        closing = Format("RUVE Transport Error: Unhandled error in ::recv(): %d\n", error);
      return;
    }
    if (got == 0) {
      closing = Format("RUVE Transport Error: connection closed by %s\n",
                       spectator::AddressText(peerAddress, peerPort).c_str());
      return;
    }
    // The chunk is split before the next read, so received keeps at most a partial header of four
    // bytes between reads.
    received.append(chunk, size_t(got));
    if (!TakeFrames()) return;
  }
}

bool SpectatorTransport::TakeFrames() {
  // Parsing resumes wherever the last chunk ended, as the fields of the open frame outlive the
  // call. A frame with a 20,000-byte body whose header begins a 16,384-byte chunk takes 16,379
  // bytes from it and waits for the other 3,621.
  size_t at = 0;
  for (;;) {
    if (!inFrame) {
      if (received.size() - at < size_t(spectator::kFrameHeaderBytes)) break;
      frameKind = uint8_t(received[at]);
      frameLength = spectator::GetU32(received.data() + at + 1);
      at += spectator::kFrameHeaderBytes;
      if (frameKind > spectator::kLastKind) {
        FailLink(Format("RUVE Transport Error: message of unknown kind %d from %s\n", frameKind,
                        spectator::AddressText(peerAddress, peerPort).c_str()));
        return false;
      }
      // The length is refused before any of the body is gathered, which keeps a frame's memory
      // within kMostMessageBytes.
      if (frameLength == 0 || frameLength > spectator::kMostMessageBytes) {
        FailLink(Format("RUVE Transport Error: message of %u bytes refused from %s\n", frameLength,
                        spectator::AddressText(peerAddress, peerPort).c_str()));
        return false;
      }
      inFrame = true;
      frameBody.clear();
    }
    const size_t want = frameLength - frameBody.size();
    const size_t take = std::min(want, received.size() - at);
    frameBody.append(received, at, take);
    at += take;
    if (frameBody.size() < frameLength) break;
    incoming.push_back({frameKind, spectator::MakeMessage(frameBody.data(), frameLength)});
    inFrame = false;
    frameBody.clear();
    frameBody.shrink_to_fit();
  }
  // The used bytes are erased once, after the loop, rather than per frame, which would move the
  // rest of the buffer each time.
  received.erase(0, at);
  return true;
}

bool SpectatorTransport::Receive(uint8_t& kind, std::unique_ptr<UdpMessage>& message) {
  // Messages that arrived right behind the handshake wait in incoming until the link is
  // established.
  if (state != kEstablished || incoming.empty()) return false;
  kind = incoming.front().kind;
  message = std::move(incoming.front().message);
  incoming.pop_front();
  return true;
}

// ---- ProxyRegistrySocket ----

ProxyRegistrySocket::ProxyRegistrySocket(const std::string& interfaceText, uint16_t port) {
  uint32_t address = 0;
  if (!spectator::ResolveInterface(interfaceText, address)) {
    Fail("Proxy Socket Init Error: tried to resolve given interface and failed!\n");
    return;
  }
  socket = net::OpenUdp();
  if (socket == net::kNoSocket) {
    Fail(Format("Proxy Socket Init Error: Couldn't open the socket: %s\n",
                net::SocketErrorName(net::LastSocketError())));
    return;
  }
  if (!net::SetNonBlocking(socket)) {
    Fail(Format("Proxy Socket Init Error: Couldn't make socket non-blocking: %s\n",
                net::SocketErrorName(net::LastSocketError())));
    return;
  }
  if (!net::BindUdp(socket, address, port)) {
    Fail(Format("Proxy Socket Init Error: Failed to bind socket on port %d: %s\n", port,
                net::SocketErrorName(net::LastSocketError())));
    return;
  }
  if (!net::LocalAddress(socket, boundAddress, boundPort)) {
    Fail(Format("Proxy Socket Init Error: getsockname on bound socket failed!! Returned: %s\n",
                net::SocketErrorName(net::LastSocketError())));
    return;
  }
  // Refused ports are not reported: a candidate that went away is one that
  // does not answer.
  net::ReportPortErrors(socket, false);
}

ProxyRegistrySocket::~ProxyRegistrySocket() { net::CloseUdp(socket); }

// The reason must not be empty, since its last character is looked at.
void ProxyRegistrySocket::Fail(const std::string& reason) {
  failed = true;
  net::CloseUdp(socket);
  socket = net::kNoSocket;
  lastError = reason;
  GEngineLog.Write(reason.back() == '\n' ? reason.substr(0, reason.size() - 1) : reason);
}

bool ProxyRegistrySocket::Write(const UdpMessage& message, uint32_t address, uint16_t port,
                                uint64_t now, bool expectAnswer) {
  if (failed) return false;
  // Each write ends the wait for an earlier answer. The copy kept below is what Read sends again,
  // so the caller's message need not live on.
  last.clear();
  if (expectAnswer) {
    last.assign(message.GetBuffer(), size_t(message.GetSize()));
    lastAddress = address;
    lastPort = port;
    lastSent = now;
    resends = 0;
  }
  const int sent = net::Send(socket, message.GetBuffer(), message.GetSize(), address, port);
  // A full send buffer or a reported closed port costs only this datagram, as UDP may lose any; an
  // awaited answer is then covered by the resends.
  if (sent < 0 && sent != net::kSocketWouldBlock && sent != net::kSocketReset) {
    Fail(Format("Proxy Socket Error: Write: error in sendto(): %s\n",
                net::SocketErrorName(net::LastSocketError())));
    return false;
  }
  return true;
}

bool ProxyRegistrySocket::Read(std::unique_ptr<UdpMessage>& message, uint32_t& address,
                               uint16_t& port, uint64_t now) {
  message.reset();
  if (failed) return false;
  // Made on the first read and kept for later ones; MakeMessage copies the datagram out of it.
  if (!buffer) buffer = std::make_unique<char[]>(kMostDatagram);
  for (;;) {
    net::Received from;
    const int got = net::Receive(socket, buffer.get(), kMostDatagram, from);
    if (got == net::kSocketSkipped || got == net::kSocketReset) continue;
    if (got >= 0) {
      resends = 0;
      if (from.address == lastAddress && from.port == lastPort) last.clear();
      message = spectator::MakeMessage(buffer.get(), uint32_t(got));
      address = from.address;
      port = from.port;
      return true;
    }
    if (got != net::kSocketWouldBlock) {
      Fail(Format("Net Error: Read: error in recvfrom(): %s\n",
                  net::SocketErrorName(net::LastSocketError())));
      return false;
    }
    break;
  }
  // With no answer to a message sent at 0, it goes again at 10,000, 20,000 and 30,000 ms, and the
  // socket fails at 40,000, given a Read at each of those times.
  if (last.empty() || now - lastSent < kAnswerTimeoutMs) return true;
  if (resends >= kMostResends) {
    Fail("Proxy Socket Error: answer timeout!!\n");
    return false;
  }
  ++resends;
  lastSent = now;
  net::Send(socket, last.data(), int(last.size()), lastAddress, lastPort);
  return true;
}
