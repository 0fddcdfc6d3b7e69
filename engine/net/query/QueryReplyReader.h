#pragma once
// Reading a server's answers to the query port's queries, for the server
// browser (ServerBrowser.h), the query tool and the tests: the status reply put back together from its chunks
// and read field by field (the layout is in
// engine/net/query/MasterServerReporter.h).
//
// The bytes come from the network: every read is bounds-checked, and a
// reply that is cut short, runs past its bytes or holds bytes after its
// last player is refused whole (false, the result untouched).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace queryreply {

using Bytes = std::vector<uint8_t>;

struct StatusPlayer {
  uint8_t flags = 0;
  // In flag order: name, team, skin, score, ping, time; empty when the
  // flag is clear.
  std::string fields[6];
};

struct StatusReply {
  std::string gameName, gamePort;
  // Host name, game type, map, version, passworded, players, most players
  // (every reply holds them, read by position: an empty host name is the
  // byte 1, as the rules' end is).
  std::vector<std::string> status;
  std::vector<std::pair<std::string, std::string>> rules;
  std::vector<StatusPlayer> players;
};

// Whether a first datagram is the start of a reply in chunks.
bool IsChunked(const Bytes& first);
// The reply from its datagrams in the order received: one datagram, or
// chunks ("EYE1" ... each followed by a 4-byte stamp) in any order. False
// for chunks missing, repeated, out of sequence or of different stamps.
bool Reassemble(const std::vector<Bytes>& datagrams, Bytes& reply);
// Whether the datagrams received so far make a whole reply.
bool Complete(const std::vector<Bytes>& datagrams);
bool ReadStatusReply(const Bytes& reply, StatusReply& out);

// A server's text made safe for a terminal: control characters (below
// 0x20, 0x7F, and U+0080 to U+009F) and bytes that are no well-formed UTF-8
// become \xHH; the rest stays as it was.
std::string Printable(const std::string& text);
// The reply as the tool prints it, every text through Printable.
std::string FormatStatus(const StatusReply& reply);

}  // namespace queryreply
