#pragma once
// The FS and LANG libraries: the file system as the engine sees it (folders,
// file tests and sizes through GFileMan, which looks into registered packs
// as well as folders), writing text files, building and unpacking packs and
// zip archives, mounting packs at run time; and a language file fed to the
// scripts line by line.
//
// Scripts hold open files and mounted packs as light user values checked
// through ScriptHandles: a forged, foreign or released value is treated as
// null (ignored, or a false/null result). Open files count against the
// scripts' memory limit (ScriptHeap.h), one written into the pack being
// built with the block that holds its bytes until it is closed: a File_Open
// or File_Write that would pass it fails with "not enough memory".
//
// Everything that changes the disk on a script's behalf (CreateDirectory,
// DeleteFiles, CreatePack's pack file, ExtractPack's folder, RemoveDirectory,
// CreateZIP, CreatePAK, File_Open) stays inside the game tree's data folder
// (IsInDataFolderOnDisk, core/files/DataPath.h: a folder linked elsewhere
// counts as elsewhere) and is refused quietly elsewhere;
// reading is not confined. File_Write and File_Close answer whether the
// bytes reached the file.
//
// FS, in registration order (arguments with their defaults):
//   CreateDirectory(path)              -> 1 when made, else 0
//   FindFiles(pattern, files=0, folders=0) -> {names}, bare, in the order
//                                         found; files and folders select
//   DeleteFiles(folder)                deletes the files directly in it
//   GetBaseObjInfo(name)               runs the file's first line holding
//                                      "BaseObj" (FindBaseObjLine) as Lua
//   CreatePack(pack, folder, compress=false)  packs the folder's tree
//   ExtractPack(pack, folder)          unpacks every entry into the folder
//   RemoveDirectory(path)              removes one empty folder
//   CreateZIP(name), CloseZIP()        a zip archive of "wz" writers
//   CreatePAK(name), ClosePAK()        a pack of the files File_Open makes
//   File_Open(name)                    -> file: into the pack being built,
//                                         else a plain file; null on failure
//   File_Write(file, text)             -> true when written; a text ending in
//                                         LF or CR ends in CR LF instead
//   File_Close(file)                   -> true when every byte was flushed
//                                         (into the pack, for a file of it)
//   File_Exist(name)                   -> boolean
//   File_GetSize(name)                 -> bytes (0 when missing)
//   RegisterPack(pack, folder)         -> pack mounted over the folder, with
//                                         a buffer of its own per file; null
//   UnregisterPack(pack)
// LANG:
//   ParseLangFile(name)                calls Languages_ParseLangLine(line)
//                                      for each line, without its line end

#include <lua.hpp>

class GFile;

extern const luaL_Reg kFSLibrary[];
extern const luaL_Reg kLangLibrary[];

// The longest line the data-file readers take: a longer one ends the
// reading.
constexpr int kDataLineLimit = 1024;

// Reads lines (GFile::GetS, kDataLineLimit) up to the first that contains
// "BaseObj" and copies it into line, which holds kDataLineLimit + 1 bytes.
// False when no line before the end, or before a line that is too long,
// holds it.
bool FindBaseObjLine(GFile& file, char* line);
