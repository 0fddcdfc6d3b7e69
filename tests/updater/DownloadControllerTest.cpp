// The download dialog's logic without a window: a recording view, the local
// server and a fake clock.
#include <gtest/gtest.h>

#include "core/base/MessageSink.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempFolder.h"
#include "updater/http/DownloadController.h"

using namespace updater;

namespace {

// Runs the download controller against a real local HTTP server, with a view that only records
// what it is told. Data flows from the server to a target file, while the controller reports
// progress through the view and ends with one Finish call. Tests either let RunToEnd do everything
// or call Start and then Pump themselves, which lets them choose when the end of the transfer is
// noticed.
class RecordingView : public DownloadView {
 public:
  void SetStatus(const std::string& text) override { statuses.push_back(text); }
  void SetFileLabel(const std::string& text) override { fileLabel = text; }
  void SetCaption(const std::string& text) override { captions.push_back(text); }
  void SetProgressRange(int kilobytes) override { range = kilobytes; }
  void SetProgress(int kilobytes) override { progress = kilobytes; }
  void SetRate(const std::string& text) override { rates.push_back(text); }
  void SetTimeLeft(const std::string& text) override { timesLeft.push_back(text); }
  void SetAnimation(bool running) override { animating = running; }
  void DisableCancel() override { cancelEnabled = false; }
  void Finish(bool ok) override {
    // Counted rather than flagged, so a second end report would show up in the tests.
    ++finishes;
    result = ok;
  }
  // Cancels once the first bytes are shown.
  DownloadController* cancelOnProgress = nullptr;

  std::vector<std::string> statuses, captions, rates, timesLeft;
  std::string fileLabel;
  // -1 marks a value the controller has not set yet, as distinct from a real 0.
  int range = -1, progress = -1, finishes = 0;
  bool animating = false, cancelEnabled = true, result = false;
};

// Cancels from inside a view callback, so the controller has to bear a Cancel while it is still
// reporting progress. The trigger is the first caption with a percent sign; the opening caption
// has none. The pointer is set after construction, because the controller needs the view first,
// and while it is null nothing is cancelled.
class CancellingView : public RecordingView {
 public:
  void SetCaption(const std::string& text) override {
    RecordingView::SetCaption(text);
    if (cancelOnProgress && text.find('%') != std::string::npos) cancelOnProgress->Cancel();
  }
};

class DownloadControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2 MiB, which is 2048 on a progress bar counted in kilobytes.
    std::string bytes(2 * 1048576, 'v');
    www.Write("big.pak", bytes);
    server = std::make_unique<LocalHttpServer>(www.Path());
    ASSERT_NE(server->Port(), 0) << "the local HTTP server did not start";
  }
  TempFolder www, local;
  std::unique_ptr<LocalHttpServer> server;
};


TEST_F(DownloadControllerTest, WholeDownloadEndsWithOkAndAFullBar) {
  RecordingView view;
  uint64_t now = 0;
  // Each reading of the clock is 600 ms later: rate and time left show up.
  DownloadController controller(view, {server->Url("/big.pak"), local / "big.pak", {}, {}, -1},
                                [&] { return now += 600; });
  // Returns true only for a finished download, in step with the result given to Finish.
  EXPECT_TRUE(controller.RunToEnd());
  EXPECT_EQ(view.finishes, 1);
  EXPECT_TRUE(view.result);
  EXPECT_FALSE(view.animating);
  // The label joins the address's last path part with its host, leaving out the port.
  EXPECT_EQ(view.fileLabel, "big.pak from 127.0.0.1");
  EXPECT_EQ(view.range, 2048);
  EXPECT_EQ(view.progress, 2048);
  ASSERT_FALSE(view.captions.empty());
  EXPECT_EQ(view.captions.front(), "Riverlark");
  EXPECT_EQ(view.captions.back(), "Riverlark - 100% of big.pak Completed");
  EXPECT_EQ(view.statuses.back(), "Retrieving the file");
  EXPECT_EQ(TempFolder::Read(local / "big.pak").size(), 2u * 1048576);
}

TEST_F(DownloadControllerTest, CancelDuringTheTransferEndsWithCancelAndNoFile) {
  CancellingView view;
  DownloadController controller(view,
                                {server->Url("/slow/big.pak"), local / "big.pak", {}, {}, -1});
  view.cancelOnProgress = &controller;
  EXPECT_FALSE(controller.RunToEnd());
  EXPECT_EQ(view.finishes, 1);
  EXPECT_FALSE(view.result);
  EXPECT_FALSE(view.cancelEnabled);
  EXPECT_EQ(view.statuses.back(), "Aborting transfer");
  EXPECT_EQ(int(controller.Outcome().result), int(TransferResult::kAborted));
  // Bytes had already arrived when Cancel came, so this also shows that no partial file stays
  // behind.
  EXPECT_FALSE(TempFolder::Exists(local / "big.pak"));
}

TEST_F(DownloadControllerTest, CancelAfterTheEndStillGivesCancel) {
  RecordingView view;
  DownloadController controller(view, {server->Url("/big.pak"), local / "big.pak", {}, {}, -1}, {},
                                [] {});
  ASSERT_TRUE(controller.Start());
  // No pumping until the worker is done: then Cancel, then the end arrives.
  while (TempFolder::Read(local / "big.pak").size() != 2u * 1048576) usleep(1000);
  // The full size can be seen on disk slightly before the worker has finished; the pause gives it
  // time to do so.
  usleep(50000);
  controller.Cancel();
  while (!controller.Finished()) {
    // Only now does the controller learn that the transfer ended. The earlier Cancel must win even
    // though the whole file was received.
    controller.Pump();
    usleep(1000);
  }
  EXPECT_FALSE(view.result);
}

TEST_F(DownloadControllerTest, BadAddressEndsAtOnceWithoutARequest) {
  RecordingView view;
  DownloadController controller(view, {"ftp://127.0.0.1/big.pak", local / "x", {}, {}, -1});
  EXPECT_FALSE(controller.Start());
  // Even when Start fails, the view is told of the end, and just once.
  EXPECT_EQ(view.finishes, 1);
  EXPECT_FALSE(view.result);
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(DownloadControllerTest, TargetThatCannotBeCreatedShowsABox) {
  RecordingMessageSink sink;
  MessageSink* previous = SetMessageSink(&sink);
  RecordingView view;
  // The folder "missing" does not exist, so the target file can't be opened.
  DownloadController controller(view, {server->Url("/big.pak"), local / "missing/x", {}, {}, -1});
  EXPECT_FALSE(controller.RunToEnd());
  // Restored before the ASSERT below, which leaves the test at once on failure and would otherwise
  // keep a dead local sink installed.
  SetMessageSink(previous);
  ASSERT_EQ(sink.shown.size(), 1u);
  // rfind with position 0 is a prefix test; the error details that follow the prefix are left
  // open.
  EXPECT_EQ(sink.shown[0].text.rfind(
                "An error occured while opening the file to be downloaded, Error:", 0),
            0u);
  EXPECT_EQ(sink.shown[0].caption, "HTML File Downloader ");
}

}  // namespace
