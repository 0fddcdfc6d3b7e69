/*
 * Fetches one http or https file into a temporary file with libcurl and renames it over the target
 * once it is complete. Run parses the address, makes the temporary and blocks in
 * curl_easy_perform, while the callbacks share a Session on its stack: they report progress, check
 * status and size, write the body and watch the abort flag. A callback that stops the transfer
 * records its cause in the Session, and that cause outranks libcurl's own code. Run then words the
 * result and either syncs, closes and renames the file or removes it.
 */
#include "updater/http/HttpTransfer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "updater/http/UpdaterTexts.h"
#include "updater/update/TemporaryLedger.h"

namespace updater {
namespace {

// ParseAddress calls this first, on whichever thread it runs, and Run parses before it makes its
// easy handle, so the global setup always comes before other libcurl use.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns the CURLU for one scope. Do not copy it: both copies would clean up the same handle.
struct UrlHandle {
  CURLU* handle = curl_url();
  ~UrlHandle() { curl_url_cleanup(handle); }
  // Gives an empty string both for a part the address lacks and for a failure. The text belongs to
  // libcurl and is released here once copied.
  std::string Part(CURLUPart part) const {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || !text) return "";
    std::string out = text;
    curl_free(text);
    return out;
  }
};

bool IsHttpScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// The transfer's state shared with libcurl's callbacks.
struct Session {
  const TransferRequest* request = nullptr;
  // May be null, and each use tests for that; abort has no such test and must be set.
  TransferListener* listener = nullptr;
  const std::atomic<bool>* abort = nullptr;
  CURL* curl = nullptr;
  // Run opens and closes this descriptor; the callbacks just write to it.
  int fd = -1;
  uint64_t bytes = 0;
  // Set even when the response is then refused. Run also reads it to tell a download that broke
  // off from a connection that failed.
  bool bodyStarted = false;
  // -1 while unknown, or when the server announces no length.
  int64_t contentLength = -1;
  // Why a callback stopped the transfer (libcurl only says "write error").
  TransferResult stop = TransferResult::kOk;
  long status = 0;
  int writeErrno = 0;
  std::string stopText;
  std::string location;  // of the response whose headers are being read

  void Status(int id, const std::string& argument = {}) {
    if (listener) listener->OnStatus(id, argument);
  }
  bool Aborted() const { return abort->load(std::memory_order_relaxed); }

  // The final response's status and length, once, when its body starts (or
  // when the transfer ends without a body).
  bool BeginBody() {
    // Later calls return true even after a refusal. That is enough because the refusal stays in
    // stop and the first false already ends the transfer.
    if (bodyStarted) return true;
    bodyStarted = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // libcurl keeps the bodies of redirects it follows to itself, so a 3xx seen here is one it did
    // not follow, such as a 304.
    if (status < 200 || status > 299) {
      stop = TransferResult::kBadStatus;
      return false;
    }
    Status(kTextFileInformation);
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
      length = -1;
    contentLength = length;
    if (listener) listener->OnLength(contentLength);
    // Compared only when both sizes are known. If the server announces 1000 bytes and the index
    // says 1200, the transfer stops before a byte is written.
    if (contentLength >= 0 && request->expectedSize >= 0 &&
        contentLength != request->expectedSize) {
      stop = TransferResult::kIncomplete;
      stopText = "the server announced " + std::to_string(contentLength) +
                 " bytes, the index says " + std::to_string(request->expectedSize);
      return false;
    }
    Status(kTextRetrieving);
    return true;
  }
};

// Every refusal sets stop before returning the error, since libcurl would report each of them as
// the same write error.
size_t OnBody(char* data, size_t size, size_t count, void* context) {
  Session& s = *static_cast<Session*>(context);
  const size_t length = size * count;
  if (s.Aborted()) {
    s.stop = TransferResult::kAborted;
    return CURL_WRITEFUNC_ERROR;
  }
  if (!s.BeginBody()) return CURL_WRITEFUNC_ERROR;
  // A block that would pass the size the body may have is not written.
  uint64_t limit = s.request->expectedSize >= 0 ? uint64_t(s.request->expectedSize)
                   : s.contentLength >= 0       ? uint64_t(s.contentLength)
                                                : UINT64_MAX;
  if (s.request->maxSize >= 0) limit = std::min(limit, uint64_t(s.request->maxSize));
  // Subtracting avoids the overflow that s.bytes + length could have when the limit is UINT64_MAX,
  // and s.bytes never passes the limit. With a limit of 1000 and 900 bytes written, a block of 100
  // fits and one of 101 is refused whole.
  if (length > limit - s.bytes) {
    s.stop = TransferResult::kIncomplete;
    s.stopText = "the server sent more than " + std::to_string(limit) + " bytes";
    return CURL_WRITEFUNC_ERROR;
  }
  // write may take only part of the block, so the loop goes on from where it stopped; a call
  // interrupted by a signal is simply repeated.
  for (size_t done = 0; done < length;) {
    const ssize_t wrote = write(s.fd, data + done, length - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write of 0 bytes sets no errno. It is reported as a full disk, as repeating it could
      // loop for ever.
      s.writeErrno = wrote < 0 ? errno : ENOSPC;
      s.stop = TransferResult::kWriteFailed;
      return CURL_WRITEFUNC_ERROR;
    }
    done += size_t(wrote);
  }
  // Counted once the whole block is written, so after a failed write the total leaves out any part
  // of that block.
  s.bytes += length;
  if (s.listener) s.listener->OnBytes(s.bytes);
  return length;
}

// Sees each response's header lines; at the blank line that ends a redirect
// response, announces where it leads.
size_t OnHeader(char* data, size_t size, size_t count, void* context) {
  Session& s = *static_cast<Session*>(context);
  const size_t length = size * count;
  // The header data is not null-terminated, so the line is handled by its length. "Location:
  // /new/a.idx" with its line end becomes "/new/a.idx" below.
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
    line.remove_prefix(9);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    s.location = line;
  } else if (line.empty()) {
    long status = 0;
    curl_easy_getinfo(s.curl, CURLINFO_RESPONSE_CODE, &status);
    char* current = nullptr;
    if (status >= 300 && status <= 399 && !s.location.empty() &&
        curl_easy_getinfo(s.curl, CURLINFO_EFFECTIVE_URL, &current) == CURLE_OK && current) {
      // The new address, resolved against the current one.
      UrlHandle url;
      // Setting a relative address on a handle that already holds one resolves it: from /a/b.idx,
      // a location of c.idx gives /a/c.idx. The first call must therefore set the current address.
      if (curl_url_set(url.handle, CURLUPART_URL, current, 0) == CURLUE_OK &&
          curl_url_set(url.handle, CURLUPART_URL, s.location.c_str(), 0) == CURLUE_OK) {
        s.Status(kTextRedirecting, url.Part(CURLUPART_URL));
        s.Status(kTextResolving, url.Part(CURLUPART_HOST));
      }
    }
    // Cleared at the end of each response's headers, so that a location never carries over to the
    // next response.
    s.location.clear();
  }
  return length;
}

