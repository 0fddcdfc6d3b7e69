// End to end across two processes on loopback: a server in a child process,
// a client here, on the real clock (only the order of events matters; the
// loops wait on the sockets, with a deadline against a hang).
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/net/NetTestSupport.h"

namespace nettest {
namespace {

void WaitForData(int socket, int ms) {
  pollfd p{socket, POLLIN, 0};
  poll(&p, 1, ms);
}

bool Before(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::steady_clock::now() < deadline;
}

// The child: serves until its client has opened its channel (exit 0), or
// gives up (exit 3).
[[noreturn]] void RunServer(int portPipe) {
  RecordingMenu menu;
  RecordingChannels channels;
  NetworkDevice2 server;
  server.SetLinks({&menu, &channels, nullptr, nullptr});
  if (!server.LowLayer_Open(0, true, "127.0.0.1") || !server.LowLayer_StartServer()) _exit(2);
  const uint16_t port = server.ownPort;
  if (write(portPipe, &port, sizeof(port)) != sizeof(port)) _exit(2);
  close(portPipe);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Before(deadline)) {
    WaitForData(server.socket, 50);
    server.PreTick();
    server.PostTick();
    if (server.PeerCount() == 1 && server.Peer(0)->clientNumber == 0 &&
        !channels.payloads.empty() && channels.payloads[0] == Bytes{10} &&
        server.ReadyForNetOpen(&server.Peer(0)->address))
      _exit(0);
  }
  _exit(3);
}

TEST(TwoProcesses, AClientConnectsToAServerInAnotherProcess) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeEnds[0]);
    RunServer(pipeEnds[1]);
  }
  close(pipeEnds[1]);
  uint16_t port = 0;
  ASSERT_EQ(read(pipeEnds[0], &port, sizeof(port)), ssize_t(sizeof(port)));
  close(pipeEnds[0]);

  RecordingMenu menu;
  NetworkDevice2 client;
  client.SetLinks({&menu, nullptr, nullptr, nullptr});
  ASSERT_TRUE(client.LowLayer_Open(0, false, ""));
  client.LowLayer_ConnectAsClient(IpAddress(Loopback(), port));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = -1;
  while (Before(deadline)) {
    WaitForData(client.socket, 50);
    client.PreTick();
    client.PostTick();
    if (waitpid(child, &status, WNOHANG) == child) break;
  }
  if (status == -1) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "server status " << status;
  ASSERT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
  EXPECT_EQ(client.ClientPeer()->clientNumber, 0);
  EXPECT_TRUE(menu.reports.empty());
}

}  // namespace
}  // namespace nettest
