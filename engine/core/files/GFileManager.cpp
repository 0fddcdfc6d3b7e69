/*
 * Finds, opens and closes the engine's files, whether they lie loose on disk or inside registered
 * packs, and collects written files into a pak or zip archive. Packs add their records through
 * RegisterFile to two tables: one maps a lower-case path to its record, the other maps a folder to
 * the chain of records in it. Readers try the disk first and the path table second. Files handed
 * out stay in openFiles until Close or the destructor deletes them. Archive writers gather bytes
 * in memory and deliver them through WriteArchiveEntry, so they must be closed while their archive
 * is still open.
 */
#include "core/files/GFileManager.h"

#include <zip.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/base/MessageSink.h"
#include "core/files/GFile.h"
#include "core/files/GPack.h"
#include "platform/files/ChangeJournal.h"
#include "platform/files/DiskFiles.h"

// Each manager has its own packs, tables and open files, so a pack registered with one is not
// found through the other.
GFileManager GFileMan;
GFileManager GFileManAudio;

namespace {

String SlashesOnly(const char* path) {
  String text(path);
  GFileManager::NormalizeSlashes(text);
  return text;
}

String SlashesLower(const char* path) {
  String text = SlashesOnly(path);
  text.ToLower();
  return text;
}

// SlashesLower in one pass into out.
void SlashesLowerInto(const char* path, std::string& out) {
  const size_t length = std::strlen(path);
  out.resize(length);
  char* text = out.data();
  size_t used = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = path[i] == '\\' ? '/' : path[i];
    text[used++] = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
    // Reading path[i + 1] is fine at the last character, where it is the terminating zero.
    if (c == '/' && path[i + 1] == '/') ++i;
  }
  out.resize(used);
}

}  // namespace

// ---------------------------------------------------------------- paths

void GFileManager::NormalizeSlashes(String& path) {
  const int length = path.Len();
  if (length == 0) return;
  char* text = path.Elements();
  int out = 0;
  for (int i = 0; i < length; ++i) {
    const char c = text[i] == '\\' ? '/' : text[i];
    text[out++] = c;
    // A slash absorbs one slash (not a backslash) right after it.
    if (c == '/' && i + 1 < length && text[i + 1] == '/') ++i;
  }
  text[out] = 0;
  path.Shrink(out + 1);
}

// Works on forward slashes only, so normalise first. "a/b/../c" has its step at 3 and the cut at
// 1, which gives "a" + "/c". The scan stops at index 1 and needs a slash before the folder being
// dropped, so "a/../b" stays as it is, and the first step that cannot be resolved ends the whole
// loop.
void GFileManager::ResolveDotDot(String& path) {
  for (;;) {
    const char* text = path.AsChar();
    const char* step = text ? std::strstr(text, "/../") : nullptr;
    if (!step) return;
    const int at = int(step - text);
    int cut = -1;
    for (int j = at - 1; j >= 1; --j)
      if (text[j] == '/') {
        cut = j;
        break;
      }
    if (cut < 0) return;
    // Drop "/folder/.." and keep the '/' that ends the step.
    path = String(text, cut) + (text + at + 3);
  }
}

String GFileManager::NormalizePath(const char* path) {
  String text = SlashesLower(path ? path : "");
  ResolveDotDot(text);
  return text;
}

// RegisterFile and UnregisterPack both derive the folder here. They must agree, or a record would
// be unlinked from a different list than the one it was put in.
String GFileManager::FolderKey(const String& key) {
  String folder = String::GetPath(key);
  if (key.Len() && key[key.Len() - 1] == '/') folder = String::GetPath(folder);
  return folder;
}

// ---------------------------------------------------------------- registration

GFileManager::~GFileManager() {
  // Archive writers still open hand their bytes over while the archives are
  // still open; then the archives are finished.
  while (openFiles.Size()) {
    GFile* file = openFiles[openFiles.Size() - 1];
    openFiles.RemoveLast();
    // With the owner cleared, the file has no manager to call back into while it is being deleted.
    file->SetOwner(nullptr);
    delete file;
  }
  // The spare is never in openFiles, because it is added there only after spareReader has been set
  // to null, so it is not deleted twice.
  delete spareReader;
  ClosePAK();
  CloseZIP();
  for (int i = 0; i < packs.Size(); ++i) delete packs[i];
  packs.Clear(0);
  if (fileIndex) {
    for (int i = 0; i < fileIndex->EntryCount(); ++i) {
      delete fileIndex->EntryAt(i).value;
      fileIndex->EntryAt(i).value = nullptr;
    }
  }
}