// libcurl calls this even while no data arrives, so a cancel also takes effect during a stall,
// when OnBody is not called. A nonzero return ends the transfer.
int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Session& s = *static_cast<Session*>(context);
  if (s.Aborted()) {
    s.stop = TransferResult::kAborted;
    return 1;
  }
  return 0;
}

std::string AddressText(const curl_sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address->family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr, text,
              sizeof(text));
  else if (address->family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr, text,
              sizeof(text));
  return text;
}

// Runs for each connection attempt, so the resolved and connecting texts can appear more than once
// when a host has several addresses. SOCK_CLOEXEC keeps the socket out of programs the process
// starts.
curl_socket_t OnOpenSocket(void* context, curlsocktype, curl_sockaddr* address) {
  Session& s = *static_cast<Session*>(context);
  const std::string text = AddressText(address);
  s.Status(kTextResolved, text);
  s.Status(kTextConnecting, text);
  const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// libcurl calls this when a connection is ready, TLS included, but before it sends the request;
// any other return value would end the transfer.
int OnConnected(void* context, char* primaryAddress, char*, int, int) {
  static_cast<Session*>(context)->Status(kTextConnected, primaryAddress);
  return CURL_PREREQFUNC_OK;
}

// libcurl's words for a failure: its error buffer when it wrote one, else
// its text for the code (never the bare number).
std::string Detail(CURLcode code, const char* detail) {
  return detail && *detail ? detail : curl_easy_strerror(code);
}

std::string StatusWords(long status) {
  switch (status) {
    case 400: return "bad request";
    case 401: return "a login is needed";
    case 403: return "forbidden";
    case 404: return "not found";
    case 407: return "the proxy needs a login";
    case 408: return "request timed out";
    case 410: return "gone";
    case 429: return "too many requests";
    case 500: return "server error";
    case 502: return "bad gateway";
    case 503: return "service unavailable";
    case 504: return "gateway timed out";
    default: return status >= 300 && status < 400 ? "a redirect" : "not a success";
  }
}

// Unlike Detail, this leads with the number. Run uses it for outcome.error and Detail for
// outcome.reason.
std::string ErrorCode(CURLcode code, const char* detail) {
  std::string text = std::to_string(int(code));
  if (detail && *detail) return text + " (" + detail + ")";
  return text + " (" + curl_easy_strerror(code) + ")";
}

// A temporary file in the target's folder, so the final rename never
// crosses a file system.
int CreateTemporary(const std::string& target, std::string& path) {
  path = TemporaryTemplate(target);
  // mkostemp writes the name it chose into path, which the caller needs for the rename or the
  // removal.
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  // mkostemp creates the file readable by its owner alone, and the rename would carry that mode
  // over to the target.
  if (fd >= 0) fchmod(fd, 0644);
  return fd;
}

}  // namespace

