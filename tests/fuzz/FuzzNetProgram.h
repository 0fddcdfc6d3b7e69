#pragma once
// The program fuzz_netdevice runs: one byte choosing the device under test,
// then operations, each an op byte and its operands, until the input ends.
// The seed maker writes programs through Program, the target reads them.
//
//   byte 0      mode % 3: 0 a server, 1 a client waiting for its challenge,
//               2 a client connected to its server; bit 0 of mode / 3: the
//               socket on every address (else on 127.0.0.1); bit 0 of
//               mode / 6: a client keeps the kernel's refused-port reports
//               (else only op 9 reports)
//   op % 12     operands
//   0 raw       from, u16 length % 1401, that many bytes
//   1 command   from, command byte, length byte, that many body bytes
//               (after FF FF FF FF)
//   2 ask       from (GetChallenge)
//   3 connect   from, spectator, flags (bit 0 the challenge the server
//               gave, bit 1 the right version, bit 2 the right net
//               version), length byte, that many password bytes
//   4 packet    from, u32 sequence word, u32 acknowledgement word, length
//               byte, that many payload bytes (big-endian header)
//   5 tick      milliseconds / 50, then PreTick and PostTick
//   6 challenge from the server: 10 challenge bytes, flag byte
//   7 welcome   from the server: ClientConnect with a number byte
//   8 at        a byte v: the datagrams after it came to the machine's
//               address 127.79.0.v (v 0: unknown)
//   9 refused   from: a report that a datagram to that address met a
//               closed port
//   10 channel  from, state byte, count byte, then count % 8 + 1 messages
//               (kind byte: message 10 + kind % 9; length byte; that many
//               body bytes): the messages as the payload of the packet the
//               peer at that address takes next (the sequence after its
//               last), after setting that peer's state to state % 6 (5:
//               left as it is)
//   11 frame    from, back byte, u16 length % 1401, that many bytes: a
//               frame (kind 16) from that peer in the playing state (a
//               peer not playing yet starts it, its frame history fresh):
//               a world frame to a client, whose frame number (bytes 5-8)
//               is replaced by its newest action's number minus back % 4,
//               or an action frame to a server, whose number (bytes 1-4)
//               becomes its newest entry's plus 1 + back % 4
//
// "from" is a big-endian u16 naming the sender: 0xFFFF the client's server
// (127.78.0.1:3), any other v the host 127.77.0.1 + (v >> 5) at port
// 1 + (v & 31): 2048 hosts, 32 ports each, where nothing listens.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzznet {

enum Op : uint8_t {
  kRaw,
  kCommand,
  kAsk,
  kConnect,
  kPacket,
  kTick,
  kChallenge,
  kWelcome,
  kAt,
  kRefused,
  kChannel,
  kFrame,
  kOpCount
};
// Mode bits above the device kind.
constexpr uint8_t kEveryAddress = 3;
constexpr uint8_t kKernelReports = 6;
constexpr uint16_t kFromServer = 0xFFFF;

// Writes programs for the seeds.
class Program {
 public:
  explicit Program(uint8_t mode) { bytes.push_back(char(mode)); }
  Program& Ask(uint16_t from) { return Byte(kAsk).From(from); }
  Program& Connect(uint16_t from, uint8_t spectator, uint8_t flags, const std::string& password) {
    Byte(kConnect).From(from).Byte(spectator).Byte(flags).Byte(uint8_t(password.size()));
    bytes += password;
    return *this;
  }
  Program& Packet(uint16_t from, uint32_t sequence, uint32_t ack, const std::string& payload) {
    Byte(kPacket).From(from);
    Word(sequence);
    Word(ack);
    Byte(uint8_t(payload.size()));
    bytes += payload;
    return *this;
  }
  Program& Command(uint16_t from, uint8_t command, const std::string& body) {
    Byte(kCommand).From(from).Byte(command).Byte(uint8_t(body.size()));
    bytes += body;
    return *this;
  }
  Program& Tick(uint8_t fifties) { return Byte(kTick).Byte(fifties); }
  Program& Challenge(const std::string& ten) {
    Byte(kChallenge);
    bytes += ten.substr(0, 10);
    return Byte(0);
  }
  Program& Welcome(uint8_t number) { return Byte(kWelcome).Byte(number); }
  Program& At(uint8_t local) { return Byte(kAt).Byte(local); }
  Program& Refused(uint16_t to) { return Byte(kRefused).From(to); }
  // Channel messages, each its kind (10 to 18) and body, to the peer at
  // `from` in the state (5: as it is).
  Program& Channel(uint16_t from, uint8_t state,
                   const std::vector<std::pair<uint8_t, std::string>>& messages) {
    Byte(kChannel).From(from).Byte(state).Byte(uint8_t(messages.size() - 1));
    for (const auto& [kind, body] : messages) {
      Byte(uint8_t(kind - 10)).Byte(uint8_t(body.size()));
      bytes += body;
    }
    return *this;
  }
  // A frame from the peer at `from` (op 11).
  Program& Frame(uint16_t from, uint8_t back, const std::string& body) {
    Byte(kFrame).From(from).Byte(back);
    Byte(uint8_t(body.size())).Byte(uint8_t(body.size() >> 8));
    bytes += body;
    return *this;
  }
  const std::string& Bytes() const { return bytes; }

 private:
  Program& Byte(uint8_t b) {
    bytes.push_back(char(b));
    return *this;
  }
  Program& From(uint16_t from) { return Byte(uint8_t(from >> 8)).Byte(uint8_t(from)); }
  void Word(uint32_t w) {
    for (int shift = 24; shift >= 0; shift -= 8) Byte(uint8_t(w >> shift));
  }
  std::string bytes;
};

}  // namespace fuzznet
