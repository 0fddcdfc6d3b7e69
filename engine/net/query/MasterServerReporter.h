#pragma once
// MasterServerReporter: the server-query responder and the master
// heartbeat. A running server answers server browsers on a UDP socket of
// its own (the game port + 123 unless another port is given) and, when it
// is public and master servers are named, announces itself to them. The
// network device starts it when it starts serving, polls it once per
// pre-tick and closes it with its own socket (through NetworkQueryLink,
// ResponderQueryLink.h). The engine has one, reached through the
// MasterQuery* functions below; tests make their own.
//
// Queries (the first byte selects; replies go to the sender's address and
// port; anything else, or a query failing its condition, gets no reply):
//
//   query  condition                          reply
//   'p'    shorter than 20 bytes, reporting   the datagram, first byte 'P'
//   's'    within the rate limits             the status reply (below)
//   'g'    -                                  'G' and the game name
//   'v'    exactly 9 bytes, from the primary  'V' and a uint32 (LE) mixed
//          master's /24 network               from the 8 bytes, the seeds
//                                             and the verification table
//
// A reply string is one byte holding the text length + 1, then the text
// without terminator (at most 254 characters; longer texts are cut).
//
// Status reply: "EYE1"; strings game name and game port (decimal); the
// status (Status: host name, game type, map, version, passworded, players,
// most players); rule pairs (AddRule: key, value); the byte 1 (the empty
// string that ends the rules); one record per player (AddPlayer: a flags
// byte, 0x01 name, 0x02 team, 0x04 skin, 0x08 score, 0x10 ping, 0x20 time,
// then the strings whose flags are set, in that order). The content comes
// from the QueryReplySource given. A reply holds at most 6,144 bytes and
// an item (the status, a rule pair, a player) goes in only when it fits
// whole; the rules keep room for their end byte, so a full reply still
// reads to its end.
//
// Browsers read that layout by position, so every reply keeps it whatever
// the source does: the status goes in once, from FillStatus, and a source
// that gives none gets the empty status (empty texts, the numbers 0); a
// rule goes in only from FillRules and a player only from FillPlayers;
// a rule whose key is empty is left out (its key would read as the end of
// the rules).
//
// A reply shorter than 1,364 bytes goes out as one datagram. A longer one
// is cut into chunks, each followed by a 4-byte stamp (LE): the first
// carries the reply's first 1,360 bytes (which begin "EYE1"); each next
// one starts "EYE" and the chunk digit (2, 3, ...) and carries the next
// 1,356 bytes; a reply ending exactly at a chunk's end is followed by one
// more chunk holding the 4-byte header and a zero byte. Before the chunks
// the stamp grows by the sender's address, the next heartbeat time and 11.
//
// Status and game-name replies are rate-limited per source address
// (SourceBudget.h), from one budget: kStatusBurst at once, then one every
// kStatusRefillMs. The sender of a UDP query is not verified, and a 6 KB
// answer (or the game name's 8 bytes) to a one-byte query would otherwise
// make the server an amplifier against a spoofed address. There is no
// overall limit: one that a flood could spend would starve the real
// browsers, while a budget per address bounds what goes to each address
// and costs a flood from many addresses only its own replies. The ping and
// verification replies are no larger than their queries.
//
// Heartbeat (public servers with either master named): "\hb\<query
// port>\<game name>", no terminator, to the secondary master (when known)
// and then the primary (when known), at once and then after 15, 30, 60 ... seconds, the interval
// doubling up to 1,920 s. A primary master whose name does not resolve is
// replaced by the fallback address (when one is given); heartbeats to it
// stop for a day after the third. Masters are "host" or "host:port" (port
// 27900 when none is given).
//
// The poll never waits: the socket is non-blocking or, when it could not
// be made so, read only after a readiness test. It reads at most
// kMostQueriesPerPoll datagrams, so a flood cannot hold the frame. Replies
// are built in place in one buffer; nothing is allocated per query.
//
// Main thread only (the engine thread).

#include <cstdint>

