// The whole update against the local server, in a temporary game tree.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "tests/support/LocalHttpServer.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ZipBytes.h"
#include "updater/http/HttpTransfer.h"
#include "updater/update/ConsoleDownloader.h"
#include "updater/update/UpdateIndex.h"
#include "updater/update/UpdateProcedure.h"
#include "updater/zip/ArchiveUnpacker.h"

using namespace updater;

namespace {

// Fails the Nth download (1 is the index), as a cancelled dialog would.
class CancellingDownloader : public Downloader {
 public:
  // cancel counts from 1, since the counter is raised before it is compared.
  explicit CancellingDownloader(int cancel) : cancel_(cancel) {}
  bool Download(const std::string& address, const std::string& target, int64_t expectedSize,
                int64_t maxSize) override {
    // The counter also runs on after the failed call, so exactly one download fails and the later
    // ones go through. The failing call makes no request and leaves the target alone.
    if (++calls_ == cancel_) return false;
    return real_.Download(address, target, expectedSize, maxSize);
  }

 private:
  ConsoleDownloader real_{nullptr};
  int cancel_;
  int calls_ = 0;
};

// Runs each download as the program does and keeps the bytes written to its
// temporary file (which only grows: the most it ever held).
class MeasuringDownloader : public Downloader {
 public:
  bool Download(const std::string& address, const std::string& target, int64_t expectedSize,
                int64_t maxSize) override {
    // Uses the transfer directly because Download can only answer yes or no, while the outcome
    // also holds the number of bytes.
    HttpTransfer transfer({address, target, {}, {}, expectedSize, maxSize});
    const TransferOutcome outcome = transfer.Run(nullptr);
    // Recorded for failed downloads too, so the position in the list is the order of the
    // downloads: 0 is the index, 1 the first file fetched.
    written.push_back(outcome.bytes);
    return outcome.ok();
  }
  std::vector<uint64_t> written;
};

// The names in folder that begin with prefix.
std::set<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
  std::set<std::string> names;
  // A folder that can't be opened gives an empty set, the same as one without a matching name.
  if (DIR* entries = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(entries))
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) names.insert(entry->d_name);
    closedir(entries);
  }
  return names;
}

// The updater program on a game tree, without windows, its output dropped.
pid_t StartUpdater(const std::string& bin, const std::string& server) {
  const std::string program = std::string(VEX_BIN_DIR) + "/updater";
  const char* argv[] = {program.c_str(), "--no-window", "--folder", bin.c_str(),
                        "--server",      server.c_str(), nullptr};
  // The child gets this process's environment with its own ASAN_OPTIONS, which turns off
  // AddressSanitizer's leak check. An inherited value is skipped so that the variable isn't there
  // twice.
  std::vector<std::string> variables = {"ASAN_OPTIONS=detect_leaks=0"};
  for (char** at = environ; *at; ++at)
    if (std::string(*at).rfind("ASAN_OPTIONS=", 0) != 0) variables.push_back(*at);
  std::vector<char*> envp;
  // The pointers lead into the strings of variables, so that vector must not change or go away
  // before posix_spawn has returned. The list has to end with a null pointer.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 are redirected in the child only; the test's own output is untouched.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns an error number instead of a process id, and pid is not to be relied on
  // after a failure. It is set to -1, which the caller's ASSERT_GT(pid, 0) catches.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv),
                  envp.data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A server folder, a game tree and a folder beside the game tree that must stay as it was. A test
// fills www and game, writes an index, calls Run, then compares the report, the log, the requests
// and the listing of the trees.
class UpdateProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    www.MakeFolders("zj");
    game.MakeFolders("Bin");
    game.MakeFolders("Data");
    outside.MakeFolders("x");
    server = std::make_unique<LocalHttpServer>(www.Path());
    ASSERT_NE(server->Port(), 0) << "the local HTTP server did not start";
    options.folder = game / "Bin";
    options.server = server->Url("");
  }
  // One record per {server path, local path, size text}.
  void WriteIndex(const std::vector<std::array<std::string, 3>>& records,
                  const std::string& header = kIndexHeader) {
    // Lines end in CR LF. No empty line closes the list, because the end of the text reads as one.
    // Without records the result is a valid index that lists nothing.
    std::string text = header + "\r\n";
    for (const auto& r : records)
      text += server->Url(r[0]) + "\r\n" + r[1] + "\r\n" + r[2] + "\r\n";
    www.Write("zj/index.idx", text);
  }
  // Without a downloader of its own a test gets one that has no stream to print to. The log is not
  // cleared between runs, so a test that calls Run twice finds both runs' lines in it.
  UpdateReport Run(Downloader* downloader = nullptr) {
    ConsoleDownloader quiet(nullptr);
    return RunUpdate(options, downloader ? *downloader : quiet,
                     [this](const std::string& line) { log.push_back(line); });
  }
  // The server notes a request as path, space, credentials, so "/a.pak -" is cut to "/a.pak".
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (const std::string& line : server->Requests())
      paths.push_back(line.substr(0, line.find(' ')));
    return paths;
  }

  // game and outside lie side by side in one parent folder. The tests that build "../../" names
  // from the folder name of outside depend on that.
  TempFolder www, game, outside;
  std::unique_ptr<LocalHttpServer> server;
  UpdaterOptions options;
  std::vector<std::string> log;
};


