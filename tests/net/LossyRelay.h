#pragma once
// A relay of our own on loopback between a client and a server that drops,
// reorders and duplicates datagrams (a fixed seed, so every run is the
// same).
#include <functional>
#include <random>
#include <vector>

#include "tests/net/NetTestSupport.h"

namespace nettest {

// Sits between a client and a server: the client talks to its front
// socket, the server sees its back socket as the client.
class LossyRelay {
 public:
  // Of every 100 datagrams while lossy: `dropPercent` are lost, 15 held back
  // behind the next one, 10 delivered twice.
  LossyRelay(uint16_t serverPort, uint32_t seed, int dropPercent = 20)
      : serverPort(serverPort), random(seed), dropPercent(dropPercent) {}

  IpAddress Front() const { return front.Address(); }
  void SetLossy(bool on) { lossy = on; }
  // Rewrites each datagram on its way to the server or to the client (a
  // cheating client, a link that damages what it carries); none when empty.
  std::function<void(Bytes&)> toServer, toClient;
  // A datagram of the test's own to the client, as from the server.
  void SendToClient(const Bytes& b) const { front.SendTo(clientPort, b); }

  // Moves everything waiting, each way.
  void Pump() {
    Bytes b;
    uint16_t from = 0;
    while (front.Receive(b, &from)) {
      clientPort = from;
      if (toServer) toServer(b);
      Forward(back, serverPort, b, heldForServer);
    }
    while (back.Receive(b)) {
      if (toClient) toClient(b);
      Forward(front, clientPort, b, heldForClient);
    }
    Release(back, serverPort, heldForServer);
    Release(front, clientPort, heldForClient);
  }

  int dropped = 0, duplicated = 0, reordered = 0;
  // The largest datagram that came through, either way.
  size_t largest = 0;

 private:
  void Forward(const TestSocket& out, uint16_t port, const Bytes& b, std::vector<Bytes>& held) {
    largest = b.size() > largest ? b.size() : largest;
    if (!lossy) {
      out.SendTo(port, b);
      return;
    }
    const int fate = int(random() % 100);
    if (fate < dropPercent) {
      ++dropped;
      return;
    }
    if (fate < dropPercent + 15) {
      // Held back until after the next datagram this way.
      ++reordered;
      held.push_back(b);
      return;
    }
    out.SendTo(port, b);
    if (fate < dropPercent + 25) {
      ++duplicated;
      out.SendTo(port, b);
    }
    Release(out, port, held);
  }
  static void Release(const TestSocket& out, uint16_t port, std::vector<Bytes>& held) {
    for (const Bytes& b : held) out.SendTo(port, b);
    held.clear();
  }

  TestSocket front, back;
  uint16_t serverPort;
  uint16_t clientPort = 0;
  std::mt19937 random;
  int dropPercent;
  bool lossy = false;
  std::vector<Bytes> heldForServer, heldForClient;
};

}  // namespace nettest
