#pragma once
// The engine's HTTP layer: GET requests on one libcurl multi handle that
// the engine steps once per frame pass, so no transfer ever waits or runs
// on a thread of its own.
//
// Life: Start (at engine start) makes the multi handle; Think moves every
// transfer as far as it can without waiting and calls the completion of
// each one that ended, on the caller's thread; Stop (at engine end) drops
// the transfers that still run without calling their completions.
//
// What is fetched is outside data: only http and https are used (also
// after a redirect, at most five), TLS certificates are verified, a body
// larger than kMaxBody ends its transfer with an error, and a transfer
// that takes longer than two minutes fails. Completions may start or
// cancel requests. Main thread only.

#include <cstddef>
#include <memory>
#include <string>

namespace net {

struct HttpResult {
  // 0 when the transfer completed (whatever the status); else libcurl's
  // error number.
  int error = 0;
  // The HTTP status, 0 when none arrived.
  long status = 0;
  std::string body;
  // libcurl's words for the error; empty on success.
  std::string errorText;
};

class HttpLayer {
 public:
  static constexpr size_t kMaxBody = 16u << 20;

  using Completion = void (*)(void* user, int request, const HttpResult& result);

  HttpLayer();
  ~HttpLayer();
  HttpLayer(const HttpLayer&) = delete;
  HttpLayer& operator=(const HttpLayer&) = delete;

  // False when libcurl cannot start; the layer then refuses requests.
  bool Start();
  bool Started() const;
  void Think();
  void Stop();

  // A request number (> 0), or 0 when the layer is stopped or the URL is
  // refused. done may be null.
  int Get(const char* url, Completion done, void* user);
  // Drops the request without calling its completion.
  void Cancel(int request);
  int Running() const;
  // Waits at most ms milliseconds for activity on the transfers (tools and
  // tests that drive Think in a loop; the engine never calls it).
  void Wait(int ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace net
