// Downloads against the local server: what counts as a whole file, what
// never replaces the target, which addresses and redirects are refused.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempFolder.h"
#include "updater/http/HttpTransfer.h"
#include "updater/http/UpdaterTexts.h"

using namespace updater;

namespace {

// Byte i is the low 8 bits of i * 131 + i / 7: 0, 131, then 262 & 255 = 6. Without the i / 7 term
// the bytes would repeat every 256; with it they repeat only every 896, so a block that is lost,
// doubled or shifted by a round power of two shows in the comparison.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 7) & 0xFF);
  return bytes;
}

// Keeps what a transfer reports so that a test can look at it after Run has returned, and can stop
// the transfer from inside a report. The lock covers the list of statuses; the tests read that
// list without it, which is fine only once Run is over.
class RecordingListener : public TransferListener {
 public:
  void OnStatus(int id, const std::string& argument) override {
    std::lock_guard<std::mutex> lock(mutex);
    statuses.push_back(FormatText(id, argument));
  }
  void OnLength(int64_t length) override { this->length = length; }
  // The argument is the running total, so it replaces the stored value instead of being added. An
  // abortAt of 0 switches the abort off; any other value needs transfer to be set, which Fetch
  // does.
  void OnBytes(uint64_t total) override {
    bytes = total;
    if (abortAt && total >= abortAt) transfer->Abort();
  }
  std::mutex mutex;
  std::vector<std::string> statuses;
  // Starts at a value no test expects: -1 is what a body without a length reports, so -2 left over
  // means that OnLength was never called.
  int64_t length = -2;
  std::atomic<uint64_t> bytes{0};
  uint64_t abortAt = 0;
  // Not owned. Fetch points it at its own local transfer, so it may be used only while that call
  // is running.
  HttpTransfer* transfer = nullptr;
};

// Two separate folders are used: www is what the server hands out, local holds nothing but the
// target. That split is what lets ExpectNoTemporaries treat any second visible name in local as a
// leftover.
class HttpTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    www.Write("a.pak", Pattern(300000));
    www.Write("empty.txt", "");
    server = std::make_unique<LocalHttpServer>(www.Path());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs its requests
    // against a server that is not there.
    ASSERT_NE(server->Port(), 0) << "the local HTTP server did not start";
    target = local.Write("a.pak", "old contents");
  }
  TransferOutcome Fetch(const std::string& url, int64_t expected = -1,
                        RecordingListener* listener = nullptr, int64_t maxSize = -1) {
    // The fields are address, target, user, password, expected size and largest size. A size of -1
    // sets no expectation or no ceiling.
    HttpTransfer transfer({url, target, {}, {}, expected, maxSize});
    // Has to come before Run, because OnBytes may call Abort through this pointer while Run is
    // still at work.
    if (listener) listener->transfer = &transfer;
    return transfer.Run(listener);
  }
  // Nothing but the target may be in the folder: temporary files are gone.
  void ExpectNoTemporaries() {
    // If the folder can't be opened the listing stays empty and the comparison below fails, so an
    // unreadable folder is not mistaken for a tidy one. Names that begin with a dot, "." and ".."
    // among them, are left out.
    std::string listing;
    if (DIR* dir = opendir(local.Path().c_str())) {
      while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') listing += std::string(entry->d_name) + " ";
      closedir(dir);
    }
    EXPECT_EQ(listing, "a.pak ");
  }

  // Members are destroyed in reverse order, so the server declared after these folders goes before
  // the folder it serves.
  TempFolder www, local;
  std::unique_ptr<LocalHttpServer> server;
  std::string target;
};


TEST_F(HttpTransferTest, WholeFileReplacesTheTarget) {
  RecordingListener listener;
  const TransferOutcome outcome = Fetch(server->Url("/a.pak"), 300000, &listener);
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(outcome.httpStatus, 200);
  EXPECT_EQ(TempFolder::Read(target), Pattern(300000));
  EXPECT_EQ(listener.length, 300000);
  EXPECT_EQ(listener.bytes, 300000u);
  // The whole list is compared, so a status that is missing, doubled or out of order fails the
  // test as well as one with a wrong text.
  const std::vector<std::string> expected = {
      "Resolving name: 127.0.0.1", "Resolved name to 127.0.0.1", "Connecting to 127.0.0.1",
      "Connected to 127.0.0.1",    "Getting file information",   "Retrieving the file"};
  EXPECT_EQ(listener.statuses, expected);
  ExpectNoTemporaries();
}

