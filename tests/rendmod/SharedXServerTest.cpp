// The display tests' shared X server: one server for the program, started
// again after it died, and admitting only clients that hold its cookie.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/SharedXServer.h"

namespace {

// The cookie in a client's authority file (the last field of its entry).
std::string CookieOf(const SharedXServer::Client& client) {
  std::ifstream file(client.authority, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return bytes.size() >= 16 ? bytes.substr(bytes.size() - 16) : std::string();
}

// A connection to the server's local socket, -1 when none is made: its
// abstract name first, as X clients connect, then its path. The path in
// /tmp is shared by every network namespace while abstract names are not,
// so a server of another namespace (tests run under unshare -n beside
// these) can take the path of a display number that is free in its own.
int XConnect(const std::string& display) {
  const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
  for (const bool abstract : {true, false}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
    path.copy(address.sun_path + offset, sizeof address.sun_path - offset - 1);
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
    close(fd);
  }
  return -1;
}

// Sends an X connection's setup with the given cookie on an open connection
// and gives the first byte of the server's answer: 1 admitted, 0 refused
// (or closed without an answer), -1 not sent. Closes the connection.
int XSetupAnswer(int fd, const std::string& cookie) {
  if (fd < 0) return -1;
  const std::string name = "MIT-MAGIC-COOKIE-1";  // 18 bytes, padded to 20
  std::vector<unsigned char> setup = {
      'l', 0, 11, 0, 0, 0, uint8_t(name.size()), 0, uint8_t(cookie.size()), 0, 0, 0};
  setup.insert(setup.end(), name.begin(), name.end());
  setup.resize(setup.size() + 2);
  setup.insert(setup.end(), cookie.begin(), cookie.end());
  int answer = -1;
  unsigned char first = 0;
  if (send(fd, setup.data(), setup.size(), MSG_NOSIGNAL) == ssize_t(setup.size())) {
    ssize_t got;
    do got = read(fd, &first, 1);
    while (got < 0 && errno == EINTR);
    // A server that refuses may close the connection before its answer
    // is read (a reset drops the answer): that is a refusal too.
    if (got == 1)
      answer = first;
    else if (got == 0 || errno == ECONNRESET)
      answer = 0;
  } else if (errno == EPIPE || errno == ECONNRESET) {
    answer = 0;  // closed by the server before the setup was sent
  }
  close(fd);
  return answer;
}

int XConnectionAnswer(const std::string& display, const std::string& cookie) {
  return XSetupAnswer(XConnect(display), cookie);
}

TEST(SharedXServerTest, OneServerServesEveryTestOfTheProgramAndAdmitsOnlyItsCookie) {
  SharedXServer::Client first, second;
  std::string why;
  if (!SharedXServer::Get().Connect(first, why)) GTEST_SKIP() << why;
  const pid_t pid = SharedXServer::Get().Pid();
  ASSERT_TRUE(SharedXServer::Get().Connect(second, why)) << why;
  EXPECT_EQ(SharedXServer::Get().Pid(), pid);
  EXPECT_EQ(second.display, first.display);
  EXPECT_EQ(second.authority, first.authority);

  const std::string cookie = CookieOf(first);
  ASSERT_EQ(cookie.size(), 16u);
  std::string wrong = cookie;
  wrong[0] = char(wrong[0] ^ 0x5a);
  struct Case {
    const char* what;
    std::string cookie;
    int answer;
  };
  for (const Case& c : {Case{"its cookie", cookie, 1}, Case{"another cookie", wrong, 0},
                        Case{"no cookie", std::string(), 0}})
    EXPECT_EQ(XConnectionAnswer(first.display, c.cookie), c.answer) << c.what;
}

TEST(SharedXServerTest, AServerThatDiedIsStartedAgain) {
  SharedXServer::Client before, after;
  std::string why;
  if (!SharedXServer::Get().Connect(before, why)) GTEST_SKIP() << why;
  const pid_t pid = SharedXServer::Get().Pid();
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  // Reaped by the next Connect, which must notice the death.
  for (int i = 0; i < 1000; ++i) {
    siginfo_t info = {};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      break;
    usleep(10000);
  }
  ASSERT_TRUE(SharedXServer::Get().Connect(after, why)) << why;
  EXPECT_NE(SharedXServer::Get().Pid(), pid);
  EXPECT_EQ(XConnectionAnswer(after.display, CookieOf(after)), 1);
}

// A server that does not end on SIGTERM (stopped here; Xvfb has been seen
// to take the signal and wait on) does not hold the program at its exit.
TEST(SharedXServerTest, AServerThatDoesNotEndOnTermDoesNotHoldTheProgramAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SharedXServer::Client client;
  std::string why;
  if (!SharedXServer::Get().Connect(client, why)) GTEST_SKIP() << why;
  EXPECT_EXIT(
      {
        // The child's own server (a re-run program has none yet).
        SharedXServer::Client own;
        std::string ownWhy;
        if (!SharedXServer::Get().Connect(own, ownWhy)) std::_Exit(2);
        kill(SharedXServer::Get().Pid(), SIGSTOP);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A program being started connects, and before it has sent its setup (a
// busy machine may hold it there for long) a probe such as xwininfo comes
// and goes: the server must not take the probe's leaving, as the last
// client's, for a reason to reset and drop the program's connection.
TEST(SharedXServerTest, AConnectionNotYetSetUpOutlivesTheLastClientsLeaving) {
  SharedXServer::Client client;
  std::string why;
  if (!SharedXServer::Get().Connect(client, why)) GTEST_SKIP() << why;
  const std::string cookie = CookieOf(client);
  const int starting = XConnect(client.display);
  ASSERT_GE(starting, 0);
  EXPECT_EQ(XConnectionAnswer(client.display, cookie), 1) << "the probe";
  usleep(300000);  // a reset would be under way by now
  EXPECT_EQ(XSetupAnswer(starting, cookie), 1) << "the program that was starting";
}

}  // namespace
