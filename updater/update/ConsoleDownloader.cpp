#include "updater/update/ConsoleDownloader.h"

#include "updater/http/DownloadController.h"

namespace updater {
namespace {

class ConsoleView : public DownloadView {
 public:
  explicit ConsoleView(FILE* out) : out_(out) {}
  void SetStatus(const std::string& text) override { Line(text); }
  void SetFileLabel(const std::string& text) override { Line(text); }
  void SetCaption(const std::string&) override {}
  void SetProgressRange(int) override {}
  void SetProgress(int) override {}
  void SetRate(const std::string& text) override { rate_ = text; }
  void SetTimeLeft(const std::string& text) override { Line(text + ", " + rate_); }
  void SetAnimation(bool) override {}
  void DisableCancel() override {}
  void Finish(bool) override {}

 private:
  void Line(const std::string& text) {
    if (!out_) return;
    std::fprintf(out_, "  %s\n", text.c_str());
    std::fflush(out_);
  }
  FILE* out_;
  std::string rate_;
};

}  // namespace

bool ConsoleDownloader::Download(const std::string& address, const std::string& target,
                                 int64_t expectedSize, int64_t maxSize) {
  ConsoleView view(out_);
  DownloadController controller(view, {address, target, {}, {}, expectedSize, maxSize});
  const bool ok = controller.RunToEnd();
  if (!ok && out_ && !controller.Outcome().error.empty())
    std::fprintf(out_, "  %s\n", controller.Outcome().error.c_str());
  return ok;
}

}  // namespace updater