TEST_F(UpdateProcedureTest, ChangedFilesAreUpdatedAndCurrentOnesCauseNoRequest) {
  www.Write("a.pak", "new a contents");
  www.Write("b.pak", "BBBB");
  www.Write("c.pak", "brand new c");
  game.Write("Data/a.pak", "old a");
  // Only sizes are compared, so different contents of the same length count as current. The file
  // on the server differs on purpose: fetching it would show in the contents and in the requests.
  game.Write("Data/b.pak", "bbbb");  // same size: current
  WriteIndex({{"/a.pak", "../Data/a.pak", "14"},
              {"/b.pak", "../Data/b.pak", "4"},
              {"/c.pak", "../Data/levels/c.pak", "11"}});

  const UpdateReport report = Run();
  EXPECT_EQ(report.ExitCode(), 0);
  EXPECT_EQ(report.updated, 2);
  EXPECT_EQ(report.current, 1);
  EXPECT_EQ(TempFolder::Read(game / "Data/a.pak"), "new a contents");
  EXPECT_EQ(TempFolder::Read(game / "Data/b.pak"), "bbbb");
  EXPECT_EQ(TempFolder::Read(game / "Data/levels/c.pak"), "brand new c");
  // The current file causes no request at all. The folder levels did not exist and was made on the
  // way.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/zj/index.idx", "/a.pak", "/c.pak"}));
  // No index, no download or backup file left behind.
  EXPECT_EQ(ListTree(game.Path()),
            ". ./Bin ./Data ./Data/a.pak ./Data/b.pak ./Data/levels ./Data/levels/c.pak ");
}

TEST_F(UpdateProcedureTest, SizeTextMustMatchExactly) {
  www.Write("a.pak", "1234");
  game.Write("Data/a.pak", "abcd");
  // The text is compared as it stands, but its value is still 4, so the download of 4 bytes passes
  // the size check and replaces the file.
  WriteIndex({{"/a.pak", "../Data/a.pak", "04"}});  // "04" never equals "4"
  EXPECT_EQ(Run().updated, 1);
  EXPECT_EQ(TempFolder::Read(game / "Data/a.pak"), "1234");
}

