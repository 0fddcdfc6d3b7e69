// Arbitrary queries, from loopback, into a running query responder whose
// server description holds texts of any length and up to 16 players, on
// a clock the input moves. Whatever arrives, nothing may crash or read
// outside a datagram, no datagram sent is longer than 1,364 bytes, and
// every status reply (one datagram or chunks) puts back together into at
// most 6,144 bytes that read field by field to their end.
//
// Input: a few description bytes, then records: [op][length][bytes]:
// op & 3 = 0 a query of those bytes, 1 the clock moves length * 100 ms,
// 2 a player slot is filled from the bytes, 3 the rules grow by a pair.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "net/query/MasterServerReporter.h"
#include "tests/support/FakeClock.h"
#include "tools/querytool/QueryReplyReader.h"

namespace {

struct Description : QueryReplySource {
  std::string host, map;
  std::vector<std::pair<std::string, std::string>> rules;
  std::vector<std::string> players;
  void FillStatus(MasterServerReporter& r) override {
    r.Status(host.c_str(), "type", map.c_str(), "1.0", 0, int(players.size()), 16);
  }
  void FillRules(MasterServerReporter& r) override {
    for (const auto& rule : rules) r.AddRule(rule.first.c_str(), rule.second.c_str());
  }
  void FillPlayers(MasterServerReporter& r) override {
    for (const std::string& p : players) r.AddPlayer(p.c_str(), "team", "blue", "1", "2", "");
  }
};

// A loopback socket the replies come back to.
struct Browser {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  uint16_t port = 0;
  Browser() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  std::vector<querytool::Bytes> Replies() const {
    std::vector<querytool::Bytes> all;
    uint8_t buffer[8192];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) >= 0;) {
      if (n > 1364) std::abort();
      all.emplace_back(buffer, buffer + n);
    }
    return all;
  }
};

std::string Text(const uint8_t*& at, const uint8_t* end, size_t most) {
  const size_t n = size_t(end - at) < most ? size_t(end - at) : most;
  std::string s(reinterpret_cast<const char*>(at), n);
  at += n;
  for (char& c : s)
    if (c == 0) c = '0';  // texts reach the reply as C texts
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Browser browser;
  FakeClock clock;
  Description description;
  MasterServerReporter reporter(&clock);
  reporter.SetSource(&description);
  if (!reporter.Init(40000, true, "127.0.0.1", 0, nullptr, 0, 0)) return 0;
  const uint8_t* at = data;
  const uint8_t* end = data + size;
  description.host = Text(at, end, at < end ? *at++ : 0);
  description.map = Text(at, end, at < end ? *at++ : 0);
  const uint32_t loopback = htonl(INADDR_LOOPBACK);
  while (end - at >= 2) {
    const uint8_t op = *at++;
    const size_t length = size_t(*at++) * (op & 0x80 ? 16 : 1);
    const std::string bytes = Text(at, end, length);
    switch (op & 3) {
      case 0: {
        reporter.HandleQuery(bytes.data(), int(bytes.size()), loopback, browser.port);
        const std::vector<querytool::Bytes> replies = browser.Replies();
        if (!bytes.empty() && bytes[0] == 's' && !replies.empty()) {
          querytool::Bytes whole;
          querytool::StatusReply read;
          if (!querytool::Reassemble(replies, whole) || whole.size() > 6144 ||
              !querytool::ReadStatusReply(whole, read))
            std::abort();
        }
        break;
      }
      case 1: clock.AdvanceMs(length * 100); break;
      case 2:
        if (description.players.size() < 16) description.players.push_back(bytes);
        break;
      default:
        description.rules.emplace_back(bytes.substr(0, bytes.size() / 2),
                                       bytes.substr(bytes.size() / 2));
        break;
    }
  }
  return 0;
}
