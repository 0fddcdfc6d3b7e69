#pragma once
// The program fuzz_queryresponder runs: the server's description, then
// operations, until the input ends. The seed maker writes programs through
// Program, the target reads them.
//
//   byte      host name length, then that many bytes
//   byte      map name length, then that many bytes
//   records   [op][length][that many bytes]; a length with op bit 7 set
//             counts sixteens (up to 4,080 bytes)
//   op & 3    0 query    the bytes arrive from loopback as one datagram
//             1 wait     the clock moves length x 100 ms (the bytes are
//                        skipped)
//             2 player   a player slot is filled, named by the bytes (at
//                        most 16; later ones are dropped)
//             3 rule     the rules grow by a pair: the bytes before the
//                        first '=' the key, those after it the value; with
//                        no '=', the first half the key, the rest the value
//
// Zero bytes in a text become '0': the texts reach the reply as C texts.
// An input cut short ends its last text early.

#include <cstdint>
#include <string>
#include <utility>

namespace fuzzquery {

enum Op : uint8_t { kQuery, kWait, kPlayer, kRule };
constexpr uint8_t kSixteens = 0x80;
constexpr size_t kMostPlayers = 16;

// A rule record's bytes as key and value.
inline std::pair<std::string, std::string> SplitRule(const std::string& bytes) {
  const size_t equals = bytes.find('=');
  if (equals == std::string::npos)
    return {bytes.substr(0, bytes.size() / 2), bytes.substr(bytes.size() / 2)};
  return {bytes.substr(0, equals), bytes.substr(equals + 1)};
}

// Writes programs for the seeds.
class Program {
 public:
  Program(const std::string& host, const std::string& map) {
    Text(host);
    Text(map);
  }
  Program& Query(const std::string& datagram) { return Record(kQuery, datagram); }
  Program& Wait(uint8_t tenths) { return Record(kWait, std::string(tenths, '.')); }
  Program& Player(const std::string& name) { return Record(kPlayer, name); }
  // A key holding no '='.
  Program& Rule(const std::string& key, const std::string& value) {
    return Record(kRule, key + "=" + value);
  }
  const std::string& Bytes() const { return bytes; }

 private:
  void Text(const std::string& text) {
    bytes.push_back(char(uint8_t(text.size())));
    bytes += text.substr(0, 255);
  }
  // Up to 255 bytes as they are; longer ones padded with 'x' to sixteens.
  Program& Record(Op op, std::string body) {
    if (body.size() <= 255) {
      bytes.push_back(char(op));
      bytes.push_back(char(body.size()));
    } else {
      body.resize((body.size() + 15) / 16 * 16, 'x');
      bytes.push_back(char(op | kSixteens));
      bytes.push_back(char(body.size() / 16));
    }
    bytes += body;
    return *this;
  }
  std::string bytes;
};

}  // namespace fuzzquery