void GFileManager::EnsureIndex() {
  // Both tables are created together, so code that has tested fileIndex may use folderIndex
  // without a test of its own.
  if (fileIndex) return;
  fileIndex = std::make_unique<FileIndex>();
  folderIndex = std::make_unique<FolderIndex>();
}

// Takes over the pack: on failure it is deleted here and the caller's pointer is dead. The mount
// folder is lower-cased and ends in one slash, since file names are appended straight to the
// pack's path to form keys.
GPack* GFileManager::RegisterPack(GPack* pack, const char* packFile, const char* folder,
                                  bool showError) {
  if (!pack) return nullptr;
  String mount = SlashesLower(folder ? folder : "");
  if (mount.Len() && mount[mount.Len() - 1] != '/') mount += '/';
  pack->SetOwner(this);
  if (pack->OpenPack(packFile, mount.AsChar())) {
    packs.Add(pack);
    return pack;
  }
  delete pack;
  const String given(folder ? folder : "");
  const String tested = given.Len() ? String(given.AsChar(), given.Len() - 1) : String("");
  if (!TestDirectory(tested.AsChar()) && showError)
    ShowMessageBox("Pack or directory not found:", packFile ? packFile : "", kMsgTopMost);
  return nullptr;
}

// Takes over the entry, deleting it at once when it has no pack.
void GFileManager::RegisterFile(const char* name, FIdx* entry) {
  if (!entry || !entry->pack) {
    delete entry;
    return;
  }
  EnsureIndex();
  String key = String(entry->pack->GetPath()) + name;
  key.ToLower();
  const String folder = FolderKey(key);
  FolderList* list = folderIndex->Find(folder);

  if (FIdx** slot = fileIndex->Find(key); slot && *slot) {
    // The later pack wins: the new record takes the old one's place.
    FIdx* old = *slot;
    // The new record inherits both neighbours, so the folder's order is unchanged and the path is
    // listed once.
    entry->previous = old->previous;
    entry->next = old->next;
    if (old->previous) old->previous->next = entry;
    if (old->next) old->next->previous = entry;
    if (list) {
      if (list->head == old) list->head = entry;
      if (list->tail == old) list->tail = entry;
    } else {
      *folderIndex->Insert(folder) = FolderList{entry, entry};
    }
    // Deleted only after neighbours, head and tail have stopped pointing at it. A pointer obtained
    // earlier from FindEntry or FolderHead for this path is stale from here on.
    delete old;
    *slot = entry;
    return;
  }

  *fileIndex->Insert(key) = entry;
  // A path not seen before goes to the end of its folder's chain.
  entry->next = nullptr;
  if (list && list->tail) {
    entry->previous = list->tail;
    list->tail->next = entry;
    list->tail = entry;
  } else if (list) {
    entry->previous = nullptr;
    *list = FolderList{entry, entry};
  } else {
    entry->previous = nullptr;
    *folderIndex->Insert(folder) = FolderList{entry, entry};
  }
}

// Removes the pack's records from both tables, then deletes the pack, even if it was not in the
// list. A record this pack had replaced was deleted at that time, so an earlier pack's file of the
// same path does not come back.
void GFileManager::UnregisterPack(GPack* pack) {
  if (!pack) return;
  if (fileIndex) {
    for (int i = 0; i < fileIndex->EntryCount(); ++i) {
      FIdx* record = fileIndex->EntryAt(i).value;
      if (!record || record->pack != pack) continue;
      // Copied because the entry's own key is about to be removed from the table.
      const String key = fileIndex->EntryAt(i).key;
      const String folder = FolderKey(key);
      if (record->previous) record->previous->next = record->next;
      if (record->next) record->next->previous = record->previous;
      if (FolderList* list = folderIndex->Find(folder)) {
        // For the only record in a folder, next and previous are both null, so the head becomes
        // null and the folder is dropped from the table.
        if (list->head == record) list->head = record->next;
        if (list->tail == record) list->tail = record->previous;
        if (!list->head) {
          *list = FolderList{};
          folderIndex->Remove(folder);
        }
      }
      delete record;
      fileIndex->EntryAt(i).value = nullptr;
      fileIndex->Remove(key);
    }
  }
  const int at = packs.Find(pack);
  if (at >= 0) packs.Remove(at);
  delete pack;
}

