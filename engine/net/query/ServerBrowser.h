#pragma once
// ServerBrowser: finds game servers for the menu's server list by asking
// their query responders (MasterServerReporter.h) for their status.
//
// Searches:
//   internet      there is no master server to list them: the search finds
//                 nothing and ends at the next time slice;
//   local network one status query ('s') to every query port of the game
//                 ports given (+ 123), sent to the broadcast address and to
//                 this host (127.0.0.1: a machine without a network route
//                 still finds its own servers); it ends kLanSearchMs after
//                 it began;
//   one server    a status query to one address and game port (+ 123), the
//                 server reported when it answers; no search runs for it.
//
// Every answer comes from the network: it is read with every length
// checked (QueryReplyReader.h); one that does not read, is not of this
// game or names no game port (1 to 65535) is dropped. A server that answers from this machine (its address is the
// one the answer came to, or in 127/8) is kept as 127.0.0.1, so a server
// found both by broadcast and on this host is listed once. An answer
// gathered in chunks waits for its other chunks (at most 8 datagrams).
//
// Servers are records the browser owns until it is freed; the list holds
// pointers to them. Events reach the callback from inside Think only:
// kServerUpdated when a server's answer was read (its keys replaced, its
// ping measured from its query), kUpdateComplete when a search ends
// (including one halted).
//
// Keys of a record: "hostname", "gametype", "mapname", "gamever",
// "password", "numplayers", "maxplayers" from the status, then every rule
// the server sent; "ping" (as a number) is the measured ping and
// "hostaddr" the dotted address.
//
// Main thread only; nothing waits (the socket is non-blocking).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/String.h"

class ServerBrowser;

struct BrowsedServer {
  static constexpr int kNoPing = 9999;

  uint32_t address = 0;     // network order
  uint16_t port = 0;        // the game port, host order
  uint16_t queryPort = 0;   // where it answers
  int ping = kNoPing;       // milliseconds; kNoPing until it answered
  bool answered = false;
  std::vector<std::pair<std::string, std::string>> keys;

  // Whether the record holds the status keys (it answered once).
  bool HasBasicKeys() const { return answered; }
  // The key's text, else the fallback.
  const char* StringValue(const char* key, const char* fallback) const;
  // The key's whole number (decimal, held to int), else the fallback; a
  // text that is no number reads as the fallback.
  int NumberValue(const char* key, int fallback) const;
  String AddressText() const;

  // Datagrams of an answer in chunks, until it is whole.
  std::vector<std::vector<uint8_t>> pending;
};

class ServerBrowser {
 public:
  enum Event : int { kServerAdded = 0, kServerUpdated = 1, kUpdateComplete = 4 };
  enum Compare : int { kCompareNumber = 0, kCompareText = 3 };
  using Callback = void (*)(ServerBrowser& browser, int event, BrowsedServer* server, void* user);

  static constexpr int kLanSearchMs = 1500;
  static constexpr int kQueryPortOffset = 123;
  static constexpr int kMostPendingDatagrams = 8;
  static constexpr int kMostServers = 1024;

  // A browser that cannot open its socket is no browser: Create gives
  // null then.
  static std::unique_ptr<ServerBrowser> Create(Callback callback, void* user);
  ~ServerBrowser();
  ServerBrowser(const ServerBrowser&) = delete;
  ServerBrowser& operator=(const ServerBrowser&) = delete;

  // Reads the answers waiting, reports them and ends a search that is due.
  void Think();
  // True while a search runs.
  bool Busy() const { return searching; }
  // Ends the running search (reported at the next Think).
  void Halt();
  void InternetUpdate();
  void LanUpdate(uint16_t firstGamePort, uint16_t lastGamePort);
  // False when the address is no IPv4 address and does not resolve.
  bool QueryServer(const char* address, uint16_t gamePort);
  // Stable: servers that compare equal keep their order.
  void Sort(bool ascending, const char* key, Compare compare);
  int Count() const { return int(servers.size()); }
  BrowsedServer* At(int index) const;
  // This machine's public address as a master server saw it: never known
  // here (0).
  uint32_t PublicAddress() const { return 0; }

  // What a datagram from that address and port (network order, host
  // order), which came to the machine's address `local`, does: what Think
  // does with each one it reads (tests hand them in directly).
  void HandleDatagram(const uint8_t* bytes, int length, uint32_t from, uint16_t fromPort,
                      uint32_t local);

 private:
  ServerBrowser(int socket, Callback callback, void* user);
  struct Query {
    uint32_t address;
    uint16_t port;
    uint64_t sentMs;
  };
  static uint64_t NowMs();
  void Send(uint32_t address, uint16_t queryPort);
  BrowsedServer* Find(uint32_t address, uint16_t queryPort) const;
  // A new record, or null once kMostServers are held.
  BrowsedServer* Add(uint32_t address, uint16_t queryPort);
  uint64_t SentAt(uint32_t address, uint16_t queryPort) const;

  int socket;
  Callback callback;
  void* user;
  std::vector<std::unique_ptr<BrowsedServer>> servers;
  // The queries sent, for the pings (the latest of an address and port
  // counts); kept to the last kMostServers.
  std::vector<Query> queries;
  bool searching = false;
  bool endDue = false;
  uint64_t searchEndsMs = 0;
};
