/*
 * Reads and writes the scrambled pack format. Mounting checks the header and the whole directory
 * before the first record goes to the owner's index; later opens copy an entry's bytes out of the
 * mapped view and inflate them when the pack's flag says so. Writing streams entries to disk while
 * their records wait in memory, then Finish puts the directory behind them and patches its offset
 * into the header. Make and Extract run these two halves over a folder tree. Both halves share
 * ScrambleName, so a name's position in the directory has to be the same number on either side.
 */
#include "core/files/GPack.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/PackIO.h"
#include "platform/files/ChangeJournal.h"
#include "platform/files/DiskFiles.h"

namespace {

// One below the 256 bytes of FIdx::name, which leaves room for the terminator OpenPack adds.
// Finish sizes its name buffer from it too.
constexpr uint32_t kMaxNameLength = 255;
// Name length, offset, size and stored size: the least an entry takes.
constexpr uint64_t kMinDirectoryEntry = 16;

}  // namespace

// The products wrap in 32 bits and bind tighter than the XORs. Names in existing packs depend on
// every constant and shift here, so changing one makes those names unreadable. The shifts fold
// high bits down because only the key's low byte is used.
void GPack::ScrambleName(char* name, uint32_t length, uint32_t index) {
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t key = length * 0x9E3779B1u ^ i * 0x85EBCA77u ^ index * 0xC2B2AE3Du ^ 0x5Au;
    key ^= key >> 15;
    key *= 0x2C1B3C6Du;
    key ^= key >> 12;
    name[i] = char(uint8_t(name[i]) ^ uint8_t(key));
  }
}

GPack::~GPack() { Release(); }

// Works on a pack that never opened and may be repeated, since an fd of -1 skips the close. Both
// names are kept, so GetPath and GetFName still answer after a failed open.
void GPack::Release() {
  view.Close();
  if (fd >= 0) ::close(fd);
  fd = -1;
  fileSize = 0;
}

bool GPack::OpenFile(const char* packFile, const char* packFolder) {
  Release();
  fileName = String(packFile ? packFile : "");
  folder = String(packFolder ? packFolder : "");
  if (!packFile) return false;
  fd = disk::OpenForReading(packFile, &fileSize);
  if (fd < 0) return false;
  view.Open(fd, fileSize);
  return true;
}

bool GPack::OpenPack(const char* packFile, const char* packFolder) {
  if (!OpenFile(packFile, packFolder)) return false;

  unsigned char header[5];
  // The smallest pack is 9 bytes: the 5-byte header and a 4-byte entry count of zero.
  if (fileSize < 9 || !packio::ReadAt(fd, 0, header, 5)) {
    Release();
    return false;
  }
  compressed = header[0] != 0;
  const uint64_t directory = packio::LoadU32(header + 1);
  // An offset below 5 would put the directory inside the header. The sum is 64-bit, so an offset
  // near 4 GiB cannot wrap past the test.
  if (directory < 5 || directory + 4 > fileSize) {
    Release();
    return false;
  }

  packio::RangeReader reader(fd, directory, fileSize);
  uint32_t count = 0;
  // Bounds the count before reserve uses it: with 100 bytes left, at most 100 / 16 = 6 entries are
  // accepted, so a damaged count cannot ask for a huge allocation.
  if (!reader.U32(count) || count > reader.Remaining() / kMinDirectoryEntry) {
    Release();
    return false;
  }

  std::vector<std::unique_ptr<FIdx>> records;
  records.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto record = std::make_unique<FIdx>();
    uint32_t length = 0;
    // The length is tested before the read, because the name goes straight into the record's fixed
    // array.
    if (!reader.U32(length) || length > kMaxNameLength || !reader.Read(record->name, length)) break;
    record->name[length] = 0;
    ScrambleName(record->name, length, i);
    // A zero byte inside the restored name would cut it short, so a differing length rejects it.
    if (std::strlen(record->name) != length) break;
    if (!reader.U32(record->offset) || !reader.U32(record->size) || !reader.U32(record->storedSize))
      break;
    // An uncompressed pack is judged by size alone, here and in GetFile; its stored size is not
    // consulted.
    const uint64_t bytes = compressed ? record->storedSize : record->size;
    if (uint64_t(record->offset) + bytes > fileSize) break;
    record->pack = this;
    record->index = int32_t(i);
    records.push_back(std::move(record));
  }
  // Each break above leaves fewer records than count. The mount is all or nothing: the records
  // gathered so far are freed and the index has seen none of them.
  if (records.size() != count) {
    Release();
    return false;
  }

  RegisterEntries(records);
  return true;
}

void GPack::RegisterEntries(std::vector<std::unique_ptr<FIdx>>& records) {
  // The index lower-cases the whole key itself.
  for (auto& record : records) {
    if (!owner) break;
    // Ownership leaves the vector before the call because RegisterFile takes the record. The name
    // passed along lies inside that same record.
    FIdx* entry = record.release();
    owner->RegisterFile(entry->name, entry);
  }
  records.clear();
}

