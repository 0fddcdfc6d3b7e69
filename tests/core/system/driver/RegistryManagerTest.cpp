/*
 * Checks how the engine's settings travel between a RegistryManager object and a registry-style
 * text file. Constructing the object loads the file named by VEX_REGISTRY_INI; Update, or the end
 * of the object's life, saves it. Many tests therefore put the object in an inner block and read
 * the file after the closing brace. Besides plain round trips they cover damaged values, foreign
 * content, unwritable places, the size limit, file mode and links. The last test checks the search
 * for the default path alone, through the environment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/MessageSink.h"
#include "core/system/diagnostics/EngineLog.h"
#include "core/system/driver/RegistryManager.h"
#include "platform/registry/RegistryFile.h"
#include "tests/support/TempFolder.h"

namespace {

// The section header under which the engine's values stand. It ends in a newline, so tests can
// append value lines directly.
const char kKey[] = "[Software\\Sepulvane\\Vexador]\n";

// Every test reads and writes its own settings file, named through
// VEX_REGISTRY_INI as the engine's users would.
class RegistryManagerTest : public ::testing::Test {
 protected:
  // The variable has to be set before a test constructs its RegistryManager, because the path is
  // already fixed in iniPath after construction.
  void SetUp() override {
    path = folder / "config/vexador/registry.ini";
    setenv("VEX_REGISTRY_INI", path.c_str(), 1);
    previousSink = SetMessageSink(&sink);
  }
  // Sink and variable belong to the whole process. Left in place, the sink pointer would dangle
  // once the fixture is gone.
  void TearDown() override {
    SetMessageSink(previousSink);
    unsetenv("VEX_REGISTRY_INI");
  }
  std::string Write(const std::string& text) {
    return folder.Write("config/vexador/registry.ini", text);
  }
  std::string Contents() const { return TempFolder::Read(path); }

  TempFolder folder;
  std::string path;
  RecordingMessageSink sink;
  MessageSink* previousSink = nullptr;
};

TEST_F(RegistryManagerTest, FirstRunHasTheDefaultsAndWritesAllTwelveValues) {
  {
    // With no file present, construction only fills in the defaults.
    RegistryManager settings;
    EXPECT_EQ(settings.iniPath, String(path.c_str()));
    EXPECT_EQ(settings.exePath, String(""));
    EXPECT_EQ(settings.playerName, String("DefaultPlayer"));
    EXPECT_EQ(settings.lastHostName, String(""));
    EXPECT_EQ(settings.lastPassword, String(""));
    EXPECT_EQ(settings.lastPort, 0u);
    EXPECT_TRUE(settings.isPublic);
    EXPECT_FALSE(settings.serverMode);
    EXPECT_EQ(settings.fragsLimit, 20u);
    EXPECT_EQ(settings.lastMap, String(""));
    EXPECT_FALSE(settings.multiBonus);
    EXPECT_FALSE(settings.singleBonus);
    EXPECT_FALSE(settings.multiBonus2);
    // Loading must not create the file; it appears when the block ends and the destructor saves.
    EXPECT_FALSE(TempFolder::Exists(path));
  }
  // The whole file is compared, so order and spelling count as well. Numbers are written as eight
  // hex digits: the frag limit 20 becomes 00000014.
  EXPECT_EQ(Contents(), std::string(kKey) +
                            "EXEpath=expand_sz:\"\"\n"
                            "PlayerName=expand_sz:\"DefaultPlayer\"\n"
                            "LastHostName=expand_sz:\"\"\n"
                            "LastPassword=expand_sz:\"\"\n"
                            "LastPort=dword:00000000\n"
                            "IsPublic=dword:00000001\n"
                            "ServerMode=dword:00000000\n"
                            "FragsLimit=dword:00000014\n"
                            "LastMap=expand_sz:\"\"\n"
                            "SingleB=dword:00000000\n"
                            "MultiB=dword:00000000\n"
                            "MultiB2=dword:00000000\n");
  // It holds the last server password: only its owner may read it.
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions, which must be read and write for
  // the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(RegistryManagerTest, EveryValueRoundTrips) {
  // Texts longer than any fixed buffer, with every byte the format escapes.
  const String longPath = String("/games/") + String('x', 3000) + "/Bin/VexEditor";
  // The equals sign and brackets are there because they also have a meaning in the file's syntax;
  // inside a quoted value they must stay plain text.
  const String oddName = "Quote\" back\\slash\nline\ttab\x01\x7f caf\xc3\xa9 = [x]";
  {
    // The twelve values set here all differ from their defaults, so one that was not saved or not
    // read back would show up below as its default.
    RegistryManager settings;
    settings.exePath = longPath;
    settings.playerName = oddName;
    settings.lastHostName = "192.168.0.7";
    settings.lastPassword = "s3cret";
    // The largest dword, which would come back changed if it passed through a signed 32-bit
    // number.
    settings.lastPort = 0xFFFFFFFFu;
    settings.isPublic = false;
    settings.serverMode = true;
    // Zero is a real setting here and must not be mistaken for a missing value, which would read
    // as 20.
    settings.fragsLimit = 0;
    settings.lastMap = "Maps\\Level 1.mpk";
    settings.multiBonus = true;
    settings.singleBonus = true;
    settings.multiBonus2 = true;
  }
  RegistryManager again;
  EXPECT_EQ(again.exePath, longPath);
  EXPECT_EQ(again.playerName, oddName);
  EXPECT_EQ(again.lastHostName, String("192.168.0.7"));
  EXPECT_EQ(again.lastPassword, String("s3cret"));
  EXPECT_EQ(again.lastPort, 0xFFFFFFFFu);
  EXPECT_FALSE(again.isPublic);
  EXPECT_TRUE(again.serverMode);
  EXPECT_EQ(again.fragsLimit, 0u);
  EXPECT_EQ(again.lastMap, String("Maps\\Level 1.mpk"));
  EXPECT_TRUE(again.multiBonus);
  EXPECT_TRUE(again.singleBonus);
  EXPECT_TRUE(again.multiBonus2);
}

TEST_F(RegistryManagerTest, ValuesOfTheWrongTypeOrUnreadableKeepTheirDefaultsAndAreRewritten) {
  // Each bad line spoils one value in its own way, and the lines after it must still be read:
  // SingleB comes last and is expected to load.
  Write(std::string(kKey) +
        "PlayerName=sz:\"Intruder\"\n"          // REG_SZ, not the engine's string type
        "FragsLimit=expand_sz:\"99\"\n"         // a string where a number belongs
        "LastPort=dword:123456789\n"            // nine digits
        "LastHostName=expand_sz:\"bad \\q\"\n"  // unknown escape
        "LastPassword=expand_sz:\"a\\x00b\"\n"  // a zero byte
        "LastMap=expand_sz:\"open\n"            // unterminated
        "ServerMode=dword:-1\n"
        "MultiB=dword:\n"
        "SingleB=dword:00000002\n");  // any non-zero dword is true
  {
    RegistryManager settings;
    EXPECT_EQ(settings.playerName, String("DefaultPlayer"));
    EXPECT_EQ(settings.fragsLimit, 20u);
    EXPECT_EQ(settings.lastPort, 0u);
    EXPECT_EQ(settings.lastHostName, String(""));
    EXPECT_EQ(settings.lastPassword, String(""));
    EXPECT_EQ(settings.lastMap, String(""));
    EXPECT_FALSE(settings.serverMode);
    EXPECT_FALSE(settings.multiBonus);
    EXPECT_TRUE(settings.singleBonus);
    EXPECT_TRUE(settings.isPublic);  // missing
  }
  // The destructor has saved by now, so the rejected lines are replaced by valid ones of the
  // engine's own types. PlayerName turns from sz into expand_sz with the default name, and
  // SingleB, read as true from 2, is written back as 1.
  const std::string after = Contents();
  EXPECT_NE(after.find("PlayerName=expand_sz:\"DefaultPlayer\"\n"), std::string::npos);
  EXPECT_EQ(after.find("Intruder"), std::string::npos);
  EXPECT_NE(after.find("FragsLimit=dword:00000014\n"), std::string::npos);
  EXPECT_NE(after.find("SingleB=dword:00000001\n"), std::string::npos);
  EXPECT_NE(after.find("IsPublic=dword:00000001\n"), std::string::npos);
}

TEST_F(RegistryManagerTest, NamesAndKeyPathIgnoreCaseAndTheFirstOfTwinValuesCounts) {
  // Neither the key nor the value names match the engine's spelling in case, and both twins match
  // PlayerName. The lookup must stop at the first.
  Write(
      "[software\\SEPULVANE\\vexador]\nplayername=expand_sz:\"First\"\n"
      "PLAYERNAME=expand_sz:\"Second\"\n");
  RegistryManager settings;
  EXPECT_EQ(settings.playerName, String("First"));
}

TEST_F(RegistryManagerTest, OtherKeysValuesAndCommentsSurviveAnUpdate) {
  // The mix of CRLF and LF endings and the line without an equals sign are deliberate: the save
  // must copy what it does not understand instead of parsing and reformatting it.
  const std::string other =
      "; written by hand\n"
      "[Settings]\r\n"
      "DisabledAudio=dword:00000001\r\n"
      "junk line without equals\n";
  // Custom stands inside the engine's own key but is none of its twelve values, so it must survive
  // too.
  Write(other + kKey + "Custom=sz:\"kept\"\nPlayerName=expand_sz:\"Ann\"\n");
  {
    RegistryManager settings;
    EXPECT_EQ(settings.playerName, String("Ann"));
    settings.playerName = "Bob";
  }
  const std::string after = Contents();
  // A comparison byte for byte, which also catches changed line endings or a key moved ahead of
  // the foreign text.
  EXPECT_EQ(after.substr(0, other.size()), other);
  EXPECT_NE(after.find("Custom=sz:\"kept\"\n"), std::string::npos);
  EXPECT_NE(after.find("PlayerName=expand_sz:\"Bob\"\n"), std::string::npos);
  // The old value must be replaced in place; a second PlayerName line after it would lose, since
  // the first twin counts.
  EXPECT_EQ(after.find("Ann"), std::string::npos);
}

TEST_F(RegistryManagerTest, AValueWrittenByAnotherProgramMeanwhileSurvives) {
  RegistryManager settings;
  // The file changes after the settings were loaded. Update must therefore merge into what the
  // file holds now; writing back what was seen at construction would drop the other program's
  // value.
  Write("[Settings]\nDisabledDataCache=dword:00000001\n");
  settings.lastMap = "e1";
  EXPECT_TRUE(settings.Update());
  EXPECT_NE(Contents().find("DisabledDataCache=dword:00000001\n"), std::string::npos);
  EXPECT_NE(Contents().find("LastMap=expand_sz:\"e1\"\n"), std::string::npos);
}

TEST_F(RegistryManagerTest, AFileThatCannotBeWrittenOrReadStaysSilent) {
  // The settings folder's place is taken by a plain file.
  folder.Write("config/vexador", "not a folder");
  {
    // Update fails here, and the destructor's own attempt to save at the end of the block must
    // fail just as quietly, without a message box.
    RegistryManager settings;
    settings.playerName = "Lost";
    EXPECT_FALSE(settings.Update());
  }
  EXPECT_EQ(TempFolder::Read(folder / "config/vexador"), "not a folder");

  // A settings file that is a folder is read as nothing and never replaced.
  const std::string odd = folder.MakeFolders("odd/registry.ini");
  // From here on the next RegistryManager looks at the folder; the one above is already gone.
  setenv("VEX_REGISTRY_INI", odd.c_str(), 1);
  {
    RegistryManager settings;
    EXPECT_EQ(settings.playerName, String("DefaultPlayer"));
    EXPECT_FALSE(settings.Update());
  }
  // Checked after the destructor, so neither Update nor the final save may have put a file in the
  // folder's place.
  EXPECT_TRUE(TempFolder::IsFolder(odd));
  EXPECT_TRUE(sink.shown.empty());
}

// Settings that would make the file larger than the 16 MiB it is read with
// are not saved: the old file stays and the log says why. A file past the
// limit (written by something else) is refused at the start, and that is
// said too.
TEST_F(RegistryManagerTest, SettingsPastTheReadLimitAreRefusedAndSaidSo) {
  std::vector<std::string> log;
  // The global log keeps a pointer to this local vector, so the capture must be taken away again
  // before the test returns.
  GEngineLog.SetCapture(&log);
  GEngineLog.SetTerminal(false);
  Write(std::string(kKey) + "PlayerName=expand_sz:\"Ann\"\n");
  {
    RegistryManager settings;
    // The name alone fills 16 MiB exactly (16 << 20 = 16777216 bytes); the key header and the
    // other values push the file past the limit.
    const std::string huge(16u << 20, 'x');
    settings.playerName = String(huge.c_str(), int(huge.size()));
    EXPECT_FALSE(settings.Update());
    EXPECT_NE(Contents().find("PlayerName=expand_sz:\"Ann\"\n"), std::string::npos);
    // A short name again before the block ends, so that the destructor's save succeeds. This shows
    // that a refused save does not block later ones, and it keeps the log at a single line.
    settings.playerName = "Bob";
  }
  EXPECT_EQ(log, std::vector<std::string>{"settings: " + path +
                                          " not written (it would be larger than 16 MiB): it "
                                          "keeps what it held"});
  EXPECT_NE(Contents().find("PlayerName=expand_sz:\"Bob\"\n"), std::string::npos);

  log.clear();
  // The padding is made of semicolons, which start a comment, so the size is the reason for
  // refusal and the name before it would otherwise be readable.
  Write(std::string(kKey) + "PlayerName=expand_sz:\"Ann\"\n" + std::string(16u << 20, ';'));
  {
    RegistryManager settings;
    EXPECT_EQ(settings.playerName, String("DefaultPlayer"));
  }
  // Just the first line is pinned; the destructor has run as well, and what it may have logged is
  // not compared.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "settings: " + path +
                        " not read (larger than 16 MiB): the defaults are used and the file "
                        "is left as it is");
  // 56 is the header's 29 bytes plus 27 for the PlayerName line. The size being unchanged after
  // the destructor shows that the defaults were not written over the refused file.
  EXPECT_EQ(Contents().size(), (16u << 20) + 56);
  EXPECT_TRUE(sink.shown.empty());
  GEngineLog.SetCapture(nullptr);
  GEngineLog.SetTerminal(true);
}

TEST_F(RegistryManagerTest, AnUpdateKeepsTheFileModeAndFollowsALink) {
  const std::string real = folder.Write("elsewhere/settings.ini", std::string(kKey));
  // 0640 differs from the 0600 a new file gets, so a file created afresh instead of keeping its
  // mode would be noticed.
  chmod(real.c_str(), 0640);
  folder.MakeFolders("config/vexador");
  ASSERT_EQ(symlink(real.c_str(), path.c_str()), 0);
  {
    RegistryManager settings;
    settings.lastHostName = "linked";
  }
  struct stat st;
  // lstat looks at the link itself and stat at its target. Replacing the path by a new file would
  // save the values but turn the link into a plain file.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_NE(TempFolder::Read(real).find("LastHostName=expand_sz:\"linked\""), std::string::npos);
}

// The override wins, then XDG_CONFIG_HOME, then .config under HOME. An empty variable counts as
// unset, and a relative XDG_CONFIG_HOME is passed over in favour of HOME.
TEST(RegistryPath, FollowsTheVariablesInOrder) {
  const struct {
    const char* override_;
    const char* config;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/tmp/x.ini", "/cfg", "/home/u", "/tmp/x.ini"},
      {nullptr, "/cfg", "/home/u", "/cfg/vexador/registry.ini"},
      {"", "/cfg", "/home/u", "/cfg/vexador/registry.ini"},
      {nullptr, "relative/cfg", "/home/u", "/home/u/.config/vexador/registry.ini"},
      {nullptr, "", "/home/u", "/home/u/.config/vexador/registry.ini"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/vexador/registry.ini"},
  };
  // A null value removes the variable, which keeps the unset rows of the table apart from the
  // empty ones.
  const auto set = [](const char* name, const char* value) {
    value ? setenv(name, value, 1) : unsetenv(name);
  };
  const char* savedHome = std::getenv("HOME");
  // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
  // Afterwards savedHome serves only to tell whether HOME was set.
  const std::string home = savedHome ? savedHome : "";
  for (const auto& c : cases) {
    set("VEX_REGISTRY_INI", c.override_);
    set("XDG_CONFIG_HOME", c.config);
    set("HOME", c.home);
    EXPECT_EQ(registry::DefaultPath(), c.expected) << (c.config ? c.config : "(unset)");
  }
  unsetenv("VEX_REGISTRY_INI");
  unsetenv("XDG_CONFIG_HOME");
  savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
