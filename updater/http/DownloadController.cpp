/*
 * Runs a transfer on a worker thread and replays what it reports on the view's thread. Start
 * launches the worker, whose listener calls queue events or store the byte count and then ask for
 * a wake; Pump takes the queue and updates the view. The queue is guarded by mutex_, while the
 * byte count is an atomic holding just the latest total. The worker fills workerOutcome_ before it
 * posts kEnd, and Pump reads it after joining the thread.
 */
#include "updater/http/DownloadController.h"

#include <chrono>
#include <system_error>

#include "core/base/MessageSink.h"
#include "updater/http/UpdaterTexts.h"

namespace updater {

namespace {
uint64_t SteadyMilliseconds() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}
}  // namespace

// request_ is copied before the parameter is moved into transfer_. Members are initialised in the
// order the class declares them, so the two must keep that order there.
DownloadController::DownloadController(DownloadView& view, TransferRequest request, Clock clock,
                                       Wake wake)
    : view_(view),
      request_(request),
      transfer_(std::move(request)),
      clock_(clock ? std::move(clock) : Clock(SteadyMilliseconds)),
      wake_(std::move(wake)) {}

DownloadController::~DownloadController() {
  // Raised before the join, which would otherwise wait for the whole download.
  transfer_.Abort();
  if (worker_.joinable()) worker_.join();
}

bool DownloadController::Start() {
  if (!ParseAddress(request_.url, address_)) {
    End(false);
    return false;
  }
  view_.SetFileLabel(FormatText(kTextFileFromServer, address_.fileName, address_.server));
  view_.SetCaption(kDialogCaption);
  view_.SetAnimation(true);
  try {
    worker_ = std::thread([this] {
      workerOutcome_ = transfer_.Run(this);
      Post({Event::kEnd, 0, {}, -1});
    });
  } catch (const std::system_error&) {
    End(false);
    return false;
  }
  return true;
}

void DownloadController::OnStatus(int textId, const std::string& argument) {
  Post({Event::kStatus, textId, argument, -1});
}

void DownloadController::OnLength(int64_t contentLength) {
  Post({Event::kLength, 0, {}, contentLength});
}

void DownloadController::OnBytes(uint64_t total) {
  bytes_.store(total, std::memory_order_relaxed);
  RequestWake();
}

void DownloadController::Post(Event event) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }
  RequestWake();
}

// At most one wake is outstanding, so a fast transfer never floods the
// GUI thread's queue.
void DownloadController::RequestWake() {
  if (wakePending_.exchange(true)) return;
  if (wake_) {
    wake_();
  } else {
    // The waiter tests its condition under this mutex, so taking it here keeps the notify from
    // falling between that test and the sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    woken_.notify_one();
  }
}

void DownloadController::Pump() {
  if (finished_) return;
  // Cleared before the queue is taken: an event posted after the swap then raises a new wake
  // instead of being left behind.
  wakePending_.store(false);
  std::vector<Event> events;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events.swap(events_);
  }
  bool ended = false;
  for (const Event& event : events) {
    switch (event.kind) {
      case Event::kStatus:
        // Once cancelled, the status keeps saying so.
        if (!aborted_) view_.SetStatus(FormatText(event.textId, event.text));
        break;
      case Event::kLength:
        tracker_.Start(event.length, clock_(), address_.fileName);
        lengthKnown_ = true;
        if (event.length >= 0) view_.SetProgressRange(tracker_.BarRange());
        break;
      case Event::kEnd:
        ended = true;
        break;
    }
  }
  const uint64_t bytes = bytes_.load(std::memory_order_relaxed);
  // The count can be newer than the events just taken. Until kLength has started the tracker it
  // stays unshown, and a later pump picks it up.
  if (lengthKnown_ && bytes != shownBytes_) {
    shownBytes_ = bytes;
    const ProgressTracker::Update update = tracker_.OnProgress(bytes, clock_());
    if (update.captionChanged) {
      view_.SetCaption(update.caption);
      view_.SetProgress(update.barPosition);
    }
    if (update.rateChanged) view_.SetRate(update.rate);
    if (update.timeLeftChanged) view_.SetTimeLeft(update.timeLeft);
  }
  if (ended) {
    if (worker_.joinable()) worker_.join();
    outcome_ = workerOutcome_;
    if (outcome_.result == TransferResult::kOpenFailed)
      ShowMessageBox(outcome_.error.c_str(), kProgramTitle, kMsgIconError);
    End(!aborted_ && outcome_.ok());
  }
}

bool DownloadController::RunToEnd() {
  if (!Start()) return false;
  while (!finished_) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // With a wake function set nothing notifies woken_, so the 250 ms limit is what keeps this
      // loop pumping.
      woken_.wait_for(lock, std::chrono::milliseconds(250),
                      [this] { return wakePending_.load() || !events_.empty(); });
    }
    Pump();
  }
  return succeeded_;
}

void DownloadController::Cancel() {
  if (finished_) return;
  aborted_ = true;
  // This does not finish the dialog: the worker still has to post kEnd, and a later Pump calls
  // End.
  transfer_.Abort();
  view_.DisableCancel();
  view_.SetStatus(Text(kTextAborting));
}

void DownloadController::End(bool ok) {
  finished_ = true;
  succeeded_ = ok;
  view_.SetAnimation(false);
  view_.Finish(ok);
}

}  // namespace updater