#include "core/base/String.h"
#include "net/limits/SourceBudget.h"

class MasterServerReporter;
class SystemClock;

// Where a status reply's content comes from: the network device's server
// information and the scripts' configuration (ServerQueryReplies.h).
class QueryReplySource {
 public:
  virtual ~QueryReplySource() = default;
  virtual void FillStatus(MasterServerReporter& reply) = 0;
  virtual void FillRules(MasterServerReporter& reply) = 0;
  virtual void FillPlayers(MasterServerReporter& reply) = 0;
};

class MasterServerReporter {
 public:
  static constexpr uint16_t kMasterPort = 27900;
  static constexpr int kQueryPortOffset = 123;
  static constexpr int kReceiveBytes = 4096;
  static constexpr int kReplyBytes = 6144;
  static constexpr int kSingleDatagramBelow = 1364;
  static constexpr int kFirstChunkBytes = 1360;
  static constexpr int kChunkBytes = 1356;
  static constexpr int kLongestString = 254;
  static constexpr int kLongestGameName = 31;
  static constexpr int kPingBelow = 20;
  static constexpr int kVerifyLength = 9;
  static constexpr uint32_t kFirstInterval = 15000;
  static constexpr uint32_t kDoublingBelow = 1800000;
  static constexpr uint32_t kFallbackPauseAt = 120000;
  static constexpr uint32_t kFallbackPause = 86400000;
  static constexpr int kSocketAttempts = 8;
  static constexpr int kBindAttempts = 64;
  static constexpr int kMostQueriesPerPoll = 256;
  static constexpr uint32_t kStatusBurst = 4;
  static constexpr uint32_t kStatusRefillMs = 250;
  static constexpr char kDefaultGameName[] = "vexador";

  // The master servers to announce to: "host" or "host:port" each, empty
  // for none; the fallback is a dotted address used when the primary's
  // name does not resolve.
  struct Masters {
    String primary = "";
    String secondary = "";
    String fallback = "";
  };
  // Turns a host name into an IPv4 address (network order).
  using Lookup = bool (*)(const char* name, uint32_t& address);
  // Makes a socket non-blocking; false when it could not.
  using NonBlockingSwitch = bool (*)(int socket);

  // On the given clock (not owned; null: the engine's driver, or the
  // monotonic clock while no engine runs).
  explicit MasterServerReporter(SystemClock* clock = nullptr);
  ~MasterServerReporter();
  MasterServerReporter(const MasterServerReporter&) = delete;
  MasterServerReporter& operator=(const MasterServerReporter&) = delete;

  void SetClock(SystemClock* clock);
  // Not owned; null: status replies hold the empty status, no rules and
  // no players.
  void SetSource(QueryReplySource* source) { replySource = source; }
  QueryReplySource* Source() const { return replySource; }
  // Taken at the next Init.
  void SetMasters(const Masters& masters) { masterNames = masters; }
  void SetLookup(Lookup lookup);
  // Taken at the next Init (null: net::SetNonBlocking).
  void SetNonBlockingSwitch(NonBlockingSwitch makeNonBlocking);

  // The full start: an open socket is closed first; the bind address is
  // the text when it is a dotted IPv4 address, else every address; the
  // query port is the given one, else the game port + 123 (the next free
  // one is taken when it is in use). The name and seeds are taken only
  // when a name is given. False when no socket could be bound.
  bool Init(uint16_t gamePort, bool reporting, const char* bindAddress, uint16_t queryPort,
            const char* gameName, uint32_t seed1, uint32_t seed2);
  // Init with the default query port, game name and seeds.
  bool Start(uint16_t gamePort, bool reporting, const char* bindAddress);
  // Answers the waiting queries and sends the heartbeat when due; false
  // only when not started.
  bool Poll();
  // Answers one query as if it had arrived from that address (network
  // order) and port: what Poll does with each datagram it reads. Longer
  // than kReceiveBytes: ignored, as the socket drops it. Nothing when not
  // started.
  void HandleQuery(const char* bytes, int length, uint32_t fromAddress, uint16_t fromPort);
  void Close();

