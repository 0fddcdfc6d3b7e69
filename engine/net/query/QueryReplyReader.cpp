/*
 * Rebuilds a status reply from its datagrams, parses it and prints it as text. Reassemble orders
 * and joins the chunks, ReadStatusReply walks the joined bytes with a Cursor, and FormatStatus
 * turns the result into lines, passing each text through Printable. Reassemble and ReadStatusReply
 * hand over their result only on success, so a failed call leaves the caller's output as it was.
 */
#include "net/query/QueryReplyReader.h"

#include <algorithm>
#include <cstring>

namespace queryreply {

namespace {

constexpr size_t kChunkedSize = 1364;  // a first chunk: 1,360 bytes + stamp
constexpr size_t kFirstChunkBytes = 1360;
constexpr size_t kChunkBytes = 1356;

// The size test lets callers read d[3], the chunk digit, without a check of their own.
bool HasHeader(const Bytes& d) { return d.size() >= 4 && std::memcmp(d.data(), "EYE", 3) == 0; }

// Needs at least 4 bytes, or the unsigned subtraction wraps; Reassemble refuses anything under 9
// before it calls this.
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
  // The length byte counts itself: 5 means four characters follow, 1 is an empty string, and 0 is
  // refused before length - 1 is used.
  bool Text(std::string& out) {
    uint8_t length = 0;
    if (!Byte(length) || length == 0 || bytes.size() - at < size_t(length - 1)) return false;
    out.assign(reinterpret_cast<const char*>(bytes.data() + at), length - 1);
    at += length - 1;
    return true;
  }
  // The byte 1 that ends the rules.
  bool EndOfRules() {
    // An empty key would look the same, so this is asked only where a key may start; an empty
    // value's 1 is consumed by Text.
    if (at < bytes.size() && bytes[at] == 1) {
      ++at;
      return true;
    }
    return false;
  }

 private:
  const Bytes& bytes;
  // Starts past "EYE1"; ReadStatusReply checks those 4 bytes first, as AtEnd could never match on
  // a shorter reply.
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
    // With no index out of range or repeated, n datagrams fill all n slots, so no pointer used
    // below is null.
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
    // Header and stamp take 8 bytes. A 3,000-byte reply arrives as 1,360, 1,356 and 284 bytes of
    // content, so only the last body may fall short.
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
    // Six flags exist, so 0x3F is the highest value; 0x09 reads name and score into fields 0 and 3
    // and leaves the others empty.
    if (!c.Byte(player.flags) || player.flags == 0 || player.flags > 0x3F) return false;
    for (int i = 0; i < 6; ++i)
      if ((player.flags & (1u << i)) && !c.Text(player.fields[i])) return false;
    read.players.push_back(std::move(player));
  }
  out = std::move(read);
  return true;
}

std::string Printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    // The length of a well-formed UTF-8 character at i (0: none), C1
    // controls (U+0080 to U+009F) counted as none.
    size_t length = 0;
    if (b[i] >= 0x20 && b[i] < 0x7F) {
      length = 1;
    } else if (b[i] >= 0xC2 && b[i] <= 0xF4) {
      const size_t want = b[i] < 0xE0 ? 2 : b[i] < 0xF0 ? 3 : 4;
      // Tested before the continuation bytes are read, so a character cut off at the end of the
      // text is escaped, not read past.
      bool ok = i + want <= n;
      for (size_t k = 1; ok && k < want; ++k) ok = (b[i + k] & 0xC0) == 0x80;
      // No overlong forms, surrogates or code points past U+10FFFF.
      if (ok && want == 2) ok = !(b[i] == 0xC2 && b[i + 1] < 0xA0);
      if (ok && want == 3) ok = !(b[i] == 0xE0 && b[i + 1] < 0xA0) && !(b[i] == 0xED && b[i + 1] >= 0xA0);
      if (ok && want == 4) ok = !(b[i] == 0xF0 && b[i + 1] < 0x90) && !(b[i] == 0xF4 && b[i + 1] >= 0x90);
      if (ok) length = want;
    }
    if (length) {
      out.append(text, i, length);
      i += length;
      continue;
    }
    // One byte is escaped before trying again, so a valid character right after a bad byte
    // survives.
    out += "\\x";
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 15];
    ++i;
  }
  return out;
}

std::string FormatStatus(const StatusReply& reply) {
  const auto P = Printable;
  std::string text = "game: " + P(reply.gameName) + " on port " + P(reply.gamePort) + "\n";
  // ReadStatusReply always gives seven entries; a StatusReply filled otherwise may hold fewer, and
  // s[6] would be out of bounds.
  if (reply.status.size() == 7) {
    const auto& s = reply.status;
    text += "name: " + P(s[0]) + "\ntype: " + P(s[1]) + "\nmap: " + P(s[2]) + "\nversion: " + P(s[3]) +
            "\npassworded: " + P(s[4]) + "\nplayers: " + P(s[5]) + "/" + P(s[6]) + "\n";
  }
  for (const auto& rule : reply.rules) text += "rule " + P(rule.first) + ": " + P(rule.second) + "\n";
  for (const StatusPlayer& p : reply.players)
    text += "player: " + P(p.fields[0]) + " (team " + P(p.fields[1]) + ", skin " + P(p.fields[2]) +
            ", score " + P(p.fields[3]) + ", ping " + P(p.fields[4]) + ")\n";
  return text;
}

}  // namespace queryreply
