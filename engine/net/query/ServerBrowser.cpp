/*
 * Sends one-byte status queries from a single UDP socket and turns the answers into server
 * records. Send logs each query's target and time; Think drains the socket into HandleDatagram,
 * which uses that log to accept an answer and measure its ping, then reassembles, parses and
 * stores it. Starting or halting a search only sets flags and a deadline. Think alone ends a
 * search and reports it, so the owner must keep calling it.
 */
#include "net/query/ServerBrowser.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "net/device/IpAddress.h"
#include "net/query/MasterServerReporter.h"
#include "net/query/QueryReplyReader.h"
#include "platform/net/UdpSocket.h"

namespace {

constexpr uint32_t kBroadcast = 0xFFFFFFFFu;

uint32_t Loopback() {
  uint32_t address = 0;
  net::ParseDottedQuad("127.0.0.1", address);
  return address;
}

// A whole decimal number held to int; false for anything else.
bool ReadNumber(const char* text, long& out) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // strtol stops at the first character it cannot use, so "12ab" leaves end at 'a' and is refused.
  // out is written only on success.
  if (*end != '\0' || errno == ERANGE) return false;
  out = value;
  return true;
}

}  // namespace

const char* BrowsedServer::StringValue(const char* key, const char* fallback) const {
  // The first match wins, and the status keys are stored ahead of the rules, so a rule also named
  // "numplayers" does not replace the status value. The returned text lives in keys and is valid
  // only until the next answer replaces them.
  for (const auto& [name, value] : keys)
    if (name == key) return value.c_str();
  return fallback;
}

int BrowsedServer::NumberValue(const char* key, int fallback) const {
  // Answered before the keys are searched, so a rule called "ping" sent by a server cannot stand
  // in for the measured time.
  if (std::strcmp(key, "ping") == 0) return ping;
  long value = 0;
  if (!ReadNumber(StringValue(key, nullptr), value)) return fallback;
  return int(std::clamp<long>(value, INT_MIN, INT_MAX));
}

String BrowsedServer::AddressText() const { return IpAddress(address, 0).HostText(); }

std::unique_ptr<ServerBrowser> ServerBrowser::Create(Callback callback, void* user) {
  const int socket = net::OpenUdp();
  if (socket < 0) return nullptr;
  // Port 0 lets the system pick a free port. Non-blocking mode is required, because Think reads
  // until the socket has nothing left and would otherwise stall the frame.
  if (!net::BindUdp(socket, 0, 0) || !net::SetNonBlocking(socket)) {
    net::CloseUdp(socket);
    return nullptr;
  }
  // Without these the search still reaches this host; the broadcast then
  // finds nothing and the answers are told apart by their sender alone.
  net::AllowBroadcast(socket);
  net::KeepLocalAddresses(socket);
  return std::unique_ptr<ServerBrowser>(new ServerBrowser(socket, callback, user));
}

ServerBrowser::ServerBrowser(int socket, Callback callback, void* user)
    : socket(socket), callback(callback), user(user) {}

ServerBrowser::~ServerBrowser() { net::CloseUdp(socket); }

uint64_t ServerBrowser::NowMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

BrowsedServer* ServerBrowser::At(int index) const {
  return index >= 0 && index < Count() ? servers[size_t(index)].get() : nullptr;
}

BrowsedServer* ServerBrowser::Find(uint32_t address, uint16_t queryPort) const {
  for (const auto& server : servers)
    if (server->address == address && server->queryPort == queryPort) return server.get();
  return nullptr;
}

BrowsedServer* ServerBrowser::Add(uint32_t address, uint16_t queryPort) {
  if (int(servers.size()) >= kMostServers) return nullptr;
  // Each record has its own allocation, so growing or sorting the list moves only the pointers; a
  // record handed to the callback keeps its address.
  servers.push_back(std::make_unique<BrowsedServer>());
  BrowsedServer* server = servers.back().get();
  server->address = address;
  server->queryPort = queryPort;
  return server;
}

void ServerBrowser::Send(uint32_t address, uint16_t queryPort) {
  net::Send(socket, "s", 1, address, queryPort);
  // Queries are appended in time order, so the front is the oldest. An answer to a dropped query
  // no longer matches and is ignored.
  if (int(queries.size()) >= kMostServers) queries.erase(queries.begin());
  queries.push_back({address, queryPort, NowMs()});
}

// Walks from the newest entry, so a server asked twice has its ping measured from the second
// query. A broadcast entry matches any sender on its port, since the answers carry the hosts' own
// addresses. 0 means that nothing was asked there.
uint64_t ServerBrowser::SentAt(uint32_t address, uint16_t queryPort) const {
  for (auto it = queries.rbegin(); it != queries.rend(); ++it)
    if (it->port == queryPort && (it->address == address || it->address == kBroadcast))
      return it->sentMs;
  return 0;
}

void ServerBrowser::InternetUpdate() {
  // No master server lists the game's servers: nothing to ask.
  searching = true;
  // Needs no deadline: the next Think sees the flag and reports the end, so the callback does not
  // run inside this call.
  endDue = true;
}

void ServerBrowser::LanUpdate(uint16_t firstGamePort, uint16_t lastGamePort) {
  searching = true;
  endDue = false;
  searchEndsMs = NowMs() + kLanSearchMs;
  for (int port = firstGamePort; port <= lastGamePort; ++port) {
    const int queryPort = port + kQueryPortOffset;
    // Game port 65412 gives 65535, the last usable query port; 65413 would give 65536 and wrap to
    // 0 in the cast. The int counter also lets a range ending at 65535 finish.
    if (queryPort > 0xFFFF) break;
    Send(kBroadcast, uint16_t(queryPort));
    Send(Loopback(), uint16_t(queryPort));
  }
}

