// The local online services: the availability check and the HTTP layer,
// stepped as the engine steps it, against a tiny HTTP responder in this
// process (non-blocking, served from the same loop).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "net/services/GameSpyServices.h"
#include "platform/net/HttpLayer.h"

namespace {

// Answers each connection with one fixed response, then closes it.
class TinyHttpServer {
 public:
  explicit TinyHttpServer(std::string response) : response(std::move(response)) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(listener, 4);
    socklen_t n = sizeof(a);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~TinyHttpServer() {
    if (client >= 0) close(client);
    close(listener);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  // One step: accept, read the request, answer once it is whole.
  void Serve() {
    if (client < 0) {
      client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
      if (client < 0) return;
      request.clear();
    }
    char buffer[4096];
    const ssize_t n = read(client, buffer, sizeof(buffer));
    if (n > 0) request.append(buffer, size_t(n));
    if (request.find("\r\n\r\n") == std::string::npos) return;
    if (write(client, response.data(), response.size()) < 0) return;
    close(client);
    client = -1;
    ++served;
    lastRequest = request;
  }

  int served = 0;
  std::string lastRequest;

 private:
  std::string response;
  int listener = -1;
  int client = -1;
  uint16_t port = 0;
  std::string request;
};

struct Done {
  bool called = false;
  int request = 0;
  net::HttpResult result;
  static void Record(void* user, int request, const net::HttpResult& result) {
    Done* d = static_cast<Done*>(user);
    d->called = true;
    d->request = request;
    d->result = result;
  }
};

// Steps the layer as the engine would, serving between steps.
void StepUntil(net::HttpLayer& http, TinyHttpServer* server, const Done& done) {
  for (int i = 0; i < 2000 && !done.called; ++i) {
    http.Think();
    if (server) server->Serve();
    http.Wait(5);
  }
}

TEST(OnlineServices, AreUnavailableAtOnce) { EXPECT_FALSE(gamespy::IsAvailable()); }

TEST(OnlineServices, HttpGetsABodyStepByStep) {
  TinyHttpServer server("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello");
  net::HttpLayer http;
  ASSERT_TRUE(http.Start());
  Done done;
  const int id = http.Get(server.Url("/news.txt").c_str(), Done::Record, &done);
  ASSERT_GT(id, 0);
  // One step never waits for the answer.
  http.Think();
  EXPECT_FALSE(done.called);
  StepUntil(http, &server, done);
  ASSERT_TRUE(done.called);
  EXPECT_EQ(done.request, id);
  EXPECT_EQ(done.result.error, 0);
  EXPECT_EQ(done.result.status, 200);
  EXPECT_EQ(done.result.body, "hello");
  EXPECT_EQ(server.lastRequest.rfind("GET /news.txt HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(http.Running(), 0);
}

TEST(OnlineServices, HttpRefusesOtherSchemesAndStopsWithoutCallingBack) {
  net::HttpLayer http;
  EXPECT_EQ(http.Get("http://127.0.0.1:1/", Done::Record, nullptr), 0);  // not started
  ASSERT_TRUE(http.Start());
  Done file;
  ASSERT_GT(http.Get("file:///etc/hostname", Done::Record, &file), 0);
  StepUntil(http, nullptr, file);
  ASSERT_TRUE(file.called);
  EXPECT_NE(file.result.error, 0);
  EXPECT_TRUE(file.result.body.empty());

  TinyHttpServer silent("");
  Done never;
  ASSERT_GT(http.Get(silent.Url("/").c_str(), Done::Record, &never), 0);
  http.Think();
  EXPECT_EQ(http.Running(), 1);
  http.Stop();
  EXPECT_EQ(http.Running(), 0);
  EXPECT_FALSE(never.called);
  EXPECT_EQ(http.Get(silent.Url("/").c_str(), Done::Record, &never), 0);
}

}  // namespace