// Use out only when this returns true: an address without a host is refused after some fields have
// been filled in.
bool ParseAddress(std::string_view address, ParsedAddress& out) {
  InitCurlOnce();
  const std::string text(address);
  if (text.empty() || text.find_first_of(" \t\r\n") != std::string::npos) return false;
  UrlHandle url;
  // An address without a scheme is taken as http.
  const std::string withScheme = text.find("://") == std::string::npos ? "http://" + text : text;
  if (curl_url_set(url.handle, CURLUPART_URL, withScheme.c_str(), 0) != CURLUE_OK) return false;
  if (!IsHttpScheme(url.Part(CURLUPART_SCHEME))) return false;
  out.url = url.Part(CURLUPART_URL);
  out.server = url.Part(CURLUPART_HOST);
  out.object = url.Part(CURLUPART_PATH);
  if (out.server.empty()) return false;
  // For "/pack/index.idx" the last slash is at 5, so the name is "index.idx". A lone "/" is kept
  // as the name, and a path ending in a slash gives an empty one.
  size_t cut = out.object.rfind('/');
  if (cut == std::string::npos) cut = out.object.rfind('\\');
  out.fileName =
      (cut == std::string::npos || out.object.size() < 2) ? out.object : out.object.substr(cut + 1);
  return true;
}