bool ServerBrowser::QueryServer(const char* address, uint16_t gamePort) {
  uint32_t ip = 0;
  if (!address || !(net::ParseDottedQuad(address, ip) || net::LookupIPv4(address, ip)))
    return false;
  const int queryPort = gamePort + kQueryPortOffset;
  if (queryPort > 0xFFFF) return false;
  Send(ip, uint16_t(queryPort));
  return true;
}

void ServerBrowser::Halt() {
  if (searching) endDue = true;
}

void ServerBrowser::Think() {
  char buffer[MasterServerReporter::kReplyBytes];
  // A flood cannot hold the frame: at most this many datagrams a slice.
  for (int i = 0; i < MasterServerReporter::kMostQueriesPerPoll; ++i) {
    net::Received from;
    const int n = net::Receive(socket, buffer, int(sizeof buffer), from);
    if (n == net::kSocketWouldBlock || n == net::kSocketError) break;
    // An empty datagram carries nothing but still uses up one of this slice's reads.
    if (n <= 0) continue;
    HandleDatagram(reinterpret_cast<const uint8_t*>(buffer), n, from.address, from.port,
                   from.local);
  }
  // Checked after the reads, so answers handled in this slice are reported before the search
  // completes.
  if (searching && !endDue && NowMs() >= searchEndsMs) endDue = true;
  if (searching && endDue) {
    // Both flags are cleared before the callback runs, so a callback that starts a new search does
    // not have it wiped out on return.
    searching = false;
    endDue = false;
    if (callback) callback(*this, kUpdateComplete, nullptr, user);
  }
}

void ServerBrowser::HandleDatagram(const uint8_t* bytes, int length, uint32_t from,
                                   uint16_t fromPort, uint32_t local) {
  if (!bytes || length <= 0 || length > MasterServerReporter::kReplyBytes) return;
  const uint64_t sent = SentAt(from, fromPort);
  // Answers come only to queries: a datagram from where none went is
  // someone else's.
  if (sent == 0) return;
  const bool thisHost = from == local || IpAddress(from, 0).Byte(0) == 127;
  const uint32_t address = thisHost ? Loopback() : from;

  BrowsedServer* server = Find(address, fromPort);
  // Datagrams from an unknown server gather in this local list, so junk creates no record. A
  // record is added only for a chunk worth keeping, which then moves into its pending list, or for
  // a whole valid reply.
  std::vector<std::vector<uint8_t>> fresh;
  auto& datagrams = server ? server->pending : fresh;
  datagrams.emplace_back(bytes, bytes + length);
  queryreply::Bytes reply;
  if (!queryreply::Reassemble(datagrams, reply)) {
    // A chunk of a reply in chunks waits for the others; anything else,
    // or more datagrams than a reply has, is dropped.
    const bool chunk = length >= 4 && std::memcmp(bytes, "EYE", 3) == 0;
    // The count includes the datagram just added: an eighth that completes the reply is used,
    // while an eighth that still leaves it incomplete discards them all.
    if (!chunk || int(datagrams.size()) >= kMostPendingDatagrams) {
      datagrams.clear();
      return;
    }
    if (!server && (server = Add(address, fromPort))) server->pending = std::move(fresh);
    return;
  }
  // Emptied before parsing, so a whole reply that proves invalid does not mix with the server's
  // next answer.
  datagrams.clear();
  queryreply::StatusReply status;
  long gamePort = 0;
  if (!queryreply::ReadStatusReply(reply, status) ||
      status.gameName != MasterServerReporter::kDefaultGameName ||
      !ReadNumber(status.gamePort.c_str(), gamePort) || gamePort < 1 || gamePort > 0xFFFF)
    return;
  if (!server && !(server = Add(address, fromPort))) return;
  server->port = uint16_t(gamePort);
  // Capped at 9998, one below kNoPing, so a very slow answer is not mistaken for no answer.
  server->ping = int(std::min<uint64_t>(NowMs() - sent, BrowsedServer::kNoPing - 1));
  server->answered = true;
  server->keys.clear();
  static const char* const kStatusKeys[7] = {"hostname", "gametype",   "mapname",   "gamever",
                                             "password", "numplayers", "maxplayers"};
  for (int i = 0; i < 7; ++i) server->keys.emplace_back(kStatusKeys[i], status.status[size_t(i)]);
  for (auto& rule : status.rules) server->keys.push_back(std::move(rule));
  if (callback) callback(*this, kServerUpdated, server, user);
}

void ServerBrowser::Sort(bool ascending, const char* key, Compare compare) {
  const std::string name = key ? key : "";
  const auto less = [&](const std::unique_ptr<BrowsedServer>& a,
                        const std::unique_ptr<BrowsedServer>& b) {
    // Descending order swaps the operands instead of negating the result. Equal servers then
    // compare false both ways, which stable_sort needs to keep their order.
    const BrowsedServer& first = ascending ? *a : *b;
    const BrowsedServer& second = ascending ? *b : *a;
    // A missing or non-numeric key counts as 0. A server that has not answered has ping 9999, so
    // it sorts towards the end of an ascending ping list.
    if (compare == kCompareNumber)
      return first.NumberValue(name.c_str(), 0) < second.NumberValue(name.c_str(), 0);
    const String left = name == "hostaddr" ? first.AddressText()
                                           : String(first.StringValue(name.c_str(), ""));
    const String right = name == "hostaddr" ? second.AddressText()
                                            : String(second.StringValue(name.c_str(), ""));
    return strcasecmp(left.AsChar() ? left.AsChar() : "", right.AsChar() ? right.AsChar() : "") <
           0;
  };
  std::stable_sort(servers.begin(), servers.end(), less);
}
