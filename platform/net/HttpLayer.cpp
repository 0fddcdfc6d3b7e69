/*
 * Runs HTTP GET requests side by side on one libcurl multi handle, driven by the caller's own
 * loop. Start must succeed before Get accepts a request; after that Think moves the transfers
 * along and hands finished ones to their completions, while Wait merely sleeps until there may be
 * work. A request leaves the list either by finishing in Think or by being dropped in Cancel or
 * Stop, which run no completion.
 */
#include "platform/net/HttpLayer.h"

#include <curl/curl.h>

#include <vector>

namespace net {

namespace {

// Kept on the heap because libcurl holds pointers to the transfer and its error buffer, which must
// not move when the list grows.
struct Transfer {
  int id = 0;
  CURL* easy = nullptr;
  HttpLayer::Completion done = nullptr;
  void* user = nullptr;
  std::string body;
  bool tooLarge = false;
  char errorText[CURL_ERROR_SIZE] = {};
};

// The size is checked before appending, so the body never exceeds kMaxBody. The flag lets Think
// tell this stop from other write errors.
size_t WriteBody(char* data, size_t size, size_t count, void* context) {
  Transfer* t = static_cast<Transfer*>(context);
  const size_t n = size * count;
  if (t->body.size() + n > HttpLayer::kMaxBody) {
    t->tooLarge = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  t->body.append(data, n);
  return n;
}

}  // namespace

struct HttpLayer::Impl {
  CURLM* multi = nullptr;
  // Remembers that curl_global_init succeeded, so it is matched by one cleanup and not repeated if
  // Start is retried.
  bool global = false;
  int nextId = 1;
  std::vector<Transfer*> transfers;

  void Drop(size_t index) {
    Transfer* t = transfers[index];
    // The easy handle must leave the multi handle before it is cleaned up, and the transfer must
    // outlive both steps.
    curl_multi_remove_handle(multi, t->easy);
    curl_easy_cleanup(t->easy);
    delete t;
    transfers.erase(transfers.begin() + long(index));
  }
};

HttpLayer::HttpLayer() : impl(std::make_unique<Impl>()) {}

HttpLayer::~HttpLayer() { Stop(); }

bool HttpLayer::Start() {
  if (impl->multi) return true;
  if (!impl->global) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
    impl->global = true;
  }
  impl->multi = curl_multi_init();
  return impl->multi != nullptr;
}

bool HttpLayer::Started() const { return impl->multi != nullptr; }

void HttpLayer::Think() {
  if (!impl->multi) return;
  int running = 0;
  curl_multi_perform(impl->multi, &running);
  // Finished transfers leave the list before their completions run, so a
  // completion may start or cancel requests freely.
  std::vector<std::pair<Transfer*, HttpResult>> finished;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(impl->multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    for (size_t i = 0; i < impl->transfers.size(); ++i) {
      Transfer* t = impl->transfers[i];
      if (t->easy != message->easy_handle) continue;
      HttpResult result;
      // Read before the handle is removed below, because the message does not survive that. An
      // HTTP status such as 404 is no error here: error stays 0 and status tells.
      result.error = int(message->data.result);
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &result.status);
      // The size limit comes first, since libcurl itself would report only a failed write; then
      // its detailed text, then the general one for the code.
      if (result.error != CURLE_OK)
        result.errorText = t->tooLarge       ? "body larger than the limit"
                           : t->errorText[0] ? t->errorText
                                             : curl_easy_strerror(message->data.result);
      // A failed transfer also hands over whatever part of its body had arrived.
      result.body.swap(t->body);
      curl_multi_remove_handle(impl->multi, t->easy);
      curl_easy_cleanup(t->easy);
      t->easy = nullptr;
      impl->transfers.erase(impl->transfers.begin() + long(i));
      finished.emplace_back(t, std::move(result));
      break;
    }
  }
  for (auto& [t, result] : finished) {
    if (t->done) t->done(t->user, t->id, result);
    delete t;
  }
}

// Tears down in reverse order of setup: transfers, multi handle, global state. A second call finds
// nothing left to do, and Start may be called again afterwards.
void HttpLayer::Stop() {
  if (!impl) return;
  while (!impl->transfers.empty()) impl->Drop(impl->transfers.size() - 1);
  if (impl->multi) curl_multi_cleanup(impl->multi);
  impl->multi = nullptr;
  if (impl->global) curl_global_cleanup();
  impl->global = false;
}

// Returns the request's id, or 0 when it could not be started, in which case the completion is not
// called.
int HttpLayer::Get(const char* url, Completion done, void* user) {
  if (!impl->multi || !url || !*url) return 0;
  CURL* easy = curl_easy_init();
  if (!easy) return 0;
  Transfer* t = new Transfer;
  t->easy = easy;
  t->done = done;
  t->user = user;
  // The chain stops at the first failure, and joining the multi handle comes last, so a failed
  // request was never added and needs only its easy handle cleaned up. Redirects are held to the
  // same two protocols as the first URL.
  const bool set = curl_easy_setopt(easy, CURLOPT_URL, url) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 15L) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_TIMEOUT, 120L) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_WRITEDATA, t) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorText) == CURLE_OK &&
                   curl_multi_add_handle(impl->multi, easy) == CURLM_OK;
  if (!set) {
    curl_easy_cleanup(easy);
    delete t;
    return 0;
  }
  t->id = impl->nextId++;
  if (impl->nextId <= 0) impl->nextId = 1;
  impl->transfers.push_back(t);
  return t->id;
}

// An id that is not in the list is ignored.
void HttpLayer::Cancel(int request) {
  for (size_t i = 0; i < impl->transfers.size(); ++i)
    if (impl->transfers[i]->id == request) {
      impl->Drop(i);
      return;
    }
}

int HttpLayer::Running() const { return int(impl->transfers.size()); }

// Returns after ms milliseconds at the latest, sooner on socket activity. It transfers nothing
// itself, so Think has to follow.
void HttpLayer::Wait(int ms) {
  if (!impl->multi) return;
  int ready = 0;
  curl_multi_poll(impl->multi, nullptr, 0, ms, &ready);
}

}  // namespace net