TransferOutcome HttpTransfer::Run(TransferListener* listener) {
  TransferOutcome outcome;
  ParsedAddress address;
  if (!ParseAddress(request_.url, address)) {
    outcome.result = TransferResult::kBadAddress;
    outcome.error = FormatPattern("An error occurred parsing the url: %1", request_.url);
    outcome.reason = "not an http or https address";
    return outcome;
  }
  // A cancel that came before the worker got here ends the run before a temporary file exists.
  if (AbortRequested()) {
    outcome.result = TransferResult::kAborted;
    outcome.reason = "cancelled";
    return outcome;
  }

  std::string temporary;
  Session s;
  s.request = &request_;
  s.listener = listener;
  s.abort = &abort_;
  // Once this succeeds there is no early return: every path must reach the close and the rename or
  // unlink at the end.
  s.fd = CreateTemporary(request_.target, temporary);
  if (s.fd < 0) {
    outcome.result = TransferResult::kOpenFailed;
    const int error = errno;
    outcome.error = FormatText(kTextOpenTargetFailed,
                               std::to_string(error) + " (" + std::strerror(error) + ")");
    outcome.reason = std::string("the download file cannot be made: ") + std::strerror(error);
    return outcome;
  }

  CURL* curl = curl_easy_init();
  s.curl = curl;
  // Starts empty so that Detail and ErrorCode can tell whether libcurl wrote a message; it must
  // outlive the transfer.
  char detail[CURL_ERROR_SIZE] = "";
  // libcurl keeps a pointer to this list, not a copy, so it is freed only after the transfer. The
  // no-cache lines ask caches on the way for a fresh file.
  curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  curl_easy_setopt(curl, CURLOPT_URL, address.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps a redirect from leading to another kind of address, such as a local file.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Run is called on a worker thread, where libcurl must not use signals for its timeouts.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kProgramTitle);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
  // A server that stops sending without closing must not hold the update
  // for ever: under one byte a second for a minute ends the transfer.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  // An announced length past the ceiling is refused before the body starts.
  // (The exact expected size is checked against the announced length in
  // BeginBody instead: libcurl would also apply this to a redirect's body.)
  // (To libcurl 0 means no ceiling; the write callback still holds it.)
  if (request_.maxSize > 0)
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request_.maxSize));
  if (!request_.user.empty()) {
    // Given two methods, libcurl first asks without the login and then picks the stronger one the
    // server offers, at the cost of an extra round trip.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
    curl_easy_setopt(curl, CURLOPT_USERNAME, request_.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, request_.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &s);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &s);
  // The progress callback is off by default; without this line OnProgress would never run.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &s);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &s);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &s);

  s.Status(kTextResolving, address.server);
  CURLcode code = curl_easy_perform(curl);
  // A response without a body never reaches OnBody, so its status and length are checked here: an
  // empty 200 passes, a 404 without a body becomes kBadStatus.
  if (code == CURLE_OK && !s.BeginBody()) code = CURLE_WRITE_ERROR;
  // Catches a cancel no callback saw, for example one made after the last block arrived.
  if (s.stop == TransferResult::kOk && s.Aborted()) s.stop = TransferResult::kAborted;
  long connectCode = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);

  outcome.bytes = s.bytes;
  outcome.httpStatus = s.status;
  // Tested first, because after a stop by a callback libcurl's code names only the symptom.
  if (s.stop != TransferResult::kOk) {
    outcome.result = s.stop;
  } else if (code == CURLE_OK) {
    if (s.contentLength >= 0 && s.bytes != uint64_t(s.contentLength)) {
      outcome.result = TransferResult::kIncomplete;
      s.stopText = "received " + std::to_string(s.bytes) + " of " +
                   std::to_string(s.contentLength) + " bytes";
    } else if (request_.expectedSize >= 0 && s.bytes != uint64_t(request_.expectedSize)) {
      // Catches a short file whose length was not announced: 900 bytes arrive, the index says
      // 1000, and OnBody's limit stops only a surplus.
      outcome.result = TransferResult::kIncomplete;
      s.stopText = "received " + std::to_string(s.bytes) + " bytes, the index says " +
                   std::to_string(request_.expectedSize);
    } else {
      outcome.result = TransferResult::kOk;
    }
  } else if (code == CURLE_FILESIZE_EXCEEDED) {
    outcome.result = TransferResult::kIncomplete;
    s.stopText = "the server announced more than " + std::to_string(request_.maxSize) + " bytes";
  } else if (code == CURLE_GOT_NOTHING) {
    outcome.result = TransferResult::kNoResponse;
  } else if (s.bodyStarted) {
    // The body had begun and no callback objected, so the connection broke or fell under the low
    // speed limit.
    outcome.result = TransferResult::kReadFailed;
  } else if (connectCode == 407) {
    // The proxy refused the tunnel, so BeginBody never ran and s.status is still 0; the proxy's
    // own code is reported instead.
    outcome.result = TransferResult::kBadStatus;
    outcome.httpStatus = connectCode;
  } else {
    // Takes whatever else failed before a body, from name lookup to the TLS handshake.
    outcome.result = TransferResult::kConnectFailed;
  }

  switch (outcome.result) {
    case TransferResult::kConnectFailed:
      outcome.error = FormatText(kTextConnectFailed, ErrorCode(code, detail));
      outcome.reason = "cannot connect to the server: " + Detail(code, detail);
      break;
    case TransferResult::kNoResponse:
      outcome.error = Text(kTextNoResponse);
      outcome.reason = "the server closed the connection without an answer";
      break;
    case TransferResult::kBadStatus:
      outcome.error = std::string(Text(kTextBadStatus)) + " (status " +
                      std::to_string(outcome.httpStatus) + ")";
      outcome.reason = "the server answered " + std::to_string(outcome.httpStatus) + " (" +
                       StatusWords(outcome.httpStatus) + ")";
      break;
    case TransferResult::kReadFailed:
      outcome.error = FormatText(kTextTransferFailed, ErrorCode(code, detail));
      outcome.reason = "the download broke off: " + Detail(code, detail);
      break;
    case TransferResult::kWriteFailed:
      outcome.error = FormatText(kTextTransferFailed, std::to_string(s.writeErrno) + " (" +
                                                          std::strerror(s.writeErrno) + ")");
      outcome.reason = std::string("the file cannot be written: ") + std::strerror(s.writeErrno);
      break;
    case TransferResult::kIncomplete:
      outcome.error = FormatText(kTextTransferFailed, s.stopText);
      outcome.reason = "wrong size: " + s.stopText;
      break;
    // outcome.error stays empty for a cancel; only the reason is filled in.
    case TransferResult::kAborted:
      outcome.reason = "cancelled";
      break;
    default:
      break;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  // The bytes reach the disk before the name does: after a crash the target
  // holds its old bytes or all of the new ones, never a part.
  int closeError = outcome.ok() && fsync(s.fd) != 0 ? errno : 0;
  // The close runs whatever the outcome, but an fsync error found first is kept. A close error
  // counts because some file systems report a failed write only then.
  if (close(s.fd) != 0 && closeError == 0) closeError = errno;
  if (closeError != 0 && outcome.ok()) {
    outcome.result = TransferResult::kWriteFailed;
    outcome.error = FormatText(kTextTransferFailed, std::strerror(closeError));
    outcome.reason = std::string("the file cannot be written: ") + std::strerror(closeError);
  }
  if (outcome.ok() && rename(temporary.c_str(), request_.target.c_str()) != 0) {
    const int error = errno;
    outcome.result = TransferResult::kWriteFailed;
    outcome.error =
        FormatText(kTextTransferFailed, std::to_string(error) + " (" + std::strerror(error) + ")");
    outcome.reason = std::string("the file cannot be put in place: ") + std::strerror(error);
  }
  // After a successful rename the temporary name is gone. The sync, close and rename failures
  // above have changed the outcome by now, so they are cleaned up here too.
  if (!outcome.ok()) unlink(temporary.c_str());
  return outcome;
}

}  // namespace updater