TEST_F(HttpTransferTest, FailuresLeaveTheOldFileInPlace) {
  // The sizes miss by a single byte on either side: the file has 300000 bytes and the index of
  // expectations says 299999 or 300001. A connection that breaks off is kReadFailed, while a body
  // that ends properly with the wrong size is kIncomplete.
  const struct {
    const char* path;
    int64_t expected;
    TransferResult result;
  } cases[] = {
      {"/status/404/a.pak", -1, TransferResult::kBadStatus},
      {"/status/401/a.pak", -1, TransferResult::kBadStatus},
      {"/status/407/a.pak", -1, TransferResult::kBadStatus},
      {"/status/500/a.pak", -1, TransferResult::kBadStatus},
      {"/status/304/a.pak", -1, TransferResult::kBadStatus},
      {"/cut/a.pak", -1, TransferResult::kReadFailed},
      {"/nolength/a.pak", 299999, TransferResult::kIncomplete},
      {"/a.pak", 300001, TransferResult::kIncomplete},
      {"/missing.pak", -1, TransferResult::kBadStatus},
  };
  // The target is written once, in SetUp, and shared by all the cases. A case that replaced it
  // would therefore make the later ones fail too; look at the first failure.
  for (const auto& c : cases) {
    const TransferOutcome outcome = Fetch(server->Url(c.path), c.expected);
    EXPECT_EQ(int(outcome.result), int(c.result)) << c.path << ": " << outcome.error;
    EXPECT_FALSE(outcome.error.empty()) << c.path;
    EXPECT_EQ(TempFolder::Read(target), "old contents") << c.path;
  }
  ExpectNoTemporaries();
}

TEST_F(HttpTransferTest, BodyWithoutLengthIsWholeWhenTheConnectionCloses) {
  RecordingListener listener;
  const TransferOutcome outcome = Fetch(server->Url("/nolength/a.pak"), -1, &listener);
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  // With neither a Content-Length nor an expected size, the close of the connection is the only
  // sign of the end, and the listener is told -1 in place of a length.
  EXPECT_EQ(listener.length, -1);
  EXPECT_EQ(TempFolder::Read(target), Pattern(300000));
}

// A server that sends without end fills no disk: a body may reach the
// ceiling and no further. An announced length above it is refused before a
// byte is written; a body without one, or longer than announced, is cut off
// at the ceiling. Either is the failure a wrong size gives.
TEST_F(HttpTransferTest, BodyPastTheCeilingStopsThere) {
  // The ceiling itself is still allowed: 300000 bytes under 300000 are whole, under 299999 they
  // are not. In the failing cases mostWritten is 0 where the length is announced (300000 > 299999
  // is known from the headers) and the ceiling where it is not.
  const struct {
    std::string path;
    int64_t maxSize;
    bool whole;
    uint64_t mostWritten;  // to the temporary file
  } cases[] = {
      {"/flood/8000000/a.pak", 100000, false, 100000},
      {"/floodlength/8000000/a.pak", 100000, false, 0},
      {"/a.pak", 299999, false, 0},
      {"/nolength/a.pak", 299999, false, 299999},
      {"/a.pak", 300000, true, 300000},
      {"/nolength/a.pak", 300000, true, 300000},
      {"/flood/100000/a.pak", 100000, true, 100000},
  };
  for (const auto& c : cases) {
    // The cases that succeed replace the target, so the old contents are put back before each one.
    local.Write("a.pak", "old contents");
    RecordingListener listener;
    const TransferOutcome outcome = Fetch(server->Url(c.path), -1, &listener, c.maxSize);
    const std::string what = c.path + " under " + std::to_string(c.maxSize);
    // The temporary file only grows, so its last size is the most it held.
    EXPECT_LE(outcome.bytes, c.mostWritten) << what;
    EXPECT_LE(listener.bytes, c.mostWritten) << what;
    if (c.whole) {
      EXPECT_TRUE(outcome.ok()) << what << ": " << outcome.error;
      EXPECT_EQ(TempFolder::Read(target).size(), outcome.bytes) << what;
      continue;
    }
    EXPECT_EQ(int(outcome.result), int(TransferResult::kIncomplete))
        << what << ": " << outcome.error;
    // Formatting the text with an empty argument gives its fixed beginning, and rfind(..., 0) == 0
    // asks whether the error starts with it. This holds as long as the argument stands at the end
    // of the text.
    EXPECT_EQ(outcome.error.rfind(FormatText(kTextTransferFailed, ""), 0), 0u) << outcome.error;
    // Compared inside EXPECT_TRUE so that a failure doesn't print a file of up to 300000 bytes.
    EXPECT_TRUE(TempFolder::Read(target) == "old contents") << what;
  }
  ExpectNoTemporaries();
}

