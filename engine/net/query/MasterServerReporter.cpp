/*
 * Answers server queries on one UDP socket and, when reporting, announces the server to up to two
 * masters at growing intervals. Init opens and binds the socket, resolves the masters and fills
 * the verification table; Poll then reads datagrams, lets Answer choose a reply by the first byte,
 * and sends a heartbeat when one is due. Requests and replies share one buffer, so a request is
 * overwritten as its reply is built. For a status reply the reply source is called back and writes
 * through Status, AddRule and AddPlayer, each accepted only in its own section. The free functions
 * at the end drive a single reporter for the whole process.
 */
#include "net/query/MasterServerReporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/system/driver/SystemClock.h"
#include "core/system/engine/EngineContext.h"
#include "platform/net/UdpSocket.h"

namespace {

// The engine driver's counter while an engine runs, else the monotonic
// clock: the same time the network device reads.
class EngineOrMonotonic : public SystemClock {
 public:
  // The engine is looked up at each call, so the time source changes when an engine appears or
  // goes away.
  uint64_t Now() override { return Engine() ? Engine()->driver.Counter() : MonotonicNanoseconds(); }
  void SleepFor(uint64_t ns) override { MonotonicClock().SleepFor(ns); }
};

SystemClock& ReporterClock() {
  // Made on first use, so a reporter built during static initialisation still finds its clock.
  static EngineOrMonotonic clock;
  return clock;
}

void PutLittle32(char* at, uint32_t value) {
  // Shifting fixes the byte order whatever the machine: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) at[i] = char(uint8_t(value >> (8 * i)));
}

// An address in network order as a number (a.b.c.d is a << 24 | ...).
uint32_t HostOrder(uint32_t networkOrder) {
  uint8_t b[4];
  std::memcpy(b, &networkOrder, 4);
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// A small generator of our own for the verification table (xorshift32).
uint32_t Next(uint32_t& state) {
  // A state of 0 would stay 0 for ever, so callers must start from another value; FillTable sees
  // to that.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace

MasterServerReporter::MasterServerReporter(SystemClock* c)
    : lookup(net::LookupIPv4), nonBlocking(net::SetNonBlocking) {
  SetClock(c);
  FillTable(seeds[0] ^ seeds[1]);
}

MasterServerReporter::~MasterServerReporter() { Close(); }

// Null brings back the default, so clock always points at something NowMs can call.
void MasterServerReporter::SetClock(SystemClock* c) { clock = c ? c : &ReporterClock(); }

void MasterServerReporter::SetLookup(Lookup l) { lookup = l ? l : net::LookupIPv4; }

void MasterServerReporter::SetNonBlockingSwitch(NonBlockingSwitch s) {
  nonBlocking = s ? s : net::SetNonBlocking;
}

// Nanoseconds to milliseconds, cut to 32 bits: the value wraps after about 49.7 days, so times
// must be compared by their difference.
uint32_t MasterServerReporter::NowMs() const { return uint32_t(clock->Now() / 1000000u); }

// ---------------------------------------------------------------------------
// Start and close

bool MasterServerReporter::Start(uint16_t port, bool report, const char* bindAddress) {
  // The null name makes Init keep the game name and seeds already set, and query port 0 makes it
  // derive the port from the game port.
  return Init(port, report, bindAddress, 0, nullptr, 0, 0);
}

bool MasterServerReporter::Init(uint16_t port, bool report, const char* bindAddress,
                                uint16_t givenQueryPort, const char* name, uint32_t seed1,
                                uint32_t seed2) {
  // A second start first gives up the old socket, which would otherwise leak.
  Close();
  gamePort = port;
  uint32_t address = 0;
  const bool addressGiven = bindAddress && net::ParseDottedQuad(bindAddress, address);
  // A text that is not a dotted quad is no error: the socket is bound to every address instead.
  if (!addressGiven) address = 0;
  queryPort = givenQueryPort ? givenQueryPort : uint16_t(port + kQueryPortOffset);
  if (name) {
    std::snprintf(gameName, sizeof gameName, "%s", name);
    seeds[0] = seed1;
    seeds[1] = seed2;
  }
  // The table depends on the seeds alone, so equal seeds give equal verification values. It is
  // filled after the new seeds are stored.
  FillTable(seeds[0] ^ (seeds[1] * 2654435761u) ^ 0x9E3779B9u);

  for (int i = 0; i < kSocketAttempts && socket < 0; ++i) socket = net::OpenUdp();
  if (socket < 0) return false;
  if (!Bind(address, addressGiven && address != 0)) {
    net::CloseUdp(socket);
    socket = -1;
    return false;
  }
  // Assume a blocking socket until the switch succeeds. If it never does, the start still succeeds
  // and Poll asks whether a datagram is waiting before each read.
  blocking = true;
  for (int i = 0; i < kSocketAttempts && blocking; ++i) blocking = !nonBlocking(socket);

  // Cleared even without reporting, so masters from an earlier start get neither heartbeats nor
  // verification answers.
  primary = Master();
  secondary = Master();
  fallback = false;
  if (report) {
    // The fallback stands in only for a primary that was named but not resolved, and must itself
    // be a dotted quad, as it is never looked up. A valid port in the primary's name stays in
    // force, since ResolveMaster stores it before the lookup.
    if (!ResolveMaster(masterNames.primary, 2, primary) && masterNames.primary.Len() > 0) {
      uint32_t at = 0;
      if (masterNames.fallback.AsChar() && net::ParseDottedQuad(masterNames.fallback.AsChar(), at)) {
        primary.known = true;
        primary.address = at;
        fallback = true;
      }
    }
    ResolveMaster(masterNames.secondary, 1, secondary);
    interval = kFirstInterval;
  }
  limiter.Reset();
  reporting = report;
  active = true;
  return true;
}

bool MasterServerReporter::Bind(uint32_t address, bool addressGiven) {
  int port = queryPort;
  for (int left = kBindAttempts; left > 0; --left) {
    // The first half of the tries keeps to the given address; from here on any local address will
    // do.
    if (left == kBindAttempts / 2 && addressGiven) {
      // The given address would not do: every address, from the start.
      port = gamePort + kQueryPortOffset;
      address = 0;
    }
    // port is an int so that counting past 65535 does not wrap round to low ports; such tries are
    // skipped but still use up attempts.
    if (port <= 0xFFFF && net::BindUdp(socket, address, uint16_t(port))) {
      uint32_t bound = 0;
      uint16_t boundPort = uint16_t(port);
      net::LocalAddress(socket, bound, boundPort);
      // Keep the port really bound, which may lie above the one asked for: the heartbeat tells the
      // masters this number.
      queryPort = boundPort;
      return true;
    }
    ++port;
  }
  return false;
}

bool MasterServerReporter::ResolveMaster(const String& text, int tries, Master& out) const {
  // Start from the defaults, so a name without a port keeps the default port.
  out = Master();
  if (text.Len() == 0) return false;
  char host[256];
  std::snprintf(host, sizeof host, "%s", text.AsChar());
  if (char* colon = std::strchr(host, ':')) {
    *colon = 0;
    const long port = std::strtol(colon + 1, nullptr, 10);
    // A bad port refuses the whole name: "host:0" and "host:70000" are never looked up.
    if (port <= 0 || port > 0xFFFF) return false;
    out.port = uint16_t(port);
  }
  uint32_t address = 0;
  bool found = net::ParseDottedQuad(host, address);
  // A dotted quad has already set found and needs no lookup; otherwise the name is tried up to
  // tries times.
  for (int i = 0; i < tries && !found; ++i) found = lookup(host, address);
  if (!found) return false;
  out.known = true;
  out.address = address;
  return true;
}

void MasterServerReporter::Close() {
  // Works on a closed reporter too, so Init and the destructor can call it without asking.
  if (socket >= 0) net::CloseUdp(socket);
  socket = -1;
  active = false;
}

void MasterServerReporter::FillTable(uint32_t seed) {
  // A zero seed would lock the generator at 0 and leave the second column all zeros.
  uint32_t state = seed ? seed : 0xA5A5A5A5u;
  for (int i = 0; i < 256; ++i) {
    // The byte is repeated four times: 0x1F gives 0x1F1F1F1F.
    table[i][0] = uint32_t(i) * 0x01010101u;
    table[i][1] = Next(state);
  }
  // Fisher-Yates shuffle of the first column only: each entry swaps with one at or below it, so
  // every byte pattern still occurs exactly once, while the second column stays put.
  for (int i = 255; i > 0; --i) {
    const int j = int(Next(state) % uint32_t(i + 1));
    const uint32_t t = table[i][0];
    table[i][0] = table[j][0];
    table[j][0] = t;
  }
}

uint32_t MasterServerReporter::Verification(const uint8_t* eight) const {
  uint32_t value = seeds[0];
  for (int i = 0; i < 8; ++i) {
    // The low byte of the running value, mixed with the input byte, picks the row, so each result
    // depends on all bytes before it.
    const uint32_t* row = table[(eight[i] ^ value) & 0xFF];
    // Rotates left by 5 (27 is 32 - 5), so no bits are lost before the row is mixed in.
    value = ((value << 5) | (value >> 27)) ^ row[0];
    value += row[1] ^ seeds[1];
  }
  return value;
}

// ---------------------------------------------------------------------------
// Poll

bool MasterServerReporter::Poll() {
  if (!active) return false;
  // The cap keeps a flood of datagrams from holding up the caller; those still queued wait for the
  // next poll. Skipped reads count towards it too.
  for (int read = 0; read < kMostQueriesPerPoll; ++read) {
    if (blocking && !net::DatagramWaiting(socket)) break;
    net::Received from;
    const int length = net::Receive(socket, buffer, kReceiveBytes, from);
    if (length == net::kSocketSkipped) continue;
    // An empty datagram ends this poll's reading just as an empty queue or an error does.
    if (length <= 0) break;
    Answer(length, from.address, from.port);
  }
  if (reporting && socket >= 0) Heartbeat(NowMs());
  return true;
}

void MasterServerReporter::HandleQuery(const char* bytes, int length, uint32_t fromAddress,
                                       uint16_t fromPort) {
  // The length is checked before the copy because the buffer takes at most kReceiveBytes of a
  // request.
  if (!active || length <= 0 || length > kReceiveBytes) return;
  std::memcpy(buffer, bytes, size_t(length));
  Answer(length, fromAddress, fromPort);
}

void MasterServerReporter::Answer(int length, uint32_t fromAddress, uint16_t fromPort) {
  switch (buffer[0]) {
    case 'p':
      // The request is echoed with only its first byte changed. The reply is no longer than what
      // was asked, so it spends no budget.
      if (length < kPingBelow && reporting) {
        buffer[0] = 'P';
        SendReply(buffer, length, fromAddress, fromPort);
      }
      return;
    case 's':
      if (limiter.Take(fromAddress, NowMs()))
        AnswerStatus(fromAddress, fromPort);
      return;
    case 'g': {
      // Eight bytes for one: spends the asker's budget as a status reply does.
      if (!limiter.Take(fromAddress, NowMs())) return;
      const int n = int(std::strlen(gameName));
      buffer[0] = 'G';
      // The name goes out without a closing zero; the datagram's length marks its end.
      std::memcpy(buffer + 1, gameName, size_t(n));
      SendReply(buffer, n + 1, fromAddress, fromPort);
      return;
    }
    case 'v': {
      // The first three bytes of the address as the wire has it: its /24.
      const bool fromMaster = primary.known && std::memcmp(&fromAddress, &primary.address, 3) == 0;
      if (length != kVerifyLength || !fromMaster) return;
      // Computed before the reply is written, which overwrites the bytes being read.
      const uint32_t value = Verification(reinterpret_cast<const uint8_t*>(buffer + 1));
      buffer[0] = 'V';
      PutLittle32(buffer + 1, value);
      SendReply(buffer, 5, fromAddress, fromPort);
      return;
    }
    default:
      return;
  }
}

void MasterServerReporter::AnswerStatus(uint32_t fromAddress, uint16_t fromPort) {
  cursor = 0;
  std::memcpy(buffer, "EYE1", 4);
  cursor = 4;
  char port[8];
  std::snprintf(port, sizeof port, "%u", unsigned(gamePort));
  PutString(gameName);
  PutString(port);
  section = Section::kStatus;
  // Lets Status accept one call per reply, and shows below whether the source made it.
  statusGiven = false;
  if (replySource) replySource->FillStatus(*this);
  // The reader finds the fields by position, so a source that gave no status still needs seven
  // strings in place.
  if (!statusGiven) Status("", "", "", "", 0, 0, 0);
  section = Section::kRules;
  if (replySource) replySource->FillRules(*this);
  section = Section::kPlayers;
  // A length byte of 1 is an empty string, which stands where the next key would and so ends the
  // rules. Needed even when there are none.
  buffer[cursor++] = 1;
  if (replySource) replySource->FillPlayers(*this);
  section = Section::kNone;

  const int size = cursor;
  if (size < kSingleDatagramBelow) {
    SendReply(buffer, size, fromAddress, fromPort);
    return;
  }
  // One stamp goes on every chunk of this reply, so a reader can tell which belong together. It
  // accumulates, so successive split replies normally differ.
  stamp += HostOrder(fromAddress) + nextHeartbeat + 11;
  char chunk[kFirstChunkBytes + 4];
  std::memcpy(chunk, buffer, size_t(kFirstChunkBytes));
  PutLittle32(chunk + kFirstChunkBytes, stamp);
  SendReply(chunk, kFirstChunkBytes + 4, fromAddress, fromPort);
  char digit = '1';
  for (int at = kFirstChunkBytes;;) {
    const int n = size - at < kChunkBytes ? size - at : kChunkBytes;
    std::memcpy(chunk, "EYE", 3);
    // Counted up before use: the first chunk carries the '1' of "EYE1" from the buffer, so the
    // next one is "EYE2".
    chunk[3] = ++digit;
    // A reply that ended at the last chunk's end gets a chunk with a zero
    // byte, so the reader sees its end.
    const int body = n > 0 ? n : 1;
    if (n > 0)
      std::memcpy(chunk + 4, buffer + at, size_t(n));
    else
      chunk[4] = 0;
    PutLittle32(chunk + 4 + body, stamp);
    SendReply(chunk, 4 + body + 4, fromAddress, fromPort);
    at += n;
    // A chunk below full size is the last. If exactly kChunkBytes remain, they go out full and the
    // next pass, with n at 0, sends the closing chunk.
    if (n < kChunkBytes) break;
  }
}

void MasterServerReporter::SendReply(const char* bytes, int length, uint32_t address,
                                     uint16_t port) {
  net::Send(socket, bytes, length, address, port);
}

void MasterServerReporter::Heartbeat(uint32_t now) {
  // Either master named alone is reported to.
  if (!primary.known && !secondary.known) return;
  // 0 means no heartbeat is scheduled yet, so the first goes out at once.
  if (nextHeartbeat == 0) nextHeartbeat = now;
  // The signed difference survives the clock's wrap: with now at 5 and nextHeartbeat at 0xFFFFFFF0
  // it is 21, so the beat is due.
  if (int32_t(now - nextHeartbeat) < 0) return;
  char beat[64];
  const int n = std::snprintf(beat, sizeof beat, "\\hb\\%u\\%s", unsigned(queryPort), gameName);
  if (secondary.known) net::Send(socket, beat, n, secondary.address, secondary.port);
  if (primary.known) net::Send(socket, beat, n, primary.address, primary.port);
  // Counted from now rather than from the missed time, so a long stall is followed by one beat,
  // not a burst.
  nextHeartbeat = now + interval;
  if (interval < kDoublingBelow) interval *= 2;
  // Tested after the doubling, and replaces the time set just above.
  if (fallback && interval == kFallbackPauseAt) nextHeartbeat = now + kFallbackPause;
}

// ---------------------------------------------------------------------------
// The reply's items

int MasterServerReporter::StringSize(const char* text) {
  const size_t n = std::strlen(text ? text : "");
  // The size includes the length byte itself: "abc" takes 4, and null or an empty text takes 1.
  return 1 + int(n > size_t(kLongestString) ? kLongestString : n);
}

void MasterServerReporter::PutString(const char* text) {
  const int n = StringSize(text) - 1;
  // Writes "abc" as 4, 'a', 'b', 'c'. There is no bounds check here, so callers must know the
  // string fits.
  buffer[cursor++] = char(n + 1);
  if (n > 0) std::memcpy(buffer + cursor, text, size_t(n));
  cursor += n;
}

void MasterServerReporter::Status(const char* hostName, const char* gameType, const char* mapName,
                                  const char* version, int passworded, int players,
                                  int maxPlayers) {
  if (section != Section::kStatus || statusGiven) return;
  statusGiven = true;
  char numbers[3][16];
  std::snprintf(numbers[0], sizeof numbers[0], "%d", passworded);
  std::snprintf(numbers[1], sizeof numbers[1], "%d", players);
  std::snprintf(numbers[2], sizeof numbers[2], "%d", maxPlayers);
  // The status follows the header only: it always fits, with the rules'
  // end byte after it.
  static_assert(4 + 2 * (kLongestGameName + 1) + 7 * (kLongestString + 1) + 1 <= kReplyBytes);
  const char* items[] = {hostName, gameType, mapName, version, numbers[0], numbers[1], numbers[2]};
  for (const char* item : items) PutString(item);
}

void MasterServerReporter::AddRule(const char* key, const char* value) {
  // An empty key would be written as the byte that ends the rules, and the reader would take the
  // remaining rules for players.
  if (section != Section::kRules || StringSize(key) == 1) return;
  // A rule goes in whole or not at all. The extra 1 leaves room for the end byte, which
  // AnswerStatus writes without a check.
  if (!Fits(StringSize(key) + StringSize(value), 1)) return;
  PutString(key);
  PutString(value);
}

void MasterServerReporter::AddPlayer(const char* name, const char* team, const char* skin,
                                     const char* score, const char* ping, const char* time) {
  const char* fields[] = {name, team, skin, score, ping, time};
  uint8_t flags = 0;
  int size = 1;
  for (int i = 0; i < 6; ++i)
    if (fields[i]) {
      // Bit i says that field i follows: name, score and ping alone give 1 + 8 + 16 = 25. A null
      // field is left out, while an empty text is sent as an empty string.
      flags |= uint8_t(1u << i);
      size += StringSize(fields[i]);
    }
  // Checked before anything is written, so a player that does not fit leaves no partial entry
  // behind.
  if (section != Section::kPlayers || flags == 0 || !Fits(size)) return;
  buffer[cursor++] = char(flags);
  for (const char* field : fields)
    if (field) PutString(field);
}

// ---------------------------------------------------------------------------
// The engine's responder

MasterServerReporter& GMasterServerReporter() {
  static MasterServerReporter reporter;
  return reporter;
}

int MasterQueryStart(uint16_t gamePort, bool reporting, const char* bindAddress) {
  return GMasterServerReporter().Start(gamePort, reporting, bindAddress) ? 1 : 0;
}

int MasterQueryInit(uint16_t gamePort, bool reporting, const char* bindAddress,
                    uint16_t queryPort, const char* gameName, uint32_t seed1, uint32_t seed2) {
  return GMasterServerReporter().Init(gamePort, reporting, bindAddress, queryPort, gameName, seed1,
                                      seed2)
             ? 1
             : 0;
}

int MasterQueryPoll() { return GMasterServerReporter().Poll() ? 1 : 0; }

void MasterQueryClose() { GMasterServerReporter().Close(); }

// Takes effect only while AnswerStatus is collecting the status, so call it from the reply
// source's FillStatus; the rule and player calls below are bound to their sections likewise.
void MasterQueryStatus(const char* hostName, const char* gameType, const char* mapName,
                       const char* version, int passworded, int players, int maxPlayers) {
  GMasterServerReporter().Status(hostName, gameType, mapName, version, passworded, players,
                                 maxPlayers);
}

void MasterQueryAddRule(const char* key, const char* value) {
  GMasterServerReporter().AddRule(key, value);
}

void MasterQueryAddPlayer(const char* name, const char* team, const char* skin, const char* score,
                          const char* ping, const char* time) {
  GMasterServerReporter().AddPlayer(name, team, skin, score, ping, time);
}

// Runs the source's callback without building or sending a reply. Once AnswerStatus has finished,
// the section is kNone and whatever the source adds is ignored.
void MasterQueryFillStatus() {
  MasterServerReporter& r = GMasterServerReporter();
  if (r.Source()) r.Source()->FillStatus(r);
}

void MasterQueryFillRules() {
  MasterServerReporter& r = GMasterServerReporter();
  if (r.Source()) r.Source()->FillRules(r);
}

void MasterQueryFillPlayers() {
  MasterServerReporter& r = GMasterServerReporter();
  if (r.Source()) r.Source()->FillPlayers(r);
}