GFile* GPack::GetFile(FIdx* entry) {
  if (fd < 0 || !entry) return nullptr;
  const uint32_t size = entry->size;
  const uint32_t stored = compressed ? entry->storedSize : size;
  // Rejects a bad range or an oversized entry before a block is allocated for it.
  if (uint64_t(entry->offset) + stored > fileSize || size > packio::kMaxEntrySize) return nullptr;

  if (!compressed) {
    // Entries stored as they are get a block of their own whatever useStaticBuffer says; only the
    // inflating path below can land in the shared buffer.
    packio::Block target = packio::Block::ForEntry(size, false);
    if (!view.Read(entry->offset, target.Bytes(), size)) return nullptr;
    return target.IntoFile(size);
  }

  // Folder entries store nothing at all.
  if (stored == 0) return size == 0 ? packio::Block::ForEntry(0, false).IntoFile(0) : nullptr;
  // A claimed size that the stored bytes could not inflate to is refused before memory is set
  // aside for it.
  if (size > packio::MaxInflatedSize(stored)) return nullptr;
  packio::Block source = packio::Block::ForStored(stored);
  packio::Block target = packio::Block::ForEntry(size, useStaticBuffer);
  if (!view.Read(entry->offset, source.Bytes(), stored)) return nullptr;
  uLongf unpacked = size;
  // Room for exactly size bytes: a stream that holds more or less fails.
  if (uncompress(target.Bytes(), &unpacked, source.Bytes(), stored) != Z_OK || unpacked != size)
    return nullptr;
  return target.IntoFile(size);
}

// ---------------------------------------------------------------- writing

PakWriter::~PakWriter() {
  if (file) std::fclose(file);
}

// A file still open from an earlier Begin is closed without a directory. A header that cannot be
// written does not fail this call; it sets failed, which Finish reports.
bool PakWriter::Begin(const char* path, bool compressEntries) {
  if (file) std::fclose(file);
  file = path ? disk::Open(path, "wb") : nullptr;
  pending.clear();
  failed = false;
  compress = compressEntries;
  offset = 5;
  if (!file) return false;
  // The four zero bytes hold the place of the directory offset until Finish fills it in. A pack
  // left unfinished keeps the 0, which OpenPack refuses.
  const unsigned char header[5] = {uint8_t(compress ? 1 : 0), 0, 0, 0, 0};
  failed = std::fwrite(header, 5, 1, file) != 1;
  return true;
}

bool PakWriter::Append(const std::string& name, const unsigned char* bytes, size_t stored,
                       size_t size) {
  if (!file || name.empty() || name.size() > kMaxNameLength) return false;
  // Offsets and sizes are 32-bit in the directory, so anything beyond that is turned away before a
  // byte is written.
  if (size > UINT32_MAX || offset + stored > UINT32_MAX) return false;
  // Empty entries skip the write, since fwrite returns 0 for a zero size and would look like a
  // failure. After a real failure the file position no longer matches offset, so failed stays set
  // until the next Begin.
  if (stored && std::fwrite(bytes, stored, 1, file) != 1) {
    failed = true;
    return false;
  }
  pending.push_back({name, uint32_t(offset), uint32_t(size), uint32_t(stored)});
  offset += stored;
  return true;
}

bool PakWriter::AddFile(const std::string& name, const unsigned char* bytes, size_t size) {
  if (!file || name.empty() || name.size() > kMaxNameLength || size > UINT32_MAX) return false;
  if (!compress) return Append(name, bytes, size, size);
  // packed goes in as the worst-case room and comes back as the true length; scratch beyond it is
  // leftover. An empty file still produces a short zlib stream, so its stored size is not 0 as a
  // folder's is.
  uLongf packed = compressBound(uLong(size));
  scratch.resize(packed);
  if (compress2(scratch.data(), &packed, bytes, uLong(size), 1) != Z_OK) return false;
  return Append(name, scratch.data(), packed, size);
}

bool PakWriter::AddFolder(const std::string& name) { return Append(name, nullptr, 0, 0); }

bool PakWriter::Finish() {
  if (!file) return false;
  const uint64_t directory = offset;
  // Writes byte by byte, lowest first, so the file is the same on any host byte order.
  auto put32 = [this](uint32_t value) {
    unsigned char bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    if (std::fwrite(bytes, 4, 1, file) != 1) failed = true;
  };
  put32(uint32_t(pending.size()));
  for (size_t i = 0; i < pending.size(); ++i) {
    const Pending& entry = pending[i];
    char name[kMaxNameLength + 1];
    std::memcpy(name, entry.name.data(), entry.name.size());
    // The position in pending is the index OpenPack counts up to when it restores the name, so the
    // records must be written in this order.
    GPack::ScrambleName(name, uint32_t(entry.name.size()), uint32_t(i));
    put32(uint32_t(entry.name.size()));
    if (std::fwrite(name, entry.name.size(), 1, file) != 1) failed = true;
    put32(entry.offset);
    put32(entry.size);
    put32(entry.stored);
  }
  // Position 1 lies just behind the compressed flag.
  if (std::fseek(file, 1, SEEK_SET) != 0) failed = true;
  put32(uint32_t(directory));
  // Closing flushes buffered bytes, so a full disk may show up only here.
  if (std::fclose(file) != 0) failed = true;
  file = nullptr;
  return !failed;
}