TEST_F(HttpTransferTest, EmptyBodyIsAWholeEmptyFile) {
  // An expected size of 0 is a real size to check, unlike -1. The old contents must be gone, yet
  // the file must still exist.
  const TransferOutcome outcome = Fetch(server->Url("/empty.txt"), 0);
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(TempFolder::Read(target), "");
  EXPECT_TRUE(TempFolder::Exists(target));
}

TEST_F(HttpTransferTest, RedirectsAreFollowedOnlyToHttp) {
  RecordingListener listener;
  ASSERT_TRUE(Fetch(server->Url("/redirect/a.pak"), 300000, &listener).ok());
  EXPECT_NE(std::find(listener.statuses.begin(), listener.statuses.end(),
                      "Redirecting to " + server->Url("/a.pak")),
            listener.statuses.end());

  // The redirect that worked has replaced the target, so the old contents are needed again. The
  // addresses below are percent-encoded (%3A is a colon, %2F a slash) to travel as one piece of
  // the /redirect-to/ path.
  local.Write("a.pak", "old contents");
  for (const char* elsewhere : {"file%3A%2F%2F%2Fetc%2Fpasswd", "ftp%3A%2F%2F127.0.0.1%2Fa.pak",
                                "gopher%3A%2F%2F127.0.0.1%2F"}) {
    const TransferOutcome outcome = Fetch(server->Url("/redirect-to/") + elsewhere);
    // A refused redirect counts as a connect failure, because the first address was good and was
    // requested. The same schemes given directly are kBadAddress, as the next test shows.
    EXPECT_EQ(int(outcome.result), int(TransferResult::kConnectFailed)) << elsewhere;
    EXPECT_EQ(TempFolder::Read(target), "old contents");
  }
}

TEST_F(HttpTransferTest, OnlyHttpAddressesAreAccepted) {
  for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/a.pak", "", "http://",
                              "dict://127.0.0.1/x", "http://exa mple.org/a"}) {
    const TransferOutcome outcome = Fetch(address);
    EXPECT_EQ(int(outcome.result), int(TransferResult::kBadAddress)) << address;
  }
  EXPECT_EQ(TempFolder::Read(target), "old contents");
  // The refusal comes from reading the address alone, before any connection is made.
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(HttpTransferTest, AddressWithoutSchemeIsReadAsHttp) {
  ParsedAddress parsed;
  ASSERT_TRUE(
      ParseAddress("127.0.0.1:" + std::to_string(server->Port()) + "/zj/index.idx", parsed));
  EXPECT_EQ(parsed.url, server->Url("/zj/index.idx"));
  EXPECT_EQ(parsed.server, "127.0.0.1");
  EXPECT_EQ(parsed.object, "/zj/index.idx");
  EXPECT_EQ(parsed.fileName, "index.idx");
  ASSERT_TRUE(ParseAddress("https://example.org/", parsed));
  EXPECT_EQ(parsed.fileName, "/");  // an object shorter than 2 characters is its own name
  EXPECT_TRUE(Fetch("127.0.0.1:" + std::to_string(server->Port()) + "/a.pak").ok());
}

TEST_F(HttpTransferTest, CredentialsAreSentWithAUserNameEvenWithAnEmptyPassword) {
  HttpTransfer withUser({server->Url("/auth/bob:/a.pak"), target, "bob", "", -1});
  ASSERT_TRUE(withUser.Run(nullptr).ok());
  // A password without a user name is not sent, so the server's 401 stands and ends as kBadStatus.
  HttpTransfer without({server->Url("/auth/bob:/a.pak"), target, "", "secret", -1});
  EXPECT_EQ(int(without.Run(nullptr).result), int(TransferResult::kBadStatus));
  // Credentials go only where the server asks for them (a first request
  // without, then Basic after the 401).
  const std::vector<std::string> requests = server->Requests();
  // Two requests come from the first transfer, the plain one and its repeat with credentials, and
  // one from the second. The Basic value is the Base64 form of user, colon, password, so the empty
  // password still leaves the colon in it.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], "/auth/bob:/a.pak -");
  EXPECT_EQ(requests[1], "/auth/bob:/a.pak Basic Ym9iOg==");
  EXPECT_EQ(requests[2], "/auth/bob:/a.pak -");
}

