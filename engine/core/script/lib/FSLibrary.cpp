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
#include "core/script/lib/ScriptText.h"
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

// A path the scripts may change on disk, or null.
const char* DataPathArgument(lua_State* L, int slot) {
  const char* path = Script(L).GetString(slot, nullptr);
  return path && IsInDataFolder(path) ? path : nullptr;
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
  GFile* file = nullptr;
  if (name && (intoPack || IsInDataFolder(name))) file = GFileMan.CreateFileWriter(name, "wp");
  return PushHandle(L, ScriptHandles::kFile, file);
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
  for (int length; (length = lines.GetS(line, kDataLineLimit)) > 0;) {
    if (line[length - 1] == '\n') line[length - 1] = 0;
    Script(L).Call("Languages_ParseLangLine", 0, "%s", line);
  }
  return 0;
}

}  // namespace

bool FindBaseObjLine(GFile& file, char* line) {
  while (file.GetS(line, kDataLineLimit) > 0)
    if (std::strstr(line, "BaseObj")) return true;
  return false;
}

const luaL_Reg kFSLibrary[] = {
    {"CreateDirectory", CreateDirectory},
    {"FindFiles", FindFiles},
    {"DeleteFiles", DeleteFiles},
    {"GetBaseObjInfo", GetBaseObjInfo},
    {"CreatePack", CreatePack},
    {"ExtractPack", ExtractPack},
    {"RemoveDirectory", RemoveDirectory},
    {"CreateZIP", CreateZIP},
    {"CloseZIP", CloseZIP},
    {"CreatePAK", CreatePAK},
    {"ClosePAK", ClosePAK},
    {"File_Open", FileOpen},
    {"File_Write", FileWrite},
    {"File_Close", FileClose},
    {"File_Exist", FileExist},
    {"File_GetSize", FileGetSize},
    {"RegisterPack", RegisterPack},
    {"UnregisterPack", UnregisterPack},
    {nullptr, nullptr},
};

const luaL_Reg kLangLibrary[] = {
    {"ParseLangFile", ParseLangFile},
    {nullptr, nullptr},
};
