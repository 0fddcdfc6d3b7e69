// The updater's settings file and command line, and the program itself.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"
#include "updater/update/UpdaterOptions.h"

using namespace updater;

TEST(UpdaterOptions, ServerComesFromTheSettingsFileUnlessTheCommandLineGivesOne) {
  TempFolder folder;
  folder.Write("updater.ini",
               "# the game's update server\n[updater]\nserver = https://updates.example.org/\n"
               "max_archive_entries = 10\n");
  UpdaterOptions options;
  std::string error;
  const char* plain[] = {"updater", "--folder", folder.Path().c_str(), "--no-window"};
  ASSERT_TRUE(ParseCommandLine(4, plain, options, error)) << error;
  ASSERT_TRUE(LoadSettings(options, error)) << error;
  EXPECT_EQ(options.server, "https://updates.example.org/");
  EXPECT_EQ(IndexAddress(options.server), "https://updates.example.org/zj/index.idx");
  EXPECT_EQ(options.limits.maxEntries, 10u);
  EXPECT_FALSE(options.window);

  UpdaterOptions overridden;
  const char* withServer[] = {"updater", "--server", "http://127.0.0.1:8080", "--folder",
                              folder.Path().c_str()};
  ASSERT_TRUE(ParseCommandLine(5, withServer, overridden, error));
  ASSERT_TRUE(LoadSettings(overridden, error));
  EXPECT_EQ(overridden.server, "http://127.0.0.1:8080");
}

TEST(UpdaterOptions, MistakesAreReported) {
  TempFolder folder;
  UpdaterOptions options;
  std::string error;
  const char* unknown[] = {"updater", "--sever", "x"};
  EXPECT_FALSE(ParseCommandLine(3, unknown, options, error));
  const char* missing[] = {"updater", "--server"};
  EXPECT_FALSE(ParseCommandLine(2, missing, options, error));
  for (const char* text : {"server\n", "colour = blue\n", "max_archive_bytes = lots\n"}) {
    folder.Write("updater.ini", text);
    options.folder = folder.Path();
    EXPECT_FALSE(LoadSettings(options, error)) << text;
    EXPECT_NE(error.find("updater.ini:1:"), std::string::npos) << error;
  }
}

// A setting's name went into the message as it was in the file: an escape
// sequence, a bell and a byte of no UTF-8 reached the terminal. They are
// shown escaped, as the engine's log shows them; UTF-8 stays.
TEST(UpdaterOptions, ASettingsBytesAreShownEscaped) {
  TempFolder folder;
  UpdaterOptions options;
  options.folder = folder.Path();
  std::string error;
  folder.Write("updater.ini", "k\x1b[31mRED\x07\xff = 1\n");
  EXPECT_FALSE(LoadSettings(options, error));
  EXPECT_NE(error.find("updater.ini:1: unknown setting k\\x1b[31mRED\\x07\\xff"), std::string::npos)
      << error;
  folder.Write("updater.ini", "\xc2\x9b" "2Jgr\xc3\xb6\xc3\x9f" "e = 1\n");
  EXPECT_FALSE(LoadSettings(options, error));
  EXPECT_NE(error.find("unknown setting \\xc2\\x9b2Jgr\xc3\xb6\xc3\x9f" "e"), std::string::npos) << error;
}

TEST(UpdaterProgram, HelpNamesTheSettingsAndWithoutAServerItStops) {
  int status = -1;
  const std::string help = RunShell(std::string(VEX_BIN_DIR) + "/updater --help", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(help.find("--server URL"), std::string::npos);
  EXPECT_NE(help.find("updater.ini"), std::string::npos);
  // An archive's entries land beside the updater (as the index's paths
  // do), not in the game folder above it, which the help once said.
  EXPECT_NE(help.find("entries' names relative to the updater's folder"), std::string::npos)
      << help;

  TempFolder folder;
  const std::string out = RunShell("ASAN_OPTIONS=detect_leaks=0 " + std::string(VEX_BIN_DIR) +
                                       "/updater --no-window --folder " + folder.Path(),
                                   &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("No update server is set"), std::string::npos) << out;
}