TEST_F(UpdateProcedureTest, ArchivesAreUnpackedAndNotKept) {
  // Entry names are resolved from Bin, as the index's paths are: "../Data/maps/e1.pak" lands in
  // Data and the bare "readme.txt" in Bin.
  ASSERT_TRUE(WriteZipFile(www / "maps.zip", {{"../Data/maps/e1.pak", "e1"}, {"readme.txt", "r"}}));
  // The size given for an archive is not held against the download: 0 is not the size of this zip,
  // and it is unpacked all the same.
  WriteIndex({{"/maps.zip", "../Data/maps.zip", "0"}});
  const UpdateReport report = Run();
  EXPECT_EQ(report.ExitCode(), 0);
  // Counts archives, not the two entries inside.
  EXPECT_EQ(report.unpacked, 1);
  EXPECT_EQ(TempFolder::Read(game / "Data/maps/e1.pak"), "e1");
  EXPECT_EQ(TempFolder::Read(game / "Bin/readme.txt"), "r");
  EXPECT_FALSE(TempFolder::Exists(game / "Data/maps.zip"));
  EXPECT_FALSE(TempFolder::Exists(game / "Data/maps.zip.tmp"));
}

TEST_F(UpdateProcedureTest, HostileRecordsAreRefusedWithoutARequest) {
  www.Write("good.pak", "good");
  // From Bin the first ".." leads to the game tree and the second to the parent it shares with
  // outside, so the name would reach outside/x/evil if it were followed.
  const std::string escape =
      "../../" + outside.Path().substr(outside.Path().rfind('/') + 1) + "/x/evil";
  // One record for each kind of refusal: a climb out, an absolute path, backslashes, a control
  // character and a size with a trailing space. The good record comes last, to show that refusals
  // don't stop the run.
  WriteIndex({{"/evil1", escape, "4"},
              {"/evil2", outside / "x/evil", "4"},
              {"/evil3", "..\\Data\\evil", "4"},
              {"/evil4", "../Data/evil\x1b", "4"},
              {"/evil5", "../Data/sized", "4 "},
              {"/good.pak", "../Data/good.pak", "4"}});
  const UpdateReport report = Run();
  EXPECT_EQ(report.refused, 5);
  EXPECT_EQ(report.updated, 1);
  // The exit code is 2 when the run went through but some record was refused or failed, even
  // though another was updated.
  EXPECT_EQ(report.ExitCode(), 2);
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/zj/index.idx", "/good.pak"}));
  EXPECT_EQ(ListTree(outside.Path()), ". ./x ");
}

// Each record gets one line: how it ended, with the reason in plain words
// (no library error number), and names from the index made printable.
TEST_F(UpdateProcedureTest, EachFileGetsOneLineSayingHowItEnded) {
  www.Write("a.pak", "new a contents");
  www.Write("b.pak", "BBBB");
  ASSERT_TRUE(WriteZipFile(www / "maps.zip", {{"../Data/maps/e1.pak", "e1"}, {"r.txt", "r"}}));
  game.Write("Data/b.pak", "bbbb");
  WriteIndex({{"/a.pak", "../Data/a.pak", "14"},
              {"/b.pak", "../Data/b.pak", "4"},
              {"/maps.zip", "../Data/maps.zip", "0"},
              {"/b.pak", "../../x\x1b[2J", "4"},
              {"/b.pak", "../Data/n.pak", "four"},
              {"/status/404/a.pak", "../Data/gone.pak", "14"},
              {"/cut/a.pak", "../Data/cut.pak", "14"}});
  const UpdateReport report = Run();
  EXPECT_EQ(report.ExitCode(), 2);
  // One line for the index and one for each of the seven records, in the order of the index. The
  // checks below rely on these positions.
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[0].find("The index http://"), 0u) << log[0];
  EXPECT_NE(log[0].find("/zj/index.idx lists 7 files."), std::string::npos) << log[0];
  EXPECT_EQ(log[1], "updated   ../Data/a.pak (14 bytes)");
  EXPECT_EQ(log[2], "current   ../Data/b.pak");
  EXPECT_EQ(log[3], "unpacked  ../Data/maps.zip (2 files)");
  EXPECT_EQ(log[4].find("refused   ../../x\\x1b[2J: "), 0u) << log[4];
  EXPECT_EQ(log[5], "refused   ../Data/n.pak: the size \"four\" is not a number");
  EXPECT_EQ(log[6], "failed    ../Data/gone.pak: the server answered 404 (not found)");
  EXPECT_EQ(log[7].find("failed    ../Data/cut.pak: "), 0u) << log[7];
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("Error:"), std::string::npos) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  }
}

