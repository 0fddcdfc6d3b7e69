// querytool: asks a server's query port one query and prints the answer.
//
//   querytool HOST PORT KIND
//
// PORT is the query port (the game port + 123 unless the server chose
// another). KIND: s the status (name, map, players, rules), p a ping
// (public servers answer), g the game name, v a verification (answered to
// the master servers' network only). A server's texts are printed with
// their control characters escaped (\xHH). Exit status: 0 answered, 1 no answer
// within two seconds or an answer that does not read, 2 wrong arguments
// or no socket.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/query/QueryReplyReader.h"
#include "platform/net/UdpSocket.h"
#include "system/wiring/EngineWiring.h"

namespace {

constexpr int kWaitMs = 2000;
// A status reply has at most 5 chunks; a few more datagrams are strays.
constexpr int kMostDatagrams = 8;

int Usage() {
  std::fprintf(stderr, "usage: querytool HOST PORT KIND (KIND: s, p, g or v)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  if (argc != 4 || std::strlen(argv[3]) != 1 || !std::strchr("spgv", argv[3][0])) return Usage();
  const long port = std::strtol(argv[2], nullptr, 10);
  uint32_t address = 0;
  if (port <= 0 || port > 0xFFFF ||
      !(net::ParseDottedQuad(argv[1], address) || net::LookupIPv4(argv[1], address))) {
    std::fprintf(stderr, "querytool: no such server: %s %s\n", argv[1], argv[2]);
    return 2;
  }
  const int socket = net::OpenUdp();
  if (socket < 0 || !net::BindUdp(socket, 0, 0) || !net::SetNonBlocking(socket)) {
    std::fprintf(stderr, "querytool: no socket\n");
    return 2;
  }
  const char kind = argv[3][0];
  // A ping echoes its bytes; a verification carries 8 bytes to mix.
  const std::string query = kind == 'p' ? "pquerytool" : kind == 'v' ? "v01234567" : std::string(1, kind);
  net::Send(socket, query.data(), int(query.size()), address, uint16_t(port));

  std::vector<queryreply::Bytes> received;
  char buffer[65536];
  while (int(received.size()) < kMostDatagrams && net::DatagramWaiting(socket, kWaitMs)) {
    net::Received from;
    const int n = net::Receive(socket, buffer, int(sizeof buffer), from);
    if (n <= 0) continue;
    received.emplace_back(buffer, buffer + n);
    if (kind != 's' || queryreply::Complete(received)) break;
  }
  net::CloseUdp(socket);
  if (received.empty()) {
    std::fprintf(stderr, "querytool: no answer from %s:%ld\n", argv[1], port);
    return 1;
  }
  const queryreply::Bytes& first = received[0];
  switch (kind) {
    case 's': {
      queryreply::Bytes reply;
      queryreply::StatusReply status;
      if (!queryreply::Reassemble(received, reply) || !queryreply::ReadStatusReply(reply, status)) {
        std::fprintf(stderr, "querytool: the status reply does not read\n");
        return 1;
      }
      std::fputs(queryreply::FormatStatus(status).c_str(), stdout);
      return 0;
    }
    case 'p':
      if (first.empty() || first[0] != 'P') return 1;
      std::printf("ping answered: %zu bytes\n", first.size());
      return 0;
    case 'g':
      if (first.empty() || first[0] != 'G') return 1;
      std::printf("game: %s\n",
                  queryreply::Printable(std::string(first.begin() + 1, first.end())).c_str());
      return 0;
    default:
      if (first.size() != 5 || first[0] != 'V') return 1;
      std::printf("verification: %08x\n", unsigned(first[1]) | unsigned(first[2]) << 8 |
                                               unsigned(first[3]) << 16 | unsigned(first[4]) << 24);
      return 0;
  }
}
