#pragma once
// A serving device in a child process, for tests that ask it as a stranger
// would (the query tool, a server browser): it serves on the game port
// given (0: any free one) and the interface given ("": every address),
// runs the scripts given against it and polls until the test kills it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "net/query/ResponderQueryLink.h"
#include "netgame/lib/NetLibrary.h"
#include "tests/net/NetTestSupport.h"

namespace nettest {

class ServingChildTest : public NetTest {
 protected:
  // The child's query port; 0 when it could not serve.
  uint16_t ServeInChild(uint16_t gamePort, const char* interfaceText, const char* scripts) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    child = fork();
    if (child == 0) {
      close(ends[0]);
      MasterServerReporter reporter(&clock);
      ResponderQueryLink link(&reporter);
      NetworkDevice2& server = NewDevice(serverMenu);
      server.SetLinks({&serverMenu, &channels, nullptr, &link});
      server.isPublic = true;
      const bool bound = interfaceText[0] ? server.LowLayer_Open(gamePort, true, interfaceText)
                                          : server.LowLayer_Open(gamePort, false, "");
      if (!bound || !server.LowLayer_StartServer()) _exit(2);
      SetNetLibraryDevice(&server);
      GScript.DoBuffer(scripts, "=server");
      const uint16_t port = reporter.QueryPort();
      if (write(ends[1], &port, sizeof port) != sizeof port) _exit(2);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < deadline) {
        server.PreTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      _exit(3);
    }
    close(ends[1]);
    uint16_t port = 0;
    EXPECT_EQ(read(ends[0], &port, sizeof port), ssize_t(sizeof port));
    close(ends[0]);
    return port;
  }
  void TearDown() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    NetTest::TearDown();
  }
  pid_t child = -1;
};

}  // namespace nettest