// A download that takes longer than a second shows how far it got, at most
// once a second; a quick one prints nothing of its own.
TEST_F(UpdateProcedureTest, SlowDownloadsShowTheirProgressOnTheTerminal) {
  www.Write("big.pak", std::string(256 << 10, 'b'));
  www.Write("small.pak", "s");
  struct Case {
    const char* address;
    uint64_t step;  // fake milliseconds per look at the clock
    bool progress;
  } cases[] = {{"/slow/big.pak", 400, true}, {"/small.pak", 1, false}};
  // The clock moves only when it is looked at. At 400 ms a look, three looks pass the one-second
  // mark (1200 ms); at 1 ms it would take over a thousand, more than the one-byte file is expected
  // to need.
  for (const Case& c : cases) {
    uint64_t now = 0;
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    ConsoleDownloader downloader(out, [&now, &c] { return now += c.step; });
    // The target is got.pak while the address ends in big.pak, so the name found in the printed
    // line must come from the address. The total of 256.0 KB comes from the server, as no size is
    // passed in.
    EXPECT_TRUE(downloader.Download(server->Url(c.address), game / "Data/got.pak", -1, -1));
    // A stream that was written must be repositioned before it is read.
    std::rewind(out);
    std::string printed;
    // ch is an int so that EOF stays distinct from a byte of value 255.
    for (int ch; (ch = std::fgetc(out)) != EOF;) printed += char(ch);
    std::fclose(out);
    if (c.progress) {
      EXPECT_NE(printed.find("big.pak from 127.0.0.1: "), std::string::npos) << printed;
      EXPECT_NE(printed.find(" of 256.0 KB copied)"), std::string::npos) << printed;
    } else {
      EXPECT_EQ(printed, "") << c.address;
    }
  }
}

TEST_F(UpdateProcedureTest, HostileArchiveChangesNothing) {
  game.Write("Data/e1.pak", "old");
  const std::string name = outside.Path().substr(outside.Path().rfind('/') + 1);
  // The harmless entry stands before the hostile one. Its old contents can survive only if no file
  // is replaced before all the names have been checked.
  ASSERT_TRUE(WriteZipFile(www / "evil.zip",
                           {{"../Data/e1.pak", "new"}, {"../../" + name + "/x/slip", "evil"}}));
  WriteIndex({{"/evil.zip", "../Data/evil.zip", "1"}});
  const UpdateReport report = Run();
  // Counted as failed, not refused: the record's own path and size are in order, and the fault is
  // found only in the downloaded archive.
  EXPECT_EQ(report.failed, 1);
  EXPECT_EQ(TempFolder::Read(game / "Data/e1.pak"), "old");
  EXPECT_EQ(ListTree(outside.Path()), ". ./x ");
  EXPECT_FALSE(TempFolder::Exists(game / "Data/evil.zip.tmp"));
}

TEST_F(UpdateProcedureTest, CutTransfersAndRefusalsLeaveTheOldFile) {
  www.Write("a.pak", std::string(100000, 'n'));
  www.Write("short.pak", "short");
  game.Write("Data/a.pak", "old a");
  game.Write("Data/b.pak", "old b");
  game.Write("Data/c.pak", "old c");
  game.Write("Data/d.pak", "old d");
  // Four ways to end badly: a connection cut short, a 401, 5 bytes in place of 100000, and a body
  // without a length that has one byte more than the 99999 expected.
  WriteIndex({{"/cut/a.pak", "../Data/a.pak", "100000"},
              {"/status/401/a.pak", "../Data/b.pak", "100000"},
              {"/short.pak", "../Data/c.pak", "100000"},  // fewer bytes than the index says
              {"/nolength/a.pak", "../Data/d.pak", "99999"}});
  const UpdateReport report = Run();
  EXPECT_EQ(report.failed, 4);
  EXPECT_EQ(report.ExitCode(), 2);
  for (const char* name : {"a", "b", "c", "d"})
    EXPECT_EQ(TempFolder::Read(game / ("Data/" + std::string(name) + ".pak")),
              "old " + std::string(name));
  // The listing also shows that no .tmp, temporary or backup file stays behind after a failure.
  EXPECT_EQ(ListTree(game.Path()),
            ". ./Bin ./Data ./Data/a.pak ./Data/b.pak ./Data/c.pak ./Data/d.pak ");
}