  // Appending to the status reply being built: each only from its own
  // filler (Status from FillStatus, and once), ignored anywhere else.
  void Status(const char* hostName, const char* gameType, const char* mapName,
              const char* version, int passworded, int players, int maxPlayers);
  void AddRule(const char* key, const char* value);
  // Null fields are left out with their flags; all null: nothing.
  void AddPlayer(const char* name, const char* team, const char* skin, const char* score,
                 const char* ping, const char* time);

  bool Active() const { return active; }
  bool Blocking() const { return blocking; }
  bool Reporting() const { return reporting; }
  uint16_t QueryPort() const { return queryPort; }
  uint16_t GamePort() const { return gamePort; }
  const char* GameName() const { return gameName; }
  uint32_t HeartbeatInterval() const { return interval; }
  uint32_t NextHeartbeat() const { return nextHeartbeat; }
  bool UsesFallback() const { return fallback; }
  // The verification value of the 8 bytes after 'v'.
  uint32_t Verification(const uint8_t* eight) const;

 private:
  struct Master {
    bool known = false;
    uint32_t address = 0;  // network order
    uint16_t port = kMasterPort;
  };
  bool ResolveMaster(const String& text, int tries, Master& out) const;
  bool Bind(uint32_t bindAddress, bool addressGiven);
  void FillTable(uint32_t seed);
  void Answer(int length, uint32_t fromAddress, uint16_t fromPort);
  void AnswerStatus(uint32_t fromAddress, uint16_t fromPort);
  void SendReply(const char* bytes, int length, uint32_t address, uint16_t port);
  void Heartbeat(uint32_t now);
  uint32_t NowMs() const;
  // Room for `bytes` more, keeping `reserve` bytes free.
  bool Fits(int bytes, int reserve = 0) const { return cursor + bytes + reserve <= kReplyBytes; }
  void PutString(const char* text);
  static int StringSize(const char* text);

  SystemClock* clock = nullptr;
  QueryReplySource* replySource = nullptr;
  Masters masterNames;
  Lookup lookup;
  NonBlockingSwitch nonBlocking;

  int socket = -1;
  bool active = false;
  bool blocking = false;
  bool reporting = false;
  uint16_t gamePort = 0;
  uint16_t queryPort = 0;
  char gameName[kLongestGameName + 1] = "vexador";
  Master primary;
  Master secondary;
  bool fallback = false;
  uint32_t interval = kFirstInterval;
  uint32_t nextHeartbeat = 0;
  // Which filler of a status reply runs, so each item lands where readers
  // look for it. The status and the rules keep one byte for the rules' end.
  enum class Section { kNone, kStatus, kRules, kPlayers };
  Section section = Section::kNone;
  bool statusGiven = false;

  char buffer[kReplyBytes];
  int cursor = 0;
  uint32_t stamp = 0;
  uint32_t table[256][2] = {};
  uint32_t seeds[2] = {0x5EC0DA7Au, 0x0BADF00Du};
  SourceBudget limiter{kStatusBurst, kStatusRefillMs};
};

// The engine's one responder, and the functions over it.
MasterServerReporter& GMasterServerReporter();
int MasterQueryStart(uint16_t gamePort, bool reporting, const char* bindAddress);
int MasterQueryInit(uint16_t gamePort, bool reporting, const char* bindAddress,
                    uint16_t queryPort, const char* gameName, uint32_t seed1, uint32_t seed2);
int MasterQueryPoll();
void MasterQueryClose();
void MasterQueryStatus(const char* hostName, const char* gameType, const char* mapName,
                       const char* version, int passworded, int players, int maxPlayers);
void MasterQueryAddRule(const char* key, const char* value);
void MasterQueryAddPlayer(const char* name, const char* team, const char* skin, const char* score,
                          const char* ping, const char* time);
// The engine responder's source filling the reply being built.
void MasterQueryFillStatus();
void MasterQueryFillRules();
void MasterQueryFillPlayers();
