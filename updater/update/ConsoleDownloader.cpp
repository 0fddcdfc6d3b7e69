#include "updater/update/ConsoleDownloader.h"

#include <chrono>

#include "updater/http/DownloadController.h"

namespace updater {
namespace {

uint64_t NowMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// The dialog's texts, as terminal lines: nothing for the connection's
// states (the update's own line says how the file ended), and once a file
// has taken longer than a second, a progress line at most once a second.
class ConsoleView : public DownloadView {
 public:
  ConsoleView(FILE* out, std::function<uint64_t()> clock)
      : out_(out), clock_(std::move(clock)), start_(clock_()) {}
  void SetStatus(const std::string&) override {}
  void SetFileLabel(const std::string& text) override { label_ = text; }
  void SetCaption(const std::string& text) override { caption_ = text; }
  void SetProgressRange(int) override {}
  void SetProgress(int) override {}
  // With a known length the time left follows the rate; without one the
  // rate is all there is to show.
  void SetRate(const std::string& text) override {
    rate_ = text;
    if (caption_.empty()) Progress();
  }
  void SetTimeLeft(const std::string& text) override {
    timeLeft_ = text;
    Progress();
  }
  void SetAnimation(bool) override {}
  void DisableCancel() override {}
  void Finish(bool) override {}

 private:
  void Progress() {
    const uint64_t now = clock_();
    if (!out_ || now - start_ < 1000 || (printed_ && now - lastLine_ < 1000)) return;
    printed_ = true;
    lastLine_ = now;
    std::string line = "  " + label_ + ": " + (timeLeft_.empty() ? "" : timeLeft_ + ", ") + rate_;
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
  }

  FILE* out_;
  std::function<uint64_t()> clock_;
  uint64_t start_;
  uint64_t lastLine_ = 0;
  bool printed_ = false;
  std::string label_, caption_, rate_, timeLeft_;
};

}  // namespace

ConsoleDownloader::ConsoleDownloader(FILE* out, std::function<uint64_t()> clock)
    : out_(out), clock_(clock ? std::move(clock) : std::function<uint64_t()>(NowMs)) {}

bool ConsoleDownloader::Download(const std::string& address, const std::string& target,
                                 int64_t expectedSize, int64_t maxSize) {
  ConsoleView view(out_, clock_);
  DownloadController controller(view, {address, target, {}, {}, expectedSize, maxSize}, clock_);
  const bool ok = controller.RunToEnd();
  lastFailure_ = ok ? std::string() : controller.Outcome().reason;
  if (!ok && lastFailure_.empty()) lastFailure_ = controller.Outcome().error;
  return ok;
}

}  // namespace updater