// Compares device and inode, so the output is recognised under another spelling or through a link.
bool PakWriter::IsOutput(const char* path) const {
  struct stat mine, other;
  return file && fstat(fileno(file), &mine) == 0 && stat(path, &other) == 0 &&
         mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

namespace {

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out) {
  uint64_t size = 0;
  const int fd = disk::OpenForReading(path.c_str(), &size);
  if (fd < 0) return false;
  bool ok = size <= UINT32_MAX;
  if (ok) {
    out.resize(size_t(size));
    ok = packio::ReadAt(fd, 0, out.data(), out.size());
  }
  ::close(fd);
  return ok;
}

// Folder records come before their contents; names beginning with '.' are
// left out, as is anything whose name would not fit a directory entry.
void PackFolder(PakWriter& writer, const std::string& folder, const std::string& relative) {
  std::vector<disk::Entry> entries;
  if (!disk::List(folder.c_str(), entries)) return;
  std::vector<unsigned char> bytes;
  for (const disk::Entry& entry : entries) {
    if (entry.name.empty() || entry.name[0] == '.') continue;
    const std::string path = folder + "/" + entry.name;
    const std::string name = relative + entry.name;
    if (entry.isDirectory) {
      // When the folder's record is refused, its contents are skipped as well; their names would
      // be longer still.
      if (writer.AddFolder(name + "/")) PackFolder(writer, path, name + "/");
      continue;
    }
    // Files that cannot be read are passed over without failing the pack.
    if (writer.IsOutput(path.c_str()) || !ReadWholeFile(path, bytes)) continue;
    writer.AddFile(name, bytes.data(), bytes.size());
  }
}

}  // namespace

int GPack::Make(const char* packFile, const char* folderPath, bool compress) {
  PakWriter writer;
  if (!packFile || !folderPath || !writer.Begin(packFile, compress)) return 0;
  std::string root(folderPath);
  for (char& c : root)
    if (c == '\\') c = '/';
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.empty()) root = ".";
  PackFolder(writer, root, "");
  const int count = writer.Count();
  if (!writer.Finish()) {
    // A pack with a failed write is removed, so no partial file stays behind.
    disk::RemoveFile(packFile);
    return 0;
  }
  return count;
}

int GPack::Extract(const char* packFile, const char* outFolder) {
  if (!packFile || !outFolder) return 0;
  GFileManager local;
  // Mounted over the empty path in a manager of its own, so the index walked below holds this
  // pack's entries alone. The manager owns the pack and frees it on return.
  GPack* pack = local.RegisterPack(new GPack, packFile, "", false);
  if (!pack) return 0;
  std::string root(outFolder);
  for (char& c : root)
    if (c == '\\') c = '/';
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.empty()) root = ".";
  disk::MakeDirectories(root.c_str());
  std::string rootOnDisk;
  if (!disk::Resolve(root, rootOnDisk)) return 0;

  // One writer for the whole pack: each folder is listed once, not once for
  // every file written into it. The extraction is one file operation: the
  // pack is checked for changes once, not once an entry (a pack cut short
  // meanwhile still fails its reads cleanly).
  disk::TreeWriter tree(rootOnDisk);
  disk::ChangeJournal::Batch batch;
  FileIndex* index = local.GetFileIndex();
  for (int i = 0; index && i < index->EntryCount(); ++i) {
    FIdx* entry = index->EntryAt(i).value;
    if (!entry || !PathStaysInside(entry->name)) continue;
    // The name comes from the record, not from the lower-cased index key, so its case survives on
    // disk.
    std::string name(entry->name);
    for (char& c : name)
      if (c == '\\') c = '/';
    if (name.back() == '/') {
      tree.MakeFolders(name);
      continue;
    }
    const size_t slash = name.rfind('/');
    // A pack need not hold folder records: "a/b/c.txt" alone still gets "a/b" made.
    if (slash != std::string::npos) tree.MakeFolders(std::string_view(name).substr(0, slash));
    // Straight from the pack: a loose file of the same name never stands in.
    GFile* source = local.Add(pack->GetFile(entry));
    if (!source) continue;
    auto* memory = static_cast<GMemFile*>(source);
    // Written out before the next GetFile, which may overwrite the shared buffer this file can sit
    // in.
    tree.WriteFile(name, memory->GetPtr(), size_t(memory->GetSize()));
    local.Close(source);
  }
  return 0;
}
