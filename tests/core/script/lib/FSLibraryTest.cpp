/*
 * Runs the FS and LANG script functions against real files, folders and packs in a temporary tree,
 * then checks the bytes on disk, the handles and the count of open files. Scripts reach the tree
 * through the globals DATA, which is the data folder, and OUT, a folder beside it. State outside
 * the Lua state, such as the data folder, the registered packs, the process's file size limit and
 * the log capture, is shared, so what a test changes there is put back. Results that a later chunk
 * or check needs are kept in Lua globals, since locals end with their chunk.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/script/ScriptHeap.h"
#include "core/script/lib/FSLibrary.h"
#include "core/system/diagnostics/EngineLog.h"
#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/TempFolder.h"

namespace {

// A game tree of the test's own: its data folder is DATA, and OUT is a
// folder beside it that the scripts must not change.
class FSLibrary : public LuaTest {
 protected:
  // Both paths end in a slash, so a script can append a name directly. The data folder is set
  // before any chunk runs, because the write checks depend on it.
  void SetUp() override {
    LuaTest::SetUp();
    data = temp.MakeFolders("data") + "/";
    outside = temp.MakeFolders("outside") + "/";
    SetDataFolder(data.c_str());
    SetText("DATA", data);
    SetText("OUT", outside);
  }
  // Closes a pack or zip that a failed test may have left under construction, while the test's
  // data folder is still in force. The folder setting is then cleared so that it does not reach
  // the next test.
  void TearDown() override {
    GFileMan.ClosePAK();
    GFileMan.CloseZIP();
    SetDataFolder(nullptr);
    LuaTest::TearDown();
  }

  std::vector<std::string> Names(const std::string& expression) {
    Run("names = " + expression);
    std::vector<std::string> out;
    for (int i = 1;; ++i) {
      const std::string name = Text("names[" + std::to_string(i) + "]");
      if (name == "<none>") break;
      out.push_back(name);
    }
    return out;
  }

  TempFolder temp;
  std::string data, outside;
};

// Just the end of the text is looked at: in "a\nb\n" the inner line feed stays bare while the last
// becomes "\r\n". A final "\r" is completed, not doubled, and text without a line end gets none.
// The same file is opened for each case, so the exact comparison also shows that opening starts it
// afresh. The case with a zero byte shows that the length comes from the string and not from a
// terminator.
TEST_F(FSLibrary, FileWriteEndsALineWithCarriageReturnAndLineFeed) {
  struct Case {
    std::string text, bytes;
  } cases[] = {
      {"abc\n", "abc\r\n"},
      {"abc", "abc"},
      {"abc\r", "abc\r\n"},
      {"a\nb\n", "a\nb\r\n"},
      {"\n", "\r\n"},
      {"", ""},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SetText("text", c.text);
    Run("local f = FS.File_Open(DATA .. 'out.txt') "
        "written = FS.File_Write(f, text) closed = FS.File_Close(f)");
    EXPECT_EQ(Value("written"), 1);
    EXPECT_EQ(Value("closed"), 1);
    EXPECT_EQ(TempFolder::Read(data + "out.txt"), c.bytes);
  }
}

TEST_F(FSLibrary, NothingOutsideTheDataFolderIsWrittenOrRemoved) {
  temp.Write("outside/keep.txt", "keep");
  temp.MakeFolders("outside/empty");
  temp.Write("data/src/a.txt", "packed");
  ASSERT_GT(GPack::Make((data + "good.pak").c_str(), (data + "src").c_str(), false), 0);
  // A folder of the data folder that is a link to the folder beside it.
  ASSERT_EQ(symlink(outside.c_str(), (data + "link").c_str()), 0);
  // The chunks try the ways a path can lead out of the data folder: a direct path, dot-dot steps
  // with either slash, a path relative to the working folder, and a symbolic link, also spelled in
  // another case. Comparing the text of a path with the data folder would not catch the link,
  // whose target has to be resolved.
  const char* const chunks[] = {
      "opened = ToNumber(FS.File_Open(OUT .. 'new.txt'))",
      "opened = ToNumber(FS.File_Open(DATA .. '../outside/new.txt'))",
      "opened = ToNumber(FS.File_Open(DATA .. 'sub\\\\..\\\\..\\\\outside\\\\new.txt'))",
      "opened = ToNumber(FS.File_Open('new.txt'))",
      "opened = FS.CreateDirectory(OUT .. 'made')",
      "opened = FS.CreateDirectory(DATA .. '../outside/made')",
      "FS.DeleteFiles(OUT)",
      "FS.RemoveDirectory(OUT .. 'empty')",
      "FS.CreatePack(OUT .. 'new.pak', DATA .. 'src')",
      "FS.ExtractPack(DATA .. 'good.pak', OUT .. 'extracted')",
      "FS.ExtractPack(DATA .. 'good.pak', DATA .. '../outside/extracted')",
      "FS.CreateZIP(OUT .. 'new.zip') FS.CloseZIP()",
      "FS.CreatePAK(OUT .. 'new.pak') FS.ClosePAK()",
      "opened = ToNumber(FS.File_Open(DATA .. 'link/new.txt'))",
      "opened = ToNumber(FS.File_Open(DATA .. 'LINK/keep.txt'))",
      "opened = FS.CreateDirectory(DATA .. 'link/made')",
      "FS.DeleteFiles(DATA .. 'link')",
      "FS.RemoveDirectory(DATA .. 'link/empty')",
      "FS.ExtractPack(DATA .. 'good.pak', DATA .. 'link/extracted')",
  };
  for (const char* chunk : chunks) {
    // opened starts at 0, so chunks whose call gives no result to check pass the first expectation
    // and are judged by the listing of OUT alone. That listing asks for files and folders, so both
    // a new entry and a missing one show up.
    Run(std::string("opened = 0 ") + chunk);
    EXPECT_EQ(Value("opened"), 0) << chunk;
    EXPECT_EQ(Names("FS.FindFiles(OUT .. '*.*', 1, 1)"),
              (std::vector<std::string>{"empty", "keep.txt"}))
        << chunk;
  }
  // The bare name would have been created in the working folder, which the listing of OUT does not
  // cover.
  EXPECT_FALSE(TempFolder::Exists("new.txt"));
}

TEST_F(FSLibrary, EveryWriteInsideTheDataFolderIsAllowed) {
  temp.Write("data/src/a.txt", "packed");
  // The statements run together without separators, which Lua accepts because a name after a
  // closing bracket starts a new statement. Their order matters: the pack must exist before it is
  // extracted, and Made must exist before made/out is looked up in it.
  Run("made = FS.CreateDirectory(DATA .. 'Made')"
      "FS.CreatePack(DATA .. 'p.pak', DATA .. 'src', true)"
      "FS.ExtractPack(DATA .. 'p.pak', DATA .. 'made/out')"
      "FS.CreateDirectory(DATA .. 'gone') FS.RemoveDirectory(DATA .. 'gone')"
      "FS.CreateZIP(DATA .. 'a.zip') FS.CloseZIP()");
  EXPECT_EQ(Value("made"), 1);
  // Extracted into the folder made above, found without regard to case.
  EXPECT_EQ(TempFolder::Read(data + "Made/out/a.txt"), "packed");
  EXPECT_FALSE(TempFolder::Exists(data + "gone"));
  EXPECT_TRUE(TempFolder::Exists(data + "a.zip"));
}

TEST_F(FSLibrary, ForgedForeignAndReleasedHandlesAreRefused) {
  // VARRAY.Create supplies a handle that is genuine but belongs to another library, so a check
  // that merely asks whether a handle is known would not be enough.
  Run("file = FS.File_Open(DATA .. 'f.txt') list = VARRAY.Create()");
  // The open file's real address, which a script could once hand to fwrite.
  ASSERT_GT(GFileMan.OpenFileCount(), 0);
  // The newest entry is taken as the file just opened, and its address is handed over as text for
  // the script to turn into a light user value.
  SetText("address", std::to_string(reinterpret_cast<uintptr_t>(
                         GFileMan.OpenFileAt(GFileMan.OpenFileCount() - 1))));
  const char* const refused[] = {
      "FS.File_Write(ToLightUD(tonumber(address)), 'x')",
      "FS.File_Write(ToLightUD(ToNumber(file) + 1), 'x')",
      "FS.File_Write(list, 'x')",
      "FS.File_Write(nil, 'x')",
      "FS.File_Write('text', 'x')",
      "FS.File_Close(ToLightUD(12345))",
      "FS.File_Close(list)",
  };
  for (const char* call : refused) EXPECT_EQ(Value(call), 0) << call;
  // A file's handle is not a pack's: UnregisterPack must leave the file open, which the successful
  // write below confirms.
  Run("FS.UnregisterPack(file) FS.UnregisterPack(ToLightUD(99)) FS.UnregisterPack()");
  EXPECT_EQ(Value("FS.File_Write(file, 'kept')"), 1) << "the real handle still works";
  EXPECT_EQ(Value("FS.File_Close(file)"), 1);
  EXPECT_EQ(Value("FS.File_Write(file, 'late')"), 0) << "closed";
  EXPECT_EQ(Value("FS.File_Close(file)"), 0) << "closed twice";
  EXPECT_EQ(TempFolder::Read(data + "f.txt"), "kept");
}

// The file may grow to 100 bytes; the process ignores the signal that
// would end it, so writes past the limit fail with EFBIG.
class FileSizeLimit {
 public:
  // The old limit is read first, and the signal is ignored before the new limit takes effect, so
  // there is no moment when a long write could end the process. Lowering just the soft limit
  // leaves the hard one alone, which lets the destructor raise the soft limit again without
  // special rights.
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &saved);
    previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the steps in reverse: the signal gets its old handler back once the limit can no longer
  // raise it.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
  }

 private:
  rlimit saved{};
  void (*previous)(int) = nullptr;
};

TEST_F(FSLibrary, AWriteThatDoesNotReachTheFileIsReportedAsFailure) {
  Run("big = string.rep('x', 100000) small = string.rep('y', 200)");
  {
    // The limit holds for the whole process, including test output redirected to a file, so the
    // block ends before the expectations report anything.
    FileSizeLimit limit;
    Run("local f = FS.File_Open(DATA .. 'big.txt') "
        "bigWritten = FS.File_Write(f, big) bigClosed = FS.File_Close(f) "
        "f = FS.File_Open(DATA .. 'small.txt') "
        "smallWritten = FS.File_Write(f, small) smallClosed = FS.File_Close(f)");
  }
  // The 100000 bytes run into the limit during the write itself, and the close must still report
  // the failure afterwards.
  EXPECT_EQ(Value("bigWritten"), 0);
  EXPECT_EQ(Value("bigClosed"), 0);
  // Buffered, the short text fails only when it is flushed.
  EXPECT_EQ(Value("smallWritten"), 1);
  EXPECT_EQ(Value("smallClosed"), 0);
}

TEST_F(FSLibrary, FindFilesListsBareNamesFromFoldersAndPacks) {
  temp.Write("data/maps/loose.mpk", "m");
  temp.Write("data/maps/notes.txt", "t");
  temp.MakeFolders("data/maps/sub");
  temp.Write("src/packed.mpk", "m");
  ASSERT_GT(GPack::Make((temp / "maps.pak").c_str(), (temp / "src").c_str(), false), 0);
  SetText("pak", temp / "maps.pak");
  Run("pack = FS.RegisterPack(pak, DATA .. 'maps/')");
  // The folder is asked for as Maps although it is maps on disk, so case is ignored here. One name
  // comes from the folder and one from the pack, and sorting keeps the check free of their order.
  std::vector<std::string> maps = Names("FS.FindFiles(DATA .. 'Maps/*.mpk', 1)");
  std::sort(maps.begin(), maps.end());
  EXPECT_EQ(maps, (std::vector<std::string>{"loose.mpk", "packed.mpk"}));
  // The second argument asks for files and the third for folders. With neither given, the list is
  // empty even though the folder has entries.
  EXPECT_EQ(Names("FS.FindFiles(DATA .. 'maps/*.*', 0, 1)"), (std::vector<std::string>{"sub"}));
  EXPECT_TRUE(Names("FS.FindFiles(DATA .. 'maps/*.*')").empty());
  Run("FS.UnregisterPack(pack)");
  EXPECT_EQ(Names("FS.FindFiles(DATA .. 'maps/*.mpk', 1)"),
            (std::vector<std::string>{"loose.mpk"}));
}

TEST_F(FSLibrary, RegisteredPacksServeTheirFilesUntilUnregistered) {
  temp.Write("src/readme.txt", "twelve bytes");
  ASSERT_GT(GPack::Make((temp / "x.pak").c_str(), (temp / "src").c_str(), true), 0);
  SetText("pak", temp / "x.pak");
  // This mount folder has no slash at its end, unlike in the other tests, yet the file is found
  // under x/.
  Run("pack = FS.RegisterPack(pak, DATA .. 'x')");
  EXPECT_EQ(Value("FS.File_Exist(DATA .. 'x/readme.txt')"), 1);
  EXPECT_EQ(Value("FS.File_GetSize(DATA .. 'x/README.txt')"), 12);
  GPack* pack = GFileMan.FindPackByPath((data + "x/readme.txt").c_str());
  ASSERT_NE(pack, nullptr);
  EXPECT_FALSE(pack->UsesStaticBuffer());
  // The second call gets a handle that has already been released and must do nothing.
  Run("FS.UnregisterPack(pack) FS.UnregisterPack(pack)");
  EXPECT_EQ(Value("FS.File_Exist(DATA .. 'x/readme.txt')"), 0);
  EXPECT_EQ(Value("ToNumber(FS.RegisterPack(DATA .. 'missing.pak', DATA .. 'y'))"), 0);
}

TEST_F(FSLibrary, FilesOpenedWhileAPackIsBuiltGoIntoThePack) {
  // OUT is refused for ordinary files, but here it is accepted because nothing is created there.
  // The pack keeps the base name alone, so OUT/entry.txt is later found as built/entry.txt.
  Run("FS.CreatePAK(DATA .. 'built.pak') "
      "local f = FS.File_Open(OUT .. 'entry.txt') FS.File_Write(f, 'inside\\n') "
      "FS.File_Close(f) FS.ClosePAK()");
  EXPECT_FALSE(TempFolder::Exists(outside + "entry.txt"));
  SetText("pak", data + "built.pak");
  Run("pack = FS.RegisterPack(pak, DATA .. 'built/')");
  GFile* file = GFileMan.CreateFileReader((data + "built/entry.txt").c_str());
  ASSERT_NE(file, nullptr);
  char bytes[16] = {};
  // Six letters and the two bytes of the line end make 8, although 16 were asked for. The array
  // starts zeroed, so the text is terminated. The reader is closed before its pack is
  // unregistered.
  EXPECT_EQ(file->Read(bytes, sizeof(bytes)), 8);
  GFileMan.Close(file);
  EXPECT_EQ(std::string(bytes), "inside\r\n");
  Run("FS.UnregisterPack(pack)");
}

// File_Open makes only pack writers, so what the pack refuses is what a
// close can lose here; zip writers are covered with the file manager.
TEST_F(FSLibrary, AFileThePackDoesNotTakeClosesAsFailure) {
  // name and text are Lua expressions pasted into the chunk, which is why 'x' carries its own
  // quotes while noise names a global. beforeClose runs between the write and the close.
  struct Case {
    const char* what;
    const char* name;  // File_Open's argument
    const char* text;  // File_Write's
    const char* beforeClose;
    bool limitFileSize;
    int closed;
  } cases[] = {
      {"taken", "DATA .. 'a.txt'", "'x'", "", false, 1},
      {"pack finished first", "DATA .. 'a.txt'", "'x'", "FS.ClosePAK()", false, 0},
      {"no base name", "DATA .. 'sub/'", "'x'", "", false, 0},
      {"base name of 256 bytes", "DATA .. string.rep('n', 256)", "'x'", "", false, 0},
      {"pack write fails", "DATA .. 'a.txt'", "noise", "", true, 0},
  };
  // Bytes the pack's compression cannot shrink below the size limit.
  std::string noise(100000, '\0');
  // A fixed seed gives the same bytes on each run, so the size after compression does not vary.
  std::mt19937 bits(7);
  for (char& byte : noise) byte = char(bits());
  SetText("noise", noise);
  for (const Case& c : cases) {
    {
      // The optional creates the limit for the one case that needs it and removes it at the end of
      // the block, before the pack is finished below.
      std::optional<FileSizeLimit> limit;
      if (c.limitFileSize) limit.emplace();
      Run(std::string("closed = 'unset' FS.CreatePAK(DATA .. 'p.pak') local f = FS.File_Open(") +
          c.name + ") FS.File_Write(f, " + c.text + ") " + c.beforeClose +
          " closed = FS.File_Close(f)");
    }
    Run("FS.ClosePAK()");
    EXPECT_EQ(Value("closed"), c.closed) << c.what;
    // A close that reports failure must still release the file, or refused files would pile up in
    // the manager.
    EXPECT_EQ(GFileMan.OpenFileCount(), 0) << c.what;
  }
}

TEST_F(FSLibrary, DeleteFilesDeletesTheFilesOfAFolderAndKeepsItsSubFolders) {
  temp.Write("data/saves/a.sav", "a");
  temp.Write("data/saves/b.txt", "b");
  temp.Write("data/saves/old/c.sav", "c");
  // Files go whatever their extension, while old/ and the file in it survive.
  Run("FS.DeleteFiles(DATA .. 'saves/')");
  EXPECT_FALSE(TempFolder::Exists(data + "saves/a.sav"));
  EXPECT_FALSE(TempFolder::Exists(data + "saves/b.txt"));
  EXPECT_TRUE(TempFolder::Exists(data + "saves/old/c.sav"));
}

// The first line that mentions BaseObj decides, and the search ends there: when it is a comment,
// running it sets nothing and the real assignment below is not reached. A line of 1100 bytes also
// ends the search. The last line counts even without a line end.
TEST_F(FSLibrary, GetBaseObjInfoRunsTheFirstBaseObjLineAsItStands) {
  struct Case {
    std::string file, expected;
  } cases[] = {
      {"x = 1\nBaseObj = 'a%sb%%c'\nBaseObj = 'second'\n", "a%sb%c"},
      {"-- BaseObj = 'in a comment'\r\nBaseObj = 'not reached'\r\n", "<none>"},
      {std::string(1100, '-') + "\nBaseObj = 'after a long line'\n", "<none>"},
      {"BaseObj = 'last line without an end'", "last line without an end"},
      {"nothing here\n", "<none>"},
  };
  for (const Case& c : cases) {
    SetText("path", temp.Write("object.txt", c.file));
    // The global is cleared first, or a case that sets nothing would see the value of the case
    // before it.
    Run("BaseObj = nil FS.GetBaseObjInfo(path)");
    EXPECT_EQ(Text("BaseObj"), c.expected) << c.file.substr(0, 40);
  }
  Run("FS.GetBaseObjInfo(DATA .. 'missing.txt')");
}

// Both kinds of line end are removed, the empty line arrives as an empty string, and the last line
// needs no end. The missing file adds no lines. Joining with '|' makes the empty line visible as
// two bars in a row.
TEST_F(FSLibrary, ParseLangFileHandsEveryLineToTheScriptsWithoutItsEnd) {
  SetText("path", temp.Write("polish.lng", "first\r\nsecond\n\nlast"));
  Run("lines = {} function Languages_ParseLangLine(l) table.insert(lines, l) end "
      "LANG.ParseLangFile(path) LANG.ParseLangFile(DATA .. 'missing.lng') "
      "joined = table.concat(lines, '|')");
  EXPECT_EQ(Text("joined"), "first|second||last");
}

// A line past the reader's limit ends the file's reading; the lines read
// before it stay, and the log names the file and the line.
TEST_F(FSLibrary, ALanguageLinePastTheLimitEndsTheReadingAndIsLogged) {
  // This is the longest line accepted. One more byte makes 1024 and is refused, even when the file
  // ends there without a line end.
  const std::string longest(1023, 'x');
  struct Case {
    std::string file;
    std::string expected;
    bool logged;
  } cases[] = {
      {"first\n" + longest + "\nlast\n", "first|" + longest + "|last", false},
      {"first\n" + std::string(1100, 'x') + "\nafter\n", "first", true},
      {"first\n" + longest + "x", "first", true},  // the last line, without an end
  };
  std::vector<std::string> log;
  // The log writes into a local vector from here on, so the capture has to be removed before the
  // test returns. The checks in between are EXPECTs, which don't leave early.
  GEngineLog.SetCapture(&log);
  GEngineLog.SetTerminal(false);
  for (const Case& c : cases) {
    // Without clearing, a message from one case would count for the next.
    log.clear();
    SetText("path", temp.Write("long.lng", c.file));
    Run("lines = {} function Languages_ParseLangLine(l) table.insert(lines, l) end "
        "LANG.ParseLangFile(path) joined = table.concat(lines, '|')");
    EXPECT_EQ(Text("joined"), c.expected) << c.file.size();
    const bool said = std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return line.find("long.lng: line 2 is longer than 1023 bytes") != std::string::npos;
    });
    EXPECT_EQ(said, c.logged) << c.file.size();
  }
  GEngineLog.SetCapture(nullptr);
  GEngineLog.SetTerminal(true);
}

TEST_F(FSLibrary, AnErrorInTheLanguageCallbackLeavesNoFileOpen) {
  SetText("path", temp.Write("bad.lng", "one\ntwo\nthree\n"));
  const int open = GFileMan.OpenFileCount();
  script.DoBuffer(
      "count = 0 function Languages_ParseLangLine(l) count = count + 1 "
      "if l == 'two' then error('bad line') end end LANG.ParseLangFile(path)",
      "=test");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].text.find("bad line"), std::string::npos);
  // The callback ran for one and two, and its error kept three from being read. The count of open
  // files then has to match the one taken before the chunk.
  EXPECT_EQ(Value("count"), 2);
  EXPECT_EQ(GFileMan.OpenFileCount(), open);
}

// What a script writes into the pack being built is held in memory until
// the file is closed: it counts against the state's memory limit, and the
// write that would pass it fails with "not enough memory" before it grows
// the block. Closing the file gives the room back.
TEST_F(FSLibrary, WritesIntoAPackBeingBuiltCountAgainstTheScriptMemoryLimit) {
  lua_State* L = script.GetState();
  const size_t limit = ScriptHeapLimit(L);
  // Leaves 4 MiB above what the state uses now. The loop would write 100000 times 1000 bytes,
  // about 95 MiB, so it has to meet the limit long before its end.
  const size_t small = ScriptHeapBytesInUse(L) + (4 << 20);
  ScriptHeapSetLimit(L, small);
  // f is a global because a later chunk closes the file. pcall catches the refusal, so this chunk
  // finishes normally and leaves ok and message to be read.
  Run("FS.CreatePAK(DATA .. 'built.pak') f = FS.File_Open(DATA .. 'entry.txt')\n"
      "local line = string.rep('x', 1000)\n"
      "ok, message = pcall(function() for i = 1, 1e5 do FS.File_Write(f, line) end end)");
  EXPECT_EQ(Value("ok and 1 or 0"), 0);
  EXPECT_EQ(Text("message"), "not enough memory");
  // More than 1 MiB was held for the file when the write failed, so it was the pack's data that
  // used up the room. The next check adds the script's own bytes to it and finds the sum still
  // within the limit.
  EXPECT_GT(ScriptHeapEngineBytes(L), size_t(1) << 20);
  EXPECT_LE(ScriptHeapBytesInUse(L) + ScriptHeapEngineBytes(L), small);
  // Closing must work after the refused write, since the lines taken before it are still a valid
  // entry.
  Run("closed = FS.File_Close(f) FS.ClosePAK()");
  EXPECT_EQ(Value("closed and 1 or 0"), 1);
  EXPECT_EQ(ScriptHeapEngineBytes(L), 0u);
  ScriptHeapSetLimit(L, limit);
}

// A script can fill its heap until a language file no longer fits; the file
// must still be closed, and the refusal reach the script as an error.
TEST_F(FSLibrary, ALanguageFileThatDoesNotFitInTheHeapIsClosedAndReported) {
  // The file is one line of 1 MiB, while the heap gets 64 KiB of room below, so the refusal is
  // certain.
  SetText("path", temp.Write("big.lng", std::string(1 << 20, 'x') + "\n"));
  Run("function Languages_ParseLangLine(l) end");
  const int open = GFileMan.OpenFileCount();
  lua_State* L = script.GetState();
  const size_t limit = ScriptHeapLimit(L);
  ScriptHeapSetLimit(L, size_t(ScriptHeapBytesInUse(L)) + (64 << 10));
  // Three rounds show that a refusal leaves nothing behind: a file left open would raise the count
  // in the round where it happened.
  for (int i = 0; i < 3; ++i) {
    Run("ok, message = pcall(LANG.ParseLangFile, path)");
    EXPECT_EQ(Value("ok and 1 or 0"), 0);
    EXPECT_EQ(GFileMan.OpenFileCount(), open) << "round " << i;
  }
  EXPECT_NE(Text("message").find("not enough memory"), std::string::npos) << Text("message");
  ScriptHeapSetLimit(L, limit);
}

}  // namespace
