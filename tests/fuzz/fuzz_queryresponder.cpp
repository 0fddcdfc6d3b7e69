// Arbitrary queries, from loopback, into a running query responder whose
// server description holds texts of any length (empty ones too) and up to
// 16 players, on a clock the input moves (tests/fuzz/FuzzQueryProgram.h
// gives the input's layout). Whatever arrives, nothing may crash or read
// outside a datagram, and every answer is the one its query asks for:
//
// - 's': nothing (the rate limits) or a status reply, one datagram or
//   chunks of at most 1,364 bytes, that puts back together into at most
//   6,144 bytes and reads field by field to its end as the description
//   wrote it: the status whole, then the rules and players in their order
//   (texts cut at 254 characters), a rule with an empty key left out, and
//   the others left out only when the whole would not fit;
// - 'p' shorter than 20 bytes: the datagram with 'P' first; 'g': nothing
//   (it spends the asking host's status budget) or "G" and the game name;
//   anything else (a 'v' too: no master is named): nothing.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "net/query/MasterServerReporter.h"
#include "net/query/QueryReplyReader.h"
#include "tests/fuzz/FuzzQueryProgram.h"
#include "tests/support/FakeClock.h"

namespace {

using queryreply::Bytes;
using Rule = std::pair<std::string, std::string>;

constexpr uint16_t kGamePort = 40000;

std::string Cut(const std::string& text) {
  return text.substr(0, size_t(MasterServerReporter::kLongestString));
}
size_t StringSize(const std::string& text) { return 1 + Cut(text).size(); }

struct Description : QueryReplySource {
  std::string host, map;
  std::vector<Rule> rules;
  std::vector<std::string> players;
  void FillStatus(MasterServerReporter& r) override {
    r.Status(host.c_str(), "type", map.c_str(), "1.0", 0, int(players.size()),
             int(fuzzquery::kMostPlayers));
  }
  void FillRules(MasterServerReporter& r) override {
    for (const Rule& rule : rules) r.AddRule(rule.first.c_str(), rule.second.c_str());
  }
  void FillPlayers(MasterServerReporter& r) override {
    for (const std::string& p : players) r.AddPlayer(p.c_str(), "team", "blue", "1", "2", "");
  }

  std::vector<std::string> Status() const {
    return {Cut(host),
            "type",
            Cut(map),
            "1.0",
            "0",
            std::to_string(players.size()),
            std::to_string(fuzzquery::kMostPlayers)};
  }
  // The rules a reply may hold, cut as the reply cuts them.
  std::vector<Rule> Rules() const {
    std::vector<Rule> kept;
    for (const Rule& rule : rules)
      if (!rule.first.empty()) kept.emplace_back(Cut(rule.first), Cut(rule.second));
    return kept;
  }
  // The reply's size with every item in it.
  size_t WholeSize() const {
    size_t size = 4 + StringSize("vexador") + StringSize(std::to_string(kGamePort)) + 1;
    for (const std::string& field : Status()) size += StringSize(field);
    for (const Rule& rule : Rules()) size += StringSize(rule.first) + StringSize(rule.second);
    for (const std::string& p : players) size += 1 + StringSize(p) + 5 + 5 + 2 + 2 + 1;
    return size;
  }
};

// Whether `part` is `whole` with some items left out, in order.
template <typename T>
bool InOrderFrom(const std::vector<T>& part, const std::vector<T>& whole) {
  size_t at = 0;
  for (const T& item : part) {
    while (at < whole.size() && !(item == whole[at])) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

void CheckStatus(const std::vector<Bytes>& replies, const Description& d) {
  if (replies.empty()) return;  // rate-limited
  for (const Bytes& datagram : replies)
    if (datagram.size() > size_t(MasterServerReporter::kSingleDatagramBelow)) std::abort();
  Bytes whole;
  queryreply::StatusReply read;
  if (!queryreply::Reassemble(replies, whole) ||
      whole.size() > size_t(MasterServerReporter::kReplyBytes) ||
      !queryreply::ReadStatusReply(whole, read))
    std::abort();
  if (read.gameName != "vexador" || read.gamePort != std::to_string(kGamePort) ||
      read.status != d.Status())
    std::abort();
  const std::vector<Rule> rules = d.Rules();
  std::vector<std::string> names, readNames;
  for (const std::string& p : d.players) names.push_back(Cut(p));
  for (const queryreply::StatusPlayer& p : read.players) {
    const std::string rest[] = {"team", "blue", "1", "2", ""};
    if (p.flags != 0x3F || !std::equal(rest, rest + 5, p.fields + 1)) std::abort();
    readNames.push_back(p.fields[0]);
  }
  if (!InOrderFrom(read.rules, rules) || !InOrderFrom(readNames, names)) std::abort();
  const bool everything =
      read.rules.size() == rules.size() && read.players.size() == d.players.size();
  if (d.WholeSize() <= size_t(MasterServerReporter::kReplyBytes) && !everything) std::abort();
}

void CheckOther(const std::string& query, const std::vector<Bytes>& replies) {
  std::vector<Bytes> expected;
  if (query[0] == 'p' && query.size() < size_t(MasterServerReporter::kPingBelow)) {
    expected.emplace_back(query.begin(), query.end());
    expected[0][0] = 'P';
  } else if (query[0] == 'g') {
    if (replies.empty()) return;  // rate-limited
    const std::string answer = "Gvexador";
    expected.emplace_back(answer.begin(), answer.end());
  }
  if (replies != expected) std::abort();
}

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
  // Every datagram waiting; one longer than any reply may be is kept
  // whole, so the checks see its size.
  std::vector<Bytes> Replies() const {
    std::vector<Bytes> all;
    uint8_t buffer[8192];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) >= 0;)
      all.emplace_back(buffer, buffer + n);
    return all;
  }
};

std::string Text(const uint8_t*& at, const uint8_t* end, size_t most) {
  const size_t n = size_t(end - at) < most ? size_t(end - at) : most;
  std::string s(reinterpret_cast<const char*>(at), n);
  at += n;
  for (char& c : s)
    if (c == 0) c = '0';
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Browser browser;
  FakeClock clock;
  Description description;
  MasterServerReporter reporter(&clock);
  reporter.SetSource(&description);
  if (!reporter.Init(kGamePort, true, "127.0.0.1", 0, nullptr, 0, 0)) return 0;
  const uint8_t* at = data;
  const uint8_t* end = data + size;
  description.host = Text(at, end, at < end ? *at++ : 0);
  description.map = Text(at, end, at < end ? *at++ : 0);
  const uint32_t loopback = htonl(INADDR_LOOPBACK);
  while (end - at >= 2) {
    const uint8_t op = *at++;
    const size_t length = size_t(*at++) * (op & fuzzquery::kSixteens ? 16 : 1);
    const std::string bytes = Text(at, end, length);
    switch (op & 3) {
      case fuzzquery::kQuery: {
        reporter.HandleQuery(bytes.data(), int(bytes.size()), loopback, browser.port);
        const std::vector<Bytes> replies = browser.Replies();
        if (bytes.empty()) {
          if (!replies.empty()) std::abort();
        } else if (bytes[0] == 's') {
          CheckStatus(replies, description);
        } else {
          CheckOther(bytes, replies);
        }
        break;
      }
      case fuzzquery::kWait:
        clock.AdvanceMs(length * 100);
        break;
      case fuzzquery::kPlayer:
        if (description.players.size() < fuzzquery::kMostPlayers)
          description.players.push_back(bytes);
        break;
      default:
        description.rules.push_back(fuzzquery::SplitRule(bytes));
        break;
    }
  }
  return 0;
}
