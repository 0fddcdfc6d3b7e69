#pragma once
// HttpTransfer: one HTTP(S) download into a local file, through libcurl, on
// the calling thread (the download dialog runs it on its worker).
//
// Safety and completeness, whatever the server does:
//   - only http and https, for the request and for every redirect; TLS
//     peers and host names are verified;
//   - the body is written to a temporary file beside the target
//     ("<target>.updating-XXXXXX", TemporaryTemplate), flushed to
//     the disk and renamed onto the target only when the whole body
//     arrived: a 2xx status, as many bytes as the Content-Length (when sent)
//     and as the expected size (when the caller knows it), and no more than
//     the ceiling (when the caller gives one). Anything else, an abort
//     included, deletes the temporary file and leaves the target as it was;
//   - a body never grows the temporary file past the expected size, the
//     announced length or the ceiling: an announced length above them is
//     refused before the body starts, and a body that runs on is stopped at
//     the block that would pass them;
//   - 401, 407 and every other status outside 200-299 are failures.
//
// Abort may be called from any thread; it takes effect within the current
// block or the next progress tick. The listener is called on the transfer's
// thread and must not block.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace updater {

class TransferListener {
 public:
  virtual ~TransferListener() = default;
  // A connection state: kTextResolving, kTextResolved, kTextConnecting,
  // kTextConnected, kTextRedirecting (with the host, address or new URL),
  // kTextFileInformation and kTextRetrieving (with no argument).
  virtual void OnStatus(int textId, const std::string& argument) = 0;
  // The body's length as the server announced it, -1 when it sent none.
  virtual void OnLength(int64_t contentLength) = 0;
  // Bytes written to the file so far.
  virtual void OnBytes(uint64_t total) = 0;
};

// A download address split as the dialog shows it.
struct ParsedAddress {
  std::string url;       // normalised, with its scheme
  std::string server;    // host name
  std::string object;    // path on the server
  std::string fileName;  // the object's last part
};

// Parses an address; one without a scheme is read again with "http://" in
// front. False for anything but an http or https address with a host.
bool ParseAddress(std::string_view address, ParsedAddress& out);

struct TransferRequest {
  std::string url;
  std::string target;
  std::string user;           // empty: no credentials are sent
  std::string password;       // sent with a non-empty user, even when empty
  int64_t expectedSize = -1;  // >= 0: the body must have exactly this size
  int64_t maxSize = -1;       // >= 0: a longer body fails (any size up to it is whole)
};

enum class TransferResult {
  kOk,
  kAborted,
  kBadAddress,     // not an http(s) address
  kOpenFailed,     // the temporary file could not be created (text 131)
  kConnectFailed,  // resolving, connecting, TLS, refused redirect (text 111)
  kNoResponse,     // the server closed without an answer (text 112)
  kBadStatus,      // a status outside 200-299 (text 113)
  kReadFailed,     // the body was cut or could not be read (text 114)
  kWriteFailed,    // the file could not be written or renamed (text 114)
  kIncomplete,     // the body's size disagrees with the expected one (text 114)
};

struct TransferOutcome {
  TransferResult result = TransferResult::kConnectFailed;
  long httpStatus = 0;
  uint64_t bytes = 0;
  std::string error;  // the dialog's error text; empty on success and abort
  // The same in plain words for a terminal line ("the server answered 404
  // (not found)", "cannot connect to the server: ..."); no library error
  // numbers. Empty on success.
  std::string reason;
  bool ok() const { return result == TransferResult::kOk; }
};

class HttpTransfer {
 public:
  explicit HttpTransfer(TransferRequest request) : request_(std::move(request)) {}
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // The whole transfer. listener may be null.
  TransferOutcome Run(TransferListener* listener);

  void Abort() { abort_.store(true, std::memory_order_relaxed); }
  bool AbortRequested() const { return abort_.load(std::memory_order_relaxed); }

 private:
  TransferRequest request_;
  std::atomic<bool> abort_{false};
};

}  // namespace updater