TEST_F(UpdateProcedureTest, FailedIndexDownloadStopsAndNoStaleIndexIsUsed) {
  // The planted index is well formed and lists a file, so using it would show up as a request for
  // /a.pak. No index exists on the server, so the download fails and the old copy has to be gone.
  game.Write("Bin/index.idx",
             "RIVERLARK_HEADER\n" + server->Url("/a.pak") + "\n../Data/a.pak\n1\n");
  const UpdateReport report = Run();
  EXPECT_EQ(report.stop, UpdateReport::kIndexNotDownloaded);
  EXPECT_EQ(report.ExitCode(), 1);
  EXPECT_FALSE(TempFolder::Exists(game / "Bin/index.idx"));
  EXPECT_EQ(Paths(), std::vector<std::string>{"/zj/index.idx"});
}

// An index server that sends without end stops the update as a failed
// download does, once the index passes its limit: nothing past the limit is
// written and no index or temporary file stays behind.
TEST_F(UpdateProcedureTest, IndexPastItsLimitIsStoppedThere) {
  WriteIndex({});
  // The index address is built on this option, so /zj/index.idx is requested below /flood/ and not
  // from the file written above. The body is 8 MiB longer than the limit, which leaves no doubt
  // that it was cut off.
  options.server = server->Url("/flood/" + std::to_string(kIndexSizeLimit + (8 << 20)));
  MeasuringDownloader downloader;
  const UpdateReport report = Run(&downloader);
  EXPECT_EQ(report.stop, UpdateReport::kIndexNotDownloaded);
  EXPECT_EQ(report.ExitCode(), 1);
  ASSERT_EQ(downloader.written.size(), 1u);
  EXPECT_LE(downloader.written[0], kIndexSizeLimit);
  EXPECT_EQ(ListTree(game.Path()), ". ./Bin ./Data ");
}

// An archive may not pass the largest size that could hold an archive the
// unpacking limits accept, and a file the size the index gives: both stop
// there, count as failed downloads and leave the tree as it was.
TEST_F(UpdateProcedureTest, ArchivesAndFilesPastTheirSizeAreStoppedThere) {
  www.Write("noise.bin", "noise ");
  game.Write("Data/a.pak", "old a");
  // One entry and 1000 bytes bring the archive limit below 1 MiB, checked below, so the flood of
  // the limit plus 4 MiB passes it after a short transfer.
  options.limits.maxEntries = 1;
  options.limits.maxTotalBytes = 1000;
  const uint64_t archiveLimit = ArchiveDownloadLimit(options.limits);
  ASSERT_LT(archiveLimit, 1u << 20);
  WriteIndex({{"/flood/" + std::to_string(archiveLimit + (4 << 20)) + "/noise.bin",
               "../Data/maps.zip", "0"},
              {"/flood/4000000/noise.bin", "../Data/a.pak", "14"}});
  MeasuringDownloader downloader;
  const UpdateReport report = Run(&downloader);
  EXPECT_EQ(report.failed, 2);
  EXPECT_EQ(report.ExitCode(), 2);
  // The index, the archive and the file, in that order. The archive's ceiling comes from the
  // unpacking limits and the file's from its size in the index, 14.
  ASSERT_EQ(downloader.written.size(), 3u);
  EXPECT_LE(downloader.written[1], archiveLimit);
  EXPECT_LE(downloader.written[2], 14u);
  // This downloader answers only with false and gives no reason, so the line falls back to the
  // general wording.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "failed    ../Data/maps.zip: the download failed or was cancelled"),
            log.end());
  EXPECT_EQ(ListTree(game.Path()), ". ./Bin ./Data ./Data/a.pak ");
  EXPECT_EQ(TempFolder::Read(game / "Data/a.pak"), "old a");
}

