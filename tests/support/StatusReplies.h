#pragma once
// Status replies of a server's query port, made byte by byte for tests that
// hand them to a server browser (the layout is in
// engine/net/query/MasterServerReporter.h).

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace statusreply {

using Bytes = std::vector<uint8_t>;

struct Server {
  std::string game = "vexador";
  std::string gamePort = "3455";
  // Host name, game type, map, version, passworded, players, most players.
  std::vector<std::string> status = {"Sample", "Free For All", "DM_Sample", "", "0", "1", "8"};
  std::vector<std::pair<std::string, std::string>> rules;
};

inline void Put(Bytes& out, const std::string& text) {
  out.push_back(uint8_t(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
}

inline Bytes Reply(const Server& server) {
  Bytes out = {'E', 'Y', 'E', '1'};
  Put(out, server.game);
  Put(out, server.gamePort);
  for (const std::string& field : server.status) Put(out, field);
  for (const auto& [key, value] : server.rules) {
    Put(out, key);
    Put(out, value);
  }
  out.push_back(1);
  return out;
}

// The reply cut into chunks as a responder sends a long one: 1,360 bytes,
// then "EYE<n>" chunks of 1,356, each followed by the stamp.
inline std::vector<Bytes> Chunks(const Bytes& reply, uint32_t stamp = 0x1234567u) {
  const auto stamped = [stamp](Bytes chunk) {
    for (int i = 0; i < 4; ++i) chunk.push_back(uint8_t(stamp >> (8 * i)));
    return chunk;
  };
  std::vector<Bytes> chunks;
  chunks.push_back(stamped(Bytes(reply.begin(), reply.begin() + 1360)));
  size_t at = 1360;
  for (char n = '2'; at < reply.size(); ++n) {
    const size_t take = std::min<size_t>(1356, reply.size() - at);
    Bytes chunk = {'E', 'Y', 'E', uint8_t(n)};
    chunk.insert(chunk.end(), reply.begin() + long(at), reply.begin() + long(at + take));
    chunks.push_back(stamped(chunk));
    at += take;
  }
  return chunks;
}

}  // namespace statusreply
