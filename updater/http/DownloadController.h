#pragma once
// DownloadController: everything the download dialog does, without the
// window. The dialog (ui/HttpDownloadDlg) is a thin view over it; tests and
// the console front end drive it with a view of their own.
//
// Threads: Start runs the transfer on a worker thread. The worker never
// touches the view: it queues what happened and asks, through the wake
// function, for Pump to be called on the thread that owns the view (the GUI
// thread), where the view is updated. Cancel sets the transfer's atomic
// abort flag; the dialog stays until the worker has ended (Finish).
// Destruction waits for the worker.
//
// The result is OK only when the whole file arrived and nobody cancelled;
// a cancel always gives Cancel, even when the transfer had just completed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "updater/http/HttpTransfer.h"
#include "updater/http/ProgressTexts.h"

namespace updater {

class DownloadView {
 public:
  virtual ~DownloadView() = default;
  virtual void SetStatus(const std::string& text) = 0;     // connection state
  virtual void SetFileLabel(const std::string& text) = 0;  // "index.idx from host"
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetProgressRange(int kilobytes) = 0;
  virtual void SetProgress(int kilobytes) = 0;
  virtual void SetRate(const std::string& text) = 0;
  virtual void SetTimeLeft(const std::string& text) = 0;
  virtual void SetAnimation(bool running) = 0;
  virtual void DisableCancel() = 0;
  // The dialog ends: true for OK.
  virtual void Finish(bool ok) = 0;
};

class DownloadController : private TransferListener {
 public:
  using Clock = std::function<uint64_t()>;  // milliseconds
  using Wake = std::function<void()>;       // called from any thread

  // Without a wake function, RunToEnd pumps on the calling thread.
  DownloadController(DownloadView& view, TransferRequest request, Clock clock = {}, Wake wake = {});
  ~DownloadController() override;
  DownloadController(const DownloadController&) = delete;
  DownloadController& operator=(const DownloadController&) = delete;

  // Parses the address, shows the file label and starts the worker. False
  // when the dialog must end at once with Cancel (an address that is not
  // http or https, no thread); the view has then been told Finish(false).
  bool Start();
  // Applies what the worker reported. Call on the view's thread.
  void Pump();
  // Start, then pump until the end; the result as Finish gave it.
  bool RunToEnd();
  void Cancel();
  // True once the worker has ended: the window may close.
  bool SafeToClose() const { return finished_; }
  bool Finished() const { return finished_; }
  bool Succeeded() const { return succeeded_; }
  const TransferOutcome& Outcome() const { return outcome_; }
  const ParsedAddress& Address() const { return address_; }

 private:
  struct Event {
    enum Kind { kStatus, kLength, kEnd } kind;
    int textId = 0;
    std::string text;
    int64_t length = -1;
  };

  void OnStatus(int textId, const std::string& argument) override;
  void OnLength(int64_t contentLength) override;
  void OnBytes(uint64_t total) override;
  void Post(Event event);
  void RequestWake();
  void End(bool ok);

  DownloadView& view_;
  TransferRequest request_;
  HttpTransfer transfer_;
  Clock clock_;
  Wake wake_;
  ParsedAddress address_;
  ProgressTracker tracker_;
  bool lengthKnown_ = false;
  uint64_t shownBytes_ = 0;
  bool aborted_ = false;
  bool finished_ = false;
  bool succeeded_ = false;
  TransferOutcome outcome_;

  std::mutex mutex_;
  std::condition_variable woken_;
  std::vector<Event> events_;
  TransferOutcome workerOutcome_;
  std::atomic<uint64_t> bytes_{0};
  std::atomic<bool> wakePending_{false};
  std::thread worker_;
};

}  // namespace updater
