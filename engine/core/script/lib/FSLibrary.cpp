#include "core/script/lib/FSLibrary.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/script/Script.h"
#include "core/script/ScriptHandles.h"
#include "core/script/ScriptHeap.h"
#include "core/script/lib/ScriptText.h"
#include "core/system/diagnostics/EngineLog.h"
#include "platform/files/DiskFiles.h"

namespace {

// ---------------------------------------------------------------- handles

bool IsOpenFile(GFile* file) {
  for (int i = 0; i < GFileMan.OpenFileCount(); ++i)
    if (GFileMan.OpenFileAt(i) == file) return true;
  return false;
}

bool IsRegisteredPack(GPack* pack) {
  for (int i = 0; i < GFileMan.PackCount(); ++i)
    if (GFileMan.PackAt(i) == pack) return true;
  return false;
}

void* HandleArgument(lua_State* L, int slot) { return Script(L).GetLightUD(slot, nullptr); }

// The file behind a live handle that the file manager still holds open.
GFile* LiveFile(lua_State* L, int slot) {
  ScriptHandles* handles = ScriptHandles::Of(L);
  auto* file =
      handles ? static_cast<GFile*>(handles->Find(HandleArgument(L, slot), ScriptHandles::kFile))
              : nullptr;
  return file && IsOpenFile(file) ? file : nullptr;
}

// Hands a file or pack to the scripts; one that gets no handle is given
// back at once.
int PushHandle(lua_State* L, ScriptHandles::Kind kind, void* object) {
  ScriptHandles* handles = ScriptHandles::Of(L);
  void* handle = handles ? handles->Add(kind, object) : nullptr;
  if (!handle && object) {
    if (kind == ScriptHandles::kFile)
      GFileMan.Close(static_cast<GFile*>(object));
    else
      GFileMan.UnregisterPack(static_cast<GPack*>(object));
  }
  lua_pushlightuserdata(L, handle);
  return 1;
}

// What an open file costs against the state's memory limit: the file, its
// handle, its stream buffer or, for a file written into the pack being
// built, the block that holds its bytes until it is closed.
size_t FileBytes(bool intoArchive, int64_t capacity) {
  return ScriptHandles::HandleBytes() +
         (intoArchive ? sizeof(GMemFile) + size_t(capacity) : sizeof(GFile) + BUFSIZ);
}

size_t FileBytes(GFile& file) {
  return file.IsMemFile() ? FileBytes(true, static_cast<GMemFile&>(file).Capacity())
                          : FileBytes(false, 0);
}

// ---------------------------------------------------------------- writing

bool WriteAll(GFile& file, const char* bytes, size_t length) {
  while (length > 0) {
    const int part = length > size_t(INT_MAX) ? INT_MAX : int(length);
    if (file.Write(bytes, part) <= 0) return false;
    bytes += part;
    length -= size_t(part);
  }
  return true;
}

bool StreamFailed(GFile& file) {
  FILE* stream = file.GetFILE();
  return stream && std::ferror(stream);
}

// A path the scripts may change on disk, or null: inside the data folder,
// also with the links on its path followed.
const char* DataPathArgument(lua_State* L, int slot) {
  const char* path = Script(L).GetString(slot, nullptr);
  return path && IsInDataFolderOnDisk(path) ? path : nullptr;
}

// ---------------------------------------------------------------- FS

int CreateDirectory(lua_State* L) {
  const char* path = DataPathArgument(L, 1);
  lua_pushnumber(L, path && GFileMan.CreateDirectoryA(path) ? 1 : 0);
  return 1;
}

int FindFiles(lua_State* L) {
  Script script(L);
  const char* pattern = script.GetString(1, nullptr);
  const unsigned long flags =
      (script.GetInt(2, 0) != 0 ? 2u : 0u) | (script.GetInt(3, 0) != 0 ? 4u : 0u);
  lua_newtable(L);
  if (!pattern || !flags) return 1;
  DynamicArray<String> names;
  GFileMan.FindFiles(pattern, names, flags);
  for (int i = 0; i < names.Size(); ++i) {
    lua_pushstring(L, names[i].AsChar() ? names[i].AsChar() : "");
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int DeleteFiles(lua_State* L) {
  if (const char* folder = DataPathArgument(L, 1)) GFileMan.RemoveFilesInDirectory(folder);
  return 0;
}

int GetBaseObjInfo(lua_State* L) {
  const char* name = Script(L).GetString(1, nullptr);
  GFile* file = name ? GFileMan.CreateFileReader(name, "rb") : nullptr;
  if (!file) return 0;
  char line[kDataLineLimit + 1];
  const bool found = FindBaseObjLine(*file, line);
  GFileMan.Close(file);
  if (found) ScriptRunText(L, line);
  return 0;
}

int CreatePack(lua_State* L) {
  Script script(L);
  const char* pack = DataPathArgument(L, 1);
  const char* folder = script.GetString(2, nullptr);
  const bool compress = script.GetBool(3, false);
  if (pack && folder) GPack::Make(pack, folder, compress);
  return 0;
}

int ExtractPack(lua_State* L) {
  const char* pack = Script(L).GetString(1, nullptr);
  const char* folder = DataPathArgument(L, 2);
  if (pack && folder) GPack::Extract(pack, folder);
  return 0;
}

int RemoveDirectory(lua_State* L) {
  if (const char* path = DataPathArgument(L, 1)) {
    String folder(path);
    GFileManager::NormalizeSlashes(folder);
    disk::RemoveDirectory(folder.AsChar());
  }
  return 0;
}

int CreateZIP(lua_State* L) {
  if (const char* name = DataPathArgument(L, 1)) GFileMan.CreateZIP(name);
  return 0;
}

int CloseZIP(lua_State*) {
  GFileMan.CloseZIP();
  return 0;
}

int CreatePAK(lua_State* L) {
  if (const char* name = DataPathArgument(L, 1)) GFileMan.CreatePAK(name);
  return 0;
}

int ClosePAK(lua_State*) {
  GFileMan.ClosePAK();
  return 0;
}

int FileOpen(lua_State* L) {
  const char* name = Script(L).GetString(1, nullptr);
  // While a pack is being built the bytes go into it under the name's last
  // component, and nothing is written at the path itself.
  const bool intoPack = GFileMan.GetPAKFile() != nullptr;
  if (!name || !(intoPack || IsInDataFolderOnDisk(name)))
    return PushHandle(L, ScriptHandles::kFile, nullptr);
  const size_t cost = FileBytes(intoPack, GMemFile::kFirstBlock);
  if (!ScriptHeapCharge(L, cost)) return ScriptMemoryError(L);
  GFile* file = GFileMan.CreateFileWriter(name, "wp");
  PushHandle(L, ScriptHandles::kFile, file);
  if (!lua_touserdata(L, -1)) ScriptHeapRefund(L, cost);
  return 1;
}

int FileWrite(lua_State* L) {
  GFile* file = LiveFile(L, 1);
  const char* text = Script(L).GetString(2, nullptr);
  if (!file || !text) {
    lua_pushboolean(L, 0);
    return 1;
  }
  const size_t length = lua_objlen(L, 2);
  const bool lineEnd = length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r');
  if (file->IsMemFile()) {
    // The block of a file bound for an archive grows with what is written:
    // the growth is charged before it happens.
    auto& memory = static_cast<GMemFile&>(*file);
    const int64_t grown = memory.CapacityFor(file->Tell() + int64_t(length) + (lineEnd ? 1 : 0));
    if (grown > memory.Capacity() && !ScriptHeapCharge(L, size_t(grown - memory.Capacity())))
      return ScriptMemoryError(L);
  }
  bool written = WriteAll(*file, text, lineEnd ? length - 1 : length);
  if (written && lineEnd) written = WriteAll(*file, "\r\n", 2);
  lua_pushboolean(L, written && !StreamFailed(*file));
  return 1;
}

int FileClose(lua_State* L) {
  ScriptHandles* handles = ScriptHandles::Of(L);
  auto* file =
      handles ? static_cast<GFile*>(handles->Remove(HandleArgument(L, 1), ScriptHandles::kFile))
              : nullptr;
  bool flushed = false;
  if (file && IsOpenFile(file)) {
    ScriptHeapRefund(L, FileBytes(*file));
    FILE* stream = file->GetFILE();
    flushed = !stream || (std::fflush(stream) == 0 && !std::ferror(stream));
    // A file written into an archive fails here when the archive does not
    // take its bytes.
    flushed = GFileMan.Close(file) && flushed;
  }
  lua_pushboolean(L, flushed);
  return 1;
}

int FileExist(lua_State* L) {
  const char* name = Script(L).GetString(1, nullptr);
  lua_pushboolean(L, name && GFileMan.FileExist(name));
  return 1;
}

int FileGetSize(lua_State* L) {
  const char* name = Script(L).GetString(1, nullptr);
  lua_pushnumber(L, name ? double(GFileMan.FileSize(name)) : 0.0);
  return 1;
}

int RegisterPack(lua_State* L) {
  Script script(L);
  const char* packFile = script.GetString(1, nullptr);
  const char* folder = script.GetString(2, nullptr);
  GPack* pack = nullptr;
  if (packFile && folder) pack = GFileMan.RegisterPack(new GPack, packFile, folder, false);
  // Files opened from a pack the scripts mount may outlive the next
  // unpacking, so each keeps a buffer of its own.
  if (pack) pack->SetUseStaticBuffer(false);
  return PushHandle(L, ScriptHandles::kPack, pack);
}

int UnregisterPack(lua_State* L) {
  ScriptHandles* handles = ScriptHandles::Of(L);
  auto* pack =
      handles ? static_cast<GPack*>(handles->Remove(HandleArgument(L, 1), ScriptHandles::kPack))
              : nullptr;
  if (pack && IsRegisteredPack(pack)) GFileMan.UnregisterPack(pack);
  return 0;
}

// ---------------------------------------------------------------- LANG

// (size) -> a block of that many bytes that the language owns.
int NewBlock(lua_State* L) {
  lua_newuserdata(L, size_t(lua_tonumber(L, 1)));
  return 1;
}

int ParseLangFile(lua_State* L) {
  const char* name = Script(L).GetString(1, nullptr);
  if (!name) return 0;
  // The bytes are copied into a block the language owns before any script
  // runs: Languages_ParseLangLine may raise an error, which unwinds past
  // this function, or open files that reuse a pack's shared buffer. The
  // block is made under protection, since the heap's limit may refuse it,
  // so that the file is closed before that error goes on; the function is
  // pushed before the file is opened for the same reason.
  lua_pushcfunction(L, NewBlock);
  GFile* file = GFileMan.CreateFileReader(name, "rb");
  if (!file) return 0;
  const int32_t size = file->GetSize();
  lua_pushnumber(L, size > 0 ? size : 0);
  if (lua_pcall(L, 1, 1, 0) != 0) {
    GFileMan.Close(file);
    return lua_error(L);
  }
  void* block = lua_touserdata(L, -1);
  const int got = size > 0 ? file->Read(block, size) : 0;
  GFileMan.Close(file);
  // A view that owns nothing, so an error unwinding past it loses nothing.
  GMemFile lines;
  lines.Open(block, got, false);
  char line[kDataLineLimit + 1];
  int number = 0;
  for (int length; (length = lines.GetS(line, kDataLineLimit)) > 0;) {
    ++number;
    if (line[length - 1] == '\n') line[length - 1] = 0;
    // script calls Languages_ParseLangLine(line), required: For each line of a language file
    //   LANG.ParseLangFile reads.
    Script(L).Call("Languages_ParseLangLine", 0, "%s", line);
  }
  // The reader answers no line both at the end (leaving the line empty) and
  // for a line past the limit (leaving its first bytes): the lines after
  // such a line are not read, and a translator must learn why the texts
  // after it are missing.
  if (line[0] != 0)
    GEngineLog.Print("Language file %s: line %d is longer than %d bytes; it and the lines after "
                     "it are not read",
                     PrintableText(name).c_str(), number + 1, kDataLineLimit - 1);
  return 0;
}

}  // namespace

bool FindBaseObjLine(GFile& file, char* line) {
  while (file.GetS(line, kDataLineLimit) > 0)
    if (std::strstr(line, "BaseObj")) return true;
  return false;
}

// lua library: Files and folders as the engine sees them: paths are relative to Bin/
// ("../Data/..."), and reads look into the registered packs as well as the folders. Everything that
// changes the disk (CreateDirectory, DeleteFiles, CreatePack, ExtractPack, RemoveDirectory,
// CreateZIP, CreatePAK, File_Open) stays inside the data folder ../Data/ and is refused quietly
// elsewhere. That rule holds FS's own functions only: the scripts are trusted code with Lua's whole
// io and os libraries (io.open, os.remove, os.execute ...), so it protects nothing against a
// level's scripts; run scripts only from those you trust. Open files and mounted packs are light
// user values; a forged or released one counts as nil.
const luaL_Reg kFSLibrary[] = {
    // lua (path) -> 1 or 0: Makes the folder (one level: its parent must exist); 1 when it was
    //   made.
    {"CreateDirectory", CreateDirectory},
    // lua (pattern, files = 0, folders = 0) -> table: The bare names matching the pattern
    //   ("../Data/Maps/*.mpk"), in the order found, in packs and folders; files and folders (nonzero)
    //   say which to list, so with neither the table is empty.
    {"FindFiles", FindFiles},
    // lua (folder) -> nothing: Deletes the files directly in the folder (not its sub-folders).
    {"DeleteFiles", DeleteFiles},
    // lua (name) -> nothing: Runs, as Lua, the file's first line that contains "BaseObj" (lines of
    //   at most 1024 bytes: a longer one ends the search).
    {"GetBaseObjInfo", GetBaseObjInfo},
    // lua (pack, folder, compress = false) -> nothing: Packs the folder's tree into a new pack
    //   file.
    {"CreatePack", CreatePack},
    // lua (pack, folder) -> nothing: Unpacks every entry of the pack into the folder (made when
    //   missing); an entry whose name leads out of the folder is skipped.
    {"ExtractPack", ExtractPack},
    // lua (path) -> nothing: Removes one empty folder.
    {"RemoveDirectory", RemoveDirectory},
    // lua (name) -> nothing: Starts a zip archive (finishing one already started); File_Open
    //   never writes into it, so the scripts' archive stays empty.
    {"CreateZIP", CreateZIP},
    // lua () -> nothing: Finishes the zip archive CreateZIP started.
    {"CloseZIP", CloseZIP},
    // lua (name) -> nothing: Starts a pack; files File_Open makes go into it (under their last path
    //   component) until ClosePAK.
    {"CreatePAK", CreatePAK},
    // lua () -> nothing: Finishes the pack CreatePAK started.
    {"ClosePAK", ClosePAK},
    // lua (name) -> file: Opens a file for writing: into the pack being built, else a plain file
    //   in the data folder (emptied first). When it cannot, the file is a null light user value:
    //   not nil (it counts as true in a test), but the other functions refuse it.
    {"File_Open", FileOpen},
    // lua (file, text) -> boolean: Writes the text; a text ending in LF or CR ends in CR LF
    //   instead. true when every byte was written.
    {"File_Write", FileWrite},
    // lua (file) -> boolean: Closes the file; true when every byte reached it (or its archive).
    {"File_Close", FileClose},
    // lua (name) -> boolean: Whether the file exists in a pack or folder.
    {"File_Exist", FileExist},
    // lua (name) -> bytes: The file's size; 0 when it is missing.
    {"File_GetSize", FileGetSize},
    // lua (pack, folder) -> pack: Mounts the pack file over the folder: its files are found
    //   under the folder's name. A null light user value (not nil) when the pack does not open.
    {"RegisterPack", RegisterPack},
    // lua (pack) -> nothing: Unmounts a pack RegisterPack mounted.
    {"UnregisterPack", UnregisterPack},
    {nullptr, nullptr},
};

// lua library: The game's language files.
const luaL_Reg kLangLibrary[] = {
    // lua (name) -> nothing: Calls the script function Languages_ParseLangLine(line) for each line
    //   of the file (without its line end); a missing file calls nothing. A line longer than 1023
    //   bytes ends the reading there, and the log says so.
    {"ParseLangFile", ParseLangFile},
    {nullptr, nullptr},
};