// An HTTPS server whose certificate nobody vouches for gives neither the
// index nor a file the index lists: the update says so in its report and the
// game tree keeps what it had.
TEST_F(UpdateProcedureTest, SelfSignedHttpsServerChangesNothing) {
  TempFolder tlsWww, certificates;
  LocalHttpServer tls(tlsWww.Path(), certificates.Path());
  ASSERT_NE(tls.Port(), 0) << "the local HTTPS server did not start (is openssl installed?)";
  // The record needs the server's port, so the server is started first and its files are written
  // afterwards.
  const std::string record = tls.Url("/a.pak") + "\r\n../Data/a.pak\r\n5\r\n";
  tlsWww.MakeFolders("zj");
  tlsWww.Write("zj/index.idx", std::string(kIndexHeader) + "\r\n" + record);
  tlsWww.Write("a.pak", "new a");
  game.Write("Data/a.pak", "old");  // not the index's size: it must be fetched
  const std::string tree = ListTree(game.Path());

  // First the index itself is asked for over HTTPS, which stops the update with exit code 1.
  // Below, the plain server gives the same index and only the file it lists is on the HTTPS
  // server, so the run completes with one failure and exit code 2.
  options.server = tls.Url("");
  UpdateReport report = Run();
  EXPECT_EQ(report.stop, UpdateReport::kIndexNotDownloaded);
  EXPECT_EQ(report.ExitCode(), 1);
  EXPECT_EQ(ListTree(game.Path()), tree);

  options.server = server->Url("");
  www.Write("zj/index.idx", std::string(kIndexHeader) + "\r\n" + record);
  report = Run();
  EXPECT_EQ(report.stop, UpdateReport::kCompleted);
  EXPECT_EQ(report.failed, 1);
  EXPECT_EQ(report.updated, 0);
  EXPECT_EQ(report.ExitCode(), 2);
  EXPECT_EQ(TempFolder::Read(game / "Data/a.pak"), "old");
  EXPECT_EQ(ListTree(game.Path()), tree);
  EXPECT_TRUE(tls.Requests().empty());
}

TEST_F(UpdateProcedureTest, RejectedOrEmptyIndexStaysOnDisk) {
  // The header has a trailing space and so doesn't match. The file stays for a look at what the
  // server sent.
  WriteIndex({{"/a.pak", "../Data/a.pak", "1"}}, "RIVERLARK_HEADER ");
  EXPECT_EQ(Run().stop, UpdateReport::kBadHeader);
  EXPECT_TRUE(TempFolder::Exists(game / "Bin/index.idx"));

  WriteIndex({});
  const UpdateReport report = Run();
  EXPECT_EQ(report.stop, UpdateReport::kCompleted);
  EXPECT_EQ(report.ExitCode(), 0);
  EXPECT_TRUE(TempFolder::Exists(game / "Bin/index.idx"));
  // The copy left in Bin is not reused: each run asks the server for the index again.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/zj/index.idx", "/zj/index.idx"}));
}

