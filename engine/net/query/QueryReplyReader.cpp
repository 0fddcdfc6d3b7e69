#include "net/query/QueryReplyReader.h"

#include <algorithm>
#include <cstring>

namespace queryreply {

namespace {

constexpr size_t kChunkedSize = 1364;  // a first chunk: 1,360 bytes + stamp
constexpr size_t kFirstChunkBytes = 1360;
constexpr size_t kChunkBytes = 1356;

bool HasHeader(const Bytes& d) { return d.size() >= 4 && std::memcmp(d.data(), "EYE", 3) == 0; }

uint32_t StampOf(const Bytes& d) {
  const size_t at = d.size() - 4;
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
         uint32_t(d[at + 3]) << 24;
}

class Cursor {
 public:
  explicit Cursor(const Bytes& b) : bytes(b) {}
  bool AtEnd() const { return at == bytes.size(); }
  bool Byte(uint8_t& out) {
    if (at >= bytes.size()) return false;
    out = bytes[at++];
    return true;
  }
  bool Text(std::string& out) {
    uint8_t length = 0;
    if (!Byte(length) || length == 0 || bytes.size() - at < size_t(length - 1)) return false;
    out.assign(reinterpret_cast<const char*>(bytes.data() + at), length - 1);
    at += length - 1;
    return true;
  }
  // The byte 1 that ends the rules.
  bool EndOfRules() {
    if (at < bytes.size() && bytes[at] == 1) {
      ++at;
      return true;
    }
    return false;
  }

 private:
  const Bytes& bytes;
  size_t at = 4;
};

}  // namespace

bool IsChunked(const Bytes& first) {
  return first.size() == kChunkedSize && HasHeader(first) && first[3] == '1';
}

bool Complete(const std::vector<Bytes>& datagrams) {
  Bytes reply;
  return Reassemble(datagrams, reply);
}

bool Reassemble(const std::vector<Bytes>& datagrams, Bytes& reply) {
  if (datagrams.empty()) return false;
  // A reply in one datagram starts "EYE1"; "EYE2" and on are later chunks,
  // never a reply of their own.
  const Bytes& only = datagrams[0];
  const bool laterChunk = HasHeader(only) && only[3] != '1';
  if (datagrams.size() == 1 && !IsChunked(only) && !laterChunk) {
    reply = datagrams[0];
    return true;
  }
  std::vector<const Bytes*> chunks(datagrams.size(), nullptr);
  for (const Bytes& d : datagrams) {
    if (d.size() < 9 || !HasHeader(d)) return false;
    const int index = d[3] - '1';
    if (index < 0 || size_t(index) >= chunks.size() || chunks[size_t(index)]) return false;
    chunks[size_t(index)] = &d;
  }
  // A reply in chunks has two at least: one that fills the first chunk
  // exactly is closed by a second.
  if (!IsChunked(*chunks[0]) || chunks.size() < 2) return false;
  const uint32_t stamp = StampOf(*chunks[0]);
  Bytes joined(chunks[0]->begin(), chunks[0]->begin() + kFirstChunkBytes);
  for (size_t i = 1; i < chunks.size(); ++i) {
    const Bytes& c = *chunks[i];
    if (StampOf(c) != stamp) return false;
    const size_t body = c.size() - 8;
    const bool last = i + 1 == chunks.size();
    // Every chunk but the last is full; a reply that filled its last chunk
    // is closed by one more holding a single zero.
    if (last ? body >= kChunkBytes : body != kChunkBytes) return false;
    if (last && body == 1 && c[4] == 0 && i > 1) break;
    joined.insert(joined.end(), c.begin() + 4, c.end() - 4);
  }
  reply = std::move(joined);
  return true;
}

bool ReadStatusReply(const Bytes& reply, StatusReply& out) {
  if (reply.size() < 4 || std::memcmp(reply.data(), "EYE1", 4) != 0) return false;
  StatusReply read;
  Cursor c(reply);
  if (!c.Text(read.gameName) || !c.Text(read.gamePort)) return false;
  read.status.resize(7);
  for (std::string& field : read.status)
    if (!c.Text(field)) return false;
  while (!c.EndOfRules()) {
    std::pair<std::string, std::string> rule;
    if (!c.Text(rule.first) || !c.Text(rule.second)) return false;
    read.rules.push_back(std::move(rule));
  }
  while (!c.AtEnd()) {
    StatusPlayer player;
    if (!c.Byte(player.flags) || player.flags == 0 || player.flags > 0x3F) return false;
    for (int i = 0; i < 6; ++i)
      if ((player.flags & (1u << i)) && !c.Text(player.fields[i])) return false;
    read.players.push_back(std::move(player));
  }
  out = std::move(read);
  return true;
}

std::string FormatStatus(const StatusReply& reply) {
  std::string text = "game: " + reply.gameName + " on port " + reply.gamePort + "\n";
  if (reply.status.size() == 7) {
    const auto& s = reply.status;
    text += "name: " + s[0] + "\ntype: " + s[1] + "\nmap: " + s[2] + "\nversion: " + s[3] +
            "\npassworded: " + s[4] + "\nplayers: " + s[5] + "/" + s[6] + "\n";
  }
  for (const auto& rule : reply.rules) text += "rule " + rule.first + ": " + rule.second + "\n";
  for (const StatusPlayer& p : reply.players)
    text += "player: " + p.fields[0] + " (team " + p.fields[1] + ", skin " + p.fields[2] +
            ", score " + p.fields[3] + ", ping " + p.fields[4] + ")\n";
  return text;
}

}  // namespace queryreply
