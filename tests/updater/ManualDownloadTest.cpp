// The manual download dialog's checks and the request it makes.
#include <gtest/gtest.h>

#include "core/base/MessageSink.h"
#include "updater/http/ManualDownload.h"

using namespace updater;

namespace {
// Catches the messages for as long as the object lives. The sink is declared first because
// previous is initialised by installing it, and the destructor's body puts the old sink back
// before the member sink is destroyed.
struct SinkScope {
  RecordingMessageSink sink;
  MessageSink* previous = SetMessageSink(&sink);
  ~SinkScope() { SetMessageSink(previous); }
};
}  // namespace

TEST(ManualDownload, MissingFieldsNeverOpenTheDownload) {
  // The address is checked before the target: with both empty, the second case still gets the
  // address message and the focus on that field.
  const struct {
    ManualDownloadFields fields;
    int focus;
    const char* message;
  } cases[] = {
      {{"", "a.pak", "", ""}, kFieldAddress, "Please enter a non-empty URL to download"},
      {{"", "", "", ""}, kFieldAddress, "Please enter a non-empty URL to download"},
      {{"http://h/a", "", "", ""}, kFieldTarget, "Please specify a file to download into"},
  };
  for (const auto& c : cases) {
    SinkScope scope;
    bool opened = false;
    // The return value is the field to put the focus on. The callback would report success, so
    // opened staying false shows that the check stopped the call before the download.
    EXPECT_EQ(RunManualDownload(c.fields, [&](const TransferRequest&) { return opened = true; }),
              c.focus);
    EXPECT_FALSE(opened);
    ASSERT_EQ(scope.sink.shown.size(), 1u);
    EXPECT_EQ(scope.sink.shown[0].text, c.message);
  }
}

TEST(ManualDownload, SuccessSaysSoAndCredentialsGoWithAUserName) {
  SinkScope scope;
  TransferRequest seen;
  EXPECT_EQ(RunManualDownload({"http://h/a", "a.pak", "bob", ""},
                              [&](const TransferRequest& request) {
                                // Copied, because the request is looked at after the call has
                                // returned.
                                seen = request;
                                return true;
                              }),
            0);
  EXPECT_EQ(seen.user, "bob");
  EXPECT_EQ(seen.password, "");
  ASSERT_EQ(scope.sink.shown.size(), 1u);
  EXPECT_EQ(scope.sink.shown[0].text, "File has been downloaded");

  EXPECT_TRUE(MakeRequest({"http://h/a", "a.pak", "", "secret"}).password.empty());
}

TEST(ManualDownload, FailedDownloadSaysNothing) {
  SinkScope scope;
  // 0 means that no field needs correcting, on failure as on success. The missing message is the
  // only difference here.
  EXPECT_EQ(RunManualDownload({"http://h/a", "a.pak", "", ""},
                              [](const TransferRequest&) { return false; }),
            0);
  EXPECT_TRUE(scope.sink.shown.empty());
}