TEST_F(HttpTransferTest, AbortDuringTheTransferDeletesThePartialFile) {
  RecordingListener listener;
  // The listener calls Abort from OnBytes once 16384 bytes have arrived. The slow address leaves
  // plenty of the 300000 bytes outstanding at that point, so the abort lands in the middle of the
  // body.
  listener.abortAt = 16384;
  const TransferOutcome outcome = Fetch(server->Url("/slow/a.pak"), -1, &listener);
  EXPECT_EQ(int(outcome.result), int(TransferResult::kAborted));
  EXPECT_LT(outcome.bytes, 300000u);
  EXPECT_EQ(TempFolder::Read(target), "old contents");
  ExpectNoTemporaries();
}

TEST_F(HttpTransferTest, UnreachableServerIsAConnectFailure) {
  // The address is taken while the server lives, then the server is deleted so that nothing
  // listens on its port. The fixture's pointer is null from here on and must not be used in the
  // rest of this test.
  LocalHttpServer* gone = server.release();
  const std::string url = gone->Url("/a.pak");
  delete gone;
  const TransferOutcome outcome = Fetch(url);
  EXPECT_EQ(int(outcome.result), int(TransferResult::kConnectFailed));
  EXPECT_NE(outcome.error.find("An error occurred connecting to the server, Error:"),
            std::string::npos);
}

TEST_F(HttpTransferTest, TargetFolderThatCannotBeWrittenIsAnOpenFailure) {
  // The transfer does not create the missing folders of its target; a caller has to make them
  // first.
  HttpTransfer transfer({server->Url("/a.pak"), local / "no/such/folder/a.pak", {}, {}, -1});
  const TransferOutcome outcome = transfer.Run(nullptr);
  EXPECT_EQ(int(outcome.result), int(TransferResult::kOpenFailed));
  EXPECT_NE(outcome.error.find("opening the file to be downloaded"), std::string::npos);
}

// The certificate is checked against the system's trusted authorities, so a
// self-signed one is refused during the handshake, before any request, also
// when a plain-http redirect leads there; the host name matches, so trust is
// the only thing missing.
TEST_F(HttpTransferTest, SelfSignedHttpsServerIsRefused) {
  TempFolder tlsWww, certificates;
  tlsWww.Write("a.pak", Pattern(1000));
  // Giving a certificate folder makes this server speak HTTPS; the check of the scheme below
  // confirms it, since over plain HTTP the test would prove nothing.
  LocalHttpServer tls(tlsWww.Path(), certificates.Path());
  ASSERT_NE(tls.Port(), 0) << "the local HTTPS server did not start (is openssl installed?)";
  ASSERT_EQ(tls.Url("/a.pak").rfind("https://", 0), 0u);

  std::string escaped;  // the https address as /redirect-to/ takes it
  for (char c : tls.Url("/a.pak"))
    escaped += c == ':' ? "%3A" : c == '/' ? "%2F" : std::string(1, c);
  for (const std::string& url : {tls.Url("/a.pak"), server->Url("/redirect-to/" + escaped)}) {
    const TransferOutcome outcome = Fetch(url, 1000);
    EXPECT_EQ(int(outcome.result), int(TransferResult::kConnectFailed)) << url;
    EXPECT_EQ(outcome.bytes, 0u) << url;
    // 60: libcurl's code for a peer certificate that failed verification.
    EXPECT_NE(outcome.error.find("An error occurred connecting to the server, Error:60 ("),
              std::string::npos)
        << outcome.error;
    EXPECT_NE(outcome.error.find("certificate"), std::string::npos) << outcome.error;
    EXPECT_EQ(TempFolder::Read(target), "old contents") << url;
  }
  ASSERT_EQ(server->Requests().size(), 1u);  // the redirect itself was answered
  EXPECT_EQ(server->Requests()[0].rfind("/redirect-to/https", 0), 0u);
  EXPECT_TRUE(tls.Requests().empty());
  ExpectNoTemporaries();
}

}  // namespace