TEST_F(UpdateProcedureTest, CancellingTheSecondOfThreeDownloads) {
  for (const char* name : {"a", "b", "c"}) {
    www.Write(std::string(name) + ".pak", "new " + std::string(name));
    game.Write("Data/" + std::string(name) + ".pak", "old");
  }
  WriteIndex({{"/a.pak", "../Data/a.pak", "5"},
              {"/b.pak", "../Data/b.pak", "5"},
              {"/c.pak", "../Data/c.pak", "5"}});
  // The third call is b.pak, the second file of the index. Its failure counts once and c.pak is
  // still fetched.
  CancellingDownloader downloader(3);  // 1 is the index
  const UpdateReport report = Run(&downloader);
  EXPECT_EQ(report.updated, 2);
  EXPECT_EQ(report.failed, 1);
  EXPECT_EQ(TempFolder::Read(game / "Data/a.pak"), "new a");
  EXPECT_EQ(TempFolder::Read(game / "Data/b.pak"), "old");
  EXPECT_EQ(TempFolder::Read(game / "Data/c.pak"), "new c");
}

// A replaced file keeps the mode it had: an updated program still runs.
TEST_F(UpdateProcedureTest, AnUpdatedProgramKeepsItsModeAndRuns) {
  const std::string tool = "#!/bin/sh\necho the new tool\n";
  www.Write("tool", tool);
  game.Write("Bin/tool", "#!/bin/sh\necho old tool\n");
  // 0750 is neither the usual mode of a new file nor that of a download, so finding it again shows
  // that it was carried over. The old script has a different length, otherwise it would count as
  // current.
  ASSERT_EQ(chmod((game / "Bin/tool").c_str(), 0750), 0);
  WriteIndex({{"/tool", "tool", std::to_string(tool.size())}});
  const UpdateReport report = Run();
  EXPECT_EQ(report.updated, 1);
  EXPECT_EQ(report.ExitCode(), 0);
  struct stat st;
  ASSERT_EQ(stat((game / "Bin/tool").c_str(), &st), 0);
  // The mask keeps the set-id and sticky bits in the comparison, so an added one would fail it
  // too.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  int status = -1;
  EXPECT_EQ(RunShell(game / "Bin/tool", &status), "the new tool\n");
  EXPECT_EQ(status, 0);
}

// Names from the index reach the operator's terminal escaped: no escape
// sequence, bell or NUL of the index's arrives as it is (a NUL cut the line).
TEST_F(UpdateProcedureTest, RefusedNamesAndSizesArePrintedEscaped) {
  // The name with the NUL is built with its length, 11: 8 characters of "../Data/", then a, NUL
  // and b. From a plain literal it would end at the a and be a valid name.
  WriteIndex({{"/e1", "../Data/evil\x1b]0;owned\x07", "4"},
              {"/e2", std::string("../Data/a\0b", 11), "4"},
              {"/e3", "../Data/sized", "4\x1b[2J"}});
  const UpdateReport report = Run();
  EXPECT_EQ(report.refused, 3);
  // Stops here when nothing was logged, because front() and begin() + 1 below need at least one
  // line.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().rfind("The index ", 0), 0u) << log.front();
  EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()),
            (std::vector<std::string>{
                     "refused   ../Data/evil\\x1b]0;owned\\x07: control character in the name",
                     "refused   ../Data/a\\x00b: control character in the name",
                     "refused   ../Data/sized: the size \"4\\x1b[2J\" is not a number",
                 }));
}