GPack* GFileManager::FindPackByPath(const char* path) {
  const String text = SlashesLower(path ? path : "");
  // The pack's path may occur anywhere in the text, so absolute paths match too. The earliest pack
  // in the list wins, and one with an empty path matches everything.
  for (int i = 0; i < packs.Size(); ++i)
    if (std::strstr(text.AsChar(), packs[i]->GetPath())) return packs[i];
  return nullptr;
}

FILE* GFileManager::GetPAKFile() const { return pakWriter ? pakWriter->File() : nullptr; }

// The path is compared as given, so it must already have the form NormalizePath produces.
FIdx* GFileManager::FindEntry(const char* normalisedPath) const {
  return fileIndex && normalisedPath ? fileIndex->GetValue(String(normalisedPath)) : nullptr;
}

FIdx* GFileManager::FolderHead(const char* folder) const {
  if (!folderIndex || !folder) return nullptr;
  const FolderList* list = folderIndex->Find(String(folder));
  return list ? list->head : nullptr;
}

// ---------------------------------------------------------------- files

GFile* GFileManager::CreateFileReader(const char* path, const char* mode) {
  if (!path || !*path) return nullptr;
  // The loose file and the pack behind it see the disk as of one look.
  disk::ChangeJournal::Batch batch;
  SlashesLowerInto(path, lookup);
  // A GFile whose open failed is kept for the next call, which saves an allocation for each path
  // that is found only in a pack.
  GFile* file = spareReader ? spareReader : new GFile;
  spareReader = nullptr;
  if (file->Open(lookup.c_str(), mode ? mode : "rb")) return Add(file);
  spareReader = file;
  if (!fileIndex) return nullptr;
  FIdx* entry;
  // Ordinary paths are looked up directly in the buffer; only those with a step to resolve pay for
  // building a String.
  if (lookup.find("/../") == std::string::npos) {
    FIdx** slot = fileIndex->Find(lookup.data(), lookup.size());
    entry = slot ? *slot : nullptr;
  } else {
    String key(lookup.c_str());
    ResolveDotDot(key);
    entry = fileIndex->GetValue(key);
  }
  if (!entry || !entry->pack) return nullptr;
  return Add(entry->pack->GetFile(entry));
}

GFile* GFileManager::CreateFileWriter(const char* path, const char* mode) {
  if (!path || !*path) return nullptr;
  char kind[8] = {};
  std::strncpy(kind, mode ? mode : "wb", sizeof(kind) - 1);
  const bool zipWanted = std::strstr(kind, "wz") != nullptr;
  const bool pakWanted = std::strstr(kind, "wp") != nullptr;
  // Without an open archive of the wanted kind, the file is written to disk as an ordinary binary
  // file.
  if ((zipWanted && !zipWriter) || (pakWanted && !GetPAKFile())) std::strcpy(kind, "wb");
  const String target = SlashesOnly(path);
  if (std::strstr(kind, "wz") || std::strstr(kind, "wp")) {
    auto* writer = new GMemFile;
    writer->OpenGrowable(target.AsChar(), std::strstr(kind, "wz") ? "wz" : "wp", this);
    return Add(writer);
  }
  auto* file = new GFile;
  if (file->Open(target.AsChar(), kind)) return Add(file);
  delete file;
  return nullptr;
}

// Passes null through, so the result of a pack's GetFile needs no check before it.
GFile* GFileManager::Add(GFile* file) {
  if (!file) return nullptr;
  file->SetOwner(this);
  openFiles.Add(file);
  return file;
}

void GFileManager::DetachFile(GFile* file) {
  const int at = file ? openFiles.Find(file) : -1;
  if (at < 0) return;
  file->SetOwner(nullptr);
  openFiles.FastRemove(at);
}

bool GFileManager::Close(GFile* file) {
  if (!file) return false;
  // Detaching clears only the owner. An archive writer keeps its target in a separate field, so
  // Close can still deliver its bytes. The file is deleted even when the answer is false.
  DetachFile(file);
  const bool closed = file->Close();
  delete file;
  return closed;
}

// ---------------------------------------------------------------- queries

bool GFileManager::FileExist(const char* path) {
  if (!path || !*path) return false;
  String key = SlashesLower(path);
  if (disk::IsRegularFile(key.AsChar())) return true;
  if (!fileIndex) return false;
  ResolveDotDot(key);
  return fileIndex->GetValue(key) != nullptr;
}