TEST_F(UpdateProcedureTest, KilledRunsLeaveNothingBehindPastTheNextStart) {
  // 64 MiB in pieces of 16 KiB are 4096 pieces, and at 20 ms each that is about 82 seconds. The
  // signal is therefore sure to arrive during the download.
  const uint64_t size = 64 << 20;  // /slow/ sends 16 KiB every 20 ms: over a minute
  {
    // The inner block closes the stream, so the whole file is on disk before the server hands it
    // out.
    std::ofstream big(www / "big.pak", std::ios::binary);
    const std::string block(1 << 20, 'b');
    for (uint64_t i = 0; i < size / block.size(); ++i) big << block;
  }
  WriteIndex({{"/slow/big.pak", "../Data/big.pak", std::to_string(size)}});
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
    // A killed run may have left its temporary file here. Noting the names first lets the wait
    // below recognise the new run's file and not stop at the old one.
    const std::set<std::string> before = NamesStartingWith(game / "Data", "big.pak.tmp.");
    const pid_t pid = StartUpdater(game / "Bin", server->Url(""));
    ASSERT_GT(pid, 0);
    // Until the download's temporary file appears (the index is there then).
    bool downloading = false;
    // Waits at most 600 * 50 ms = 30 seconds.
    for (int i = 0; i < 600 && !downloading; ++i) {
      for (const std::string& name : NamesStartingWith(game / "Data", "big.pak.tmp."))
        downloading = downloading || !before.count(name);
      if (!downloading) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Not an ASSERT: the child must still be killed and waited for below, or it would go on
    // running after the test.
    EXPECT_TRUE(downloading);
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The process has to end by the signal itself and not by a normal exit, also where it tidies
    // up on SIGTERM first.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    // SIGTERM leaves the program time to remove the index. SIGKILL can't be caught, so after it
    // the cleaning is left to the next start.
    if (signal == SIGTERM) {
      EXPECT_FALSE(TempFolder::Exists(game / "Bin/index.idx"));
    }
  }
  // The second run's start removed what the first left.
  EXPECT_EQ(NamesStartingWith(game / "Data", "big.pak.tmp").size(), 1u);
  // The next start removes the rest; an index that lists nothing stays, as
  // always.
  WriteIndex({});
  EXPECT_EQ(Run().ExitCode(), 0);
  EXPECT_EQ(ListTree(game.Path()), ". ./Bin ./Bin/index.idx ./Data ");
}

TEST_F(UpdateProcedureTest, NoServerSetIsReported) {
  options.server.clear();
  const UpdateReport report = Run();
  EXPECT_EQ(report.stop, UpdateReport::kNoServer);
  ASSERT_EQ(log.size(), 1u);
  // The message names the settings file, so the user learns where the server is set.
  EXPECT_NE(log[0].find("updater.ini"), std::string::npos);
  EXPECT_TRUE(server->Requests().empty());
}

TEST(SwapIn, OldFileKeepsANameUntilTheNewOneIsInPlace) {
  TempFolder folder;
  const std::string path = folder.Write("a.pak", "old!!!");
  // "old!!!" has 6 bytes, so this is the very name the backup would take. It is already in use and
  // must be neither overwritten nor removed; the checks below also see that no second-choice name
  // with another .bak stays behind.
  folder.Write("a.pak.6.bak", "stale backup");
  const std::string download = folder.Write("a.pak.tmp", "new");
  ASSERT_TRUE(SwapIn(path, download, "6"));
  EXPECT_EQ(TempFolder::Read(path), "new");
  EXPECT_FALSE(TempFolder::Exists(download));
  EXPECT_FALSE(TempFolder::Exists(folder / "a.pak.6.bak.bak"));
  EXPECT_EQ(TempFolder::Read(folder / "a.pak.6.bak"), "stale backup");

  // The new file takes the old one's permissions, without set-id bits.
  ASSERT_EQ(chmod(path.c_str(), 06751), 0);
  const std::string next = folder.Write("a.pak.tmp", "newer");
  ASSERT_EQ(chmod(next.c_str(), 0644), 0);
  ASSERT_TRUE(SwapIn(path, next, "3"));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);

  // A missing old file: nothing to back up, the new one is simply renamed.
  const std::string fresh = folder.Write("b.pak.tmp", "b");
  // With no old file there is no mode to take over, so the download keeps its own 0640.
  ASSERT_EQ(chmod(fresh.c_str(), 0640), 0);
  ASSERT_TRUE(SwapIn(folder / "b.pak", fresh, ""));
  EXPECT_EQ(TempFolder::Read(folder / "b.pak"), "b");
  ASSERT_EQ(stat((folder / "b.pak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A missing download is reported as false.
  EXPECT_FALSE(SwapIn(folder / "c.pak", folder / "missing.tmp", ""));
}

}  // namespace