// The answer 0 stands for a missing path as well as for an empty file.
int64_t GFileManager::FileSize(const char* path) {
  if (!path || !*path) return 0;
  const String key = SlashesLower(path);
  disk::Info info;
  if (disk::Stat(key.AsChar(), info) && !info.isDirectory) return int64_t(info.size);
  const FIdx* entry = fileIndex ? fileIndex->GetValue(key) : nullptr;
  return entry ? int64_t(entry->size) : 0;
}

// Looks at the disk only; a file that exists just in a pack gives an empty string.
String GFileManager::FileTime(const char* path) {
  disk::Info info;
  if (!path || !disk::Stat(SlashesOnly(path).AsChar(), info) || info.isDirectory) return String("");
  return TimeText(info.modified);
}

String GFileManager::TimeText(time_t when) {
  tm local{};
  localtime_r(&when, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 2024 and 03. The fixed width
  // lets the texts be compared as strings.
  return String::Sprintf("%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                         local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

bool GFileManager::Copy(const char* from, const char* to) {
  GFile* source = CreateFileReader(from, "rb");
  if (!source) return false;
  std::vector<unsigned char> bytes(size_t(source->GetSize()));
  const int got = bytes.empty() ? 0 : source->Read(bytes.data(), int(bytes.size()));
  // The source is closed before the target is opened, so the two are never open together.
  Close(source);
  GFile target;
  // Open comes before the test of got, so an empty source still creates an empty target.
  if (to && target.Open(SlashesOnly(to).AsChar(), "wb") && got > 0) target.Write(bytes.data(), got);
  return true;
}

bool GFileManager::CreateDirectoryA(const char* path) {
  return path && disk::MakeDirectory(SlashesOnly(path).AsChar());
}

bool GFileManager::TestDirectory(const char* path) {
  return path && *path && disk::IsDirectory(SlashesOnly(path).AsChar());
}

void GFileManager::RemoveFilesInDirectory(const char* folder) {
  if (!folder) return;
  String base(folder);
  const int length = base.Len();
  if (length && (base[length - 1] == '/' || base[length - 1] == '\\'))
    base = String(folder, length - 1);
  DynamicArray<String> names;
  // All names are collected before the first removal, so deleting cannot disturb the search.
  FindFiles((base + "\\*").AsChar(), names, 2);
  const String prefix = SlashesOnly(base.AsChar()) + "/";
  for (int i = 0; i < names.Size(); ++i) disk::RemoveFile((prefix + names[i]).AsChar());
}

// ---------------------------------------------------------------- writers

void GFileManager::CreatePAK(const char* packFile) {
  if (!packFile) return;
  ClosePAK();
  auto writer = std::make_unique<PakWriter>();
  // Stored only once Begin has succeeded, so a non-null pakWriter means a pack is being built.
  if (writer->Begin(SlashesOnly(packFile).AsChar(), true)) pakWriter = std::move(writer);
}

// Pack writers closed after this have nowhere to deliver, and their Close answers false.
void GFileManager::ClosePAK() {
  if (!pakWriter) return;
  pakWriter->Finish();
  pakWriter.reset();
}

void GFileManager::CreateZIP(const char* zipFile) {
  if (!zipFile) return;
  CloseZIP();
  const std::string target = disk::ResolveForWrite(SlashesOnly(zipFile).AsChar());
  zipWriter = zipOpen2(target.c_str(), APPEND_STATUS_CREATE, nullptr, nullptr);
}

void GFileManager::CloseZIP() {
  if (!zipWriter) return;
  zipClose(static_cast<zipFile>(zipWriter), nullptr);
  zipWriter = nullptr;
}

bool GFileManager::WriteArchiveEntry(const char* mode, const char* name, const unsigned char* bytes,
                                     int size) {
  if (!mode || !name || !bytes || size < 0) return false;
  const String base = String::BaseName(String(name));
  if (std::strcmp(mode, "wp") == 0)
    return pakWriter && pakWriter->AddFile(base.AsChar(), bytes, size_t(size));
  if (std::strcmp(mode, "wz") != 0 || !zipWriter) return false;
  auto* zip = static_cast<zipFile>(zipWriter);
  zip_fileinfo info{};
  // Level 1 is deflate's fastest, and negative window bits select raw deflate without a zlib
  // header, as zip entries require.
  if (zipOpenNewFileInZip3(zip, base.AsChar(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                           1, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0) != ZIP_OK)
    return false;
  const bool written = zipWriteInFileInZip(zip, bytes, unsigned(size)) == ZIP_OK;
  // The close stands first in the condition so that it runs even after a failed write; otherwise
  // the entry would stay open in the archive.
  return zipCloseFileInZip(zip) == ZIP_OK && written;
}
