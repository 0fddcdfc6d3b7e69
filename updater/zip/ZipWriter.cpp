/*
 * Builds a zip archive front to back: entry headers and data go out as they are read, and the
 * central directory follows from records kept in memory. Create opens the target and wraps the
 * state in a handle; Add, GetMemory and Close reach it through WithArchive, which records the
 * thread's last result. Add opens the source, writes a provisional local header, runs Copy (read,
 * CRC, deflate, cipher, write), then settles CRC and sizes by a rewritten header or a descriptor.
 * Finish writes the directory and ends the archive, so entries have to be added before GetMemory
 * or Close. The running byte count written_ supplies offsets and sizes throughout.
 */
#include "updater/zip/ZipWriter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace updater {
namespace {

// Per thread, so a failure on one thread does not overwrite the result another thread is about to
// read.
thread_local uint32_t gLastResult = kZipOk;

uint32_t Result(uint32_t code) { return gLastResult = code; }

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint16_t kVersionMadeBy = 0x0B17;
constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kFlagEncrypted = 1;
constexpr uint16_t kFlagLevel8 = 2;
constexpr uint16_t kFlagDescriptor = 8;
constexpr uint16_t kExtraUT = 0x5455;
// 4 bytes of id and length, then 13 of payload: one flags byte and three 32-bit times. This must
// match what LocalHeader appends after the name.
constexpr int kLocalExtraSize = 4 + 13;
// The central copy carries one time instead of three: 4 + (1 + 4) = 9 bytes.
constexpr int kCentralExtraSize = 4 + 5;
constexpr int kEncryptionHeaderSize = 12;
constexpr uint32_t kFolderAttributes = 0x41C00010;
constexpr uint32_t kStreamAttributes = 0x80000000;
// The largest value a 32-bit header field can hold; sizes and offsets are compared with it before
// they are narrowed to uint32_t.
constexpr uint64_t kZip32Limit = 0xFFFFFFFFull;
constexpr size_t kReadStep = 64 * 1024;
constexpr size_t kOutputStep = 16 * 1024;

// Collects one record in memory, low byte first whatever the host's byte order: U16(0x1234)
// appends 34 12. A record built whole can go out with a single Write or WriteAt call.
class Bytes {
 public:
  void U8(uint32_t v) { out_.push_back(uint8_t(v)); }
  void U16(uint32_t v) {
    out_.push_back(uint8_t(v));
    out_.push_back(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Text(const std::string& s) { out_.insert(out_.end(), s.begin(), s.end()); }
  const uint8_t* Data() const { return out_.data(); }
  size_t Size() const { return out_.size(); }

 private:
  std::vector<uint8_t> out_;
};

// Names that hold compressed data already are stored.
bool IsCompressedName(const std::string& name) {
  // The suffix starts at the last dot: "logs.tar.GZ" gives ".gz" and is stored, while
  // "a.zip/readme" gives ".zip/readme" and is deflated.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string suffix = name.substr(dot);
  for (char& c : suffix) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* known : {".z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"})
    if (suffix == known) return true;
  return false;
}

// Packs local time into the two 16-bit DOS fields, with seconds in steps of two. 2024-03-15
// 13:45:30 gives the date (44 << 9) | (3 << 5) | 15 = 0x586F and the time (13 << 11) | (45 << 5) |
// 15 = 0x6DAF.
void DosTime(time_t when, uint16_t& dosTime, uint16_t& dosDate) {
  std::tm local{};
  localtime_r(&when, &local);
  // The DOS year counts from 1980 and cannot be negative, so earlier times become 1980-01-01
  // 00:00:00.
  if (local.tm_year < 80) {
    local = std::tm{};
    local.tm_mday = 1;
    local.tm_year = 80;
  }
  dosDate = uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  dosTime = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// The traditional zip encryption's key schedule.
class Cipher {
 public:
  // Resets the keys and mixes in the password. It has to run before each encrypted entry, because
  // a reader starts every entry from the password alone.
  void Start(const std::string& password) {
    keys_[0] = 0x12345678;
    keys_[1] = 0x23456789;
    keys_[2] = 0x34567890;
    for (const char c : password) Update(uint8_t(c));
  }
  // The key stream byte comes from the keys as they stand before this byte, and the keys then
  // advance with the plain byte, not the cipher byte. Bytes must therefore pass through exactly
  // once and in file order.
  uint8_t Encrypt(uint8_t plain) {
    const uint32_t t = (keys_[2] & 0xFFFF) | 2;
    const uint8_t cipher = plain ^ uint8_t((t * (t ^ 1)) >> 8);
    Update(plain);
    return cipher;
  }

 private:
  void Update(uint8_t c) {
    keys_[0] = Crc(keys_[0], c);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
    keys_[2] = Crc(keys_[2], uint8_t(keys_[1] >> 24));
  }
  static uint32_t Crc(uint32_t crc, uint8_t c) {
    static const z_crc_t* table = get_crc_table();
    return table[(crc ^ c) & 0xFF] ^ (crc >> 8);
  }
  uint32_t keys_[3] = {};
};

// What Finish needs to write an entry's central directory record after its data has gone out. Add
// stores it only once the entry is complete.
struct Entry {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint64_t offset = 0;  // from the start of the output file
  uint32_t modified = 0;
};

}  // namespace

// Holds the target, the cipher and deflate state and the finished entries. An entry moves the
// shared state step by step, so one Add has to end before the next call on the same archive.
class ZipWriter::Archive {
 public:
  // Frees resources without finishing the archive; Close calls Finish first. A block mapped by
  // Open disappears here, so a pointer from GetMemory to such a block is valid only until Close. A
  // block supplied by the caller is left alone.
  ~Archive() {
    if (mapped_) munmap(memory_, memorySize_);
    if (ownsFd_ && fd_ >= 0) close(fd_);
    if (deflating_) deflateEnd(&stream_);
  }

  uint32_t Open(const ZipTarget& target, const char* password) {
    if (password && *password) password_ = password;
    switch (target.kind) {
      case ZipTarget::kHandle: {
        if (target.fd < 0) return kZipArguments;
        // The duplicate lets the caller close its own descriptor, but both share one file
        // position, so writing here moves the caller's position too.
        fd_ = fcntl(target.fd, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) return kZipNoDuplicate;
        ownsFd_ = true;
        const off_t at = lseek(fd_, 0, SEEK_CUR);
        seekable_ = at >= 0;
        // Directory offsets count from the start of the file. With a descriptor at position 500,
        // the first entry gets offset 500 although written_ is still 0. Without a readable
        // position, counting starts at 0.
        start_ = seekable_ ? uint64_t(at) : 0;
        return kZipOk;
      }
      case ZipTarget::kFile:
        if (!target.path) return kZipArguments;
        fd_ = open(target.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) return kZipNoFile;
        ownsFd_ = true;
        // A name may be a FIFO or a device: seekable only when the position
        // can be read, as for a descriptor.
        seekable_ = lseek(fd_, 0, SEEK_CUR) >= 0;
        return kZipOk;
      case ZipTarget::kMemory:
        if (target.size == 0) return kZipMemorySize;
        memorySize_ = target.size;
        memory_ = static_cast<uint8_t*>(target.memory);
        if (!memory_) {
          void* block = mmap(nullptr, target.size, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
          if (block == MAP_FAILED) return kZipNoAlloc;
          memory_ = static_cast<uint8_t*>(block);
          mapped_ = true;
        }
        seekable_ = true;
        return kZipOk;
    }
    return kZipArguments;
  }

  // Writes one complete entry. Bad arguments and a source that cannot be opened return before any
  // output, so the archive stays usable; later errors go through Fail, since a partial entry may
  // already be in the output.
  uint32_t Add(const char* rawName, const ZipSource& source) {
    if (failed_) return kZipFailed;
    if (finished_) return kZipEnded;
    if (!rawName) return kZipArguments;
    std::string name = rawName;
    for (char& c : name)
      if (c == '\\') c = '/';
    if (name.empty() || name.size() > 0xFFFF) return kZipArguments;
    const bool folder = source.kind == ZipSource::kFolder;
    if (folder && name.back() != '/') name += '/';
    // The end record counts entries in 16 bits, so entry 65536 is refused.
    if (entries_.size() >= 0xFFFF) return kZipArguments;

    Source in;
    if (const uint32_t opened = in.Open(source); opened != kZipOk) return opened;

    Entry entry;
    entry.name = name;
    entry.method = (folder || IsCompressedName(name)) ? 0 : 8;
    const bool encrypt = !password_.empty() && !folder;
    entry.flags = kFlagDescriptor | kFlagLevel8 | (encrypt ? kFlagEncrypted : 0);
    DosTime(in.modified, entry.dosTime, entry.dosDate);
    entry.modified = uint32_t(in.modified);
    entry.externalAttributes = in.attributes;
    entry.offset = start_ + written_;
    if (entry.offset > kZip32Limit) return Fail(kZipMissize);
    // Relative to where the archive began, unlike entry.offset; WriteAt adds start_ itself.
    const uint64_t headerAt = written_;
    const uint32_t encryptionBytes = encrypt ? kEncryptionHeaderSize : 0;
    const bool sizeKnown = in.size >= 0;

    // Local header with what is known now.
    entry.size = sizeKnown ? uint64_t(in.size) : 0;
    // A stored entry's compressed size is known beforehand: 100 bytes with a password give 112. A
    // deflated entry's is not, so it stays 0 until the data is written.
    entry.compressedSize = (entry.method == 0 && sizeKnown) ? entry.size + encryptionBytes : 0;
    if (entry.size > kZip32Limit || entry.compressedSize > kZip32Limit) return Fail(kZipMissize);
    if (!Write(LocalHeader(entry, in))) return Fail(writeResult_);

    encrypting_ = encrypt;
    if (encrypt) {
      // The 12 header bytes go through the cipher ahead of the data, so the random bytes also
      // alter the keys used for the data.
      cipher_.Start(password_);
      uint8_t header[kEncryptionHeaderSize];
      if (getrandom(header, sizeof(header), 0) != ssize_t(sizeof(header)))
        return Fail(kZipNotInitialised);
      // The check byte: with a data descriptor, readers test the time's high byte.
      header[kEncryptionHeaderSize - 1] = uint8_t(entry.dosTime >> 8);
      if (!WriteData(header, sizeof(header))) return Fail(writeResult_);
    }

    const uint64_t dataStart = written_;  // after the encryption header
    uint32_t crc = crc32(0, nullptr, 0);
    uint64_t read = 0;
    bool firstBlock = true;
    uint32_t copied = folder ? kZipOk : Copy(in, entry, crc, read, firstBlock);
    encrypting_ = false;
    if (copied != kZipOk) return Fail(copied);
    entry.crc = crc;
    // dataStart lies after the encryption header, so its 12 bytes are added back: they count as
    // compressed data but not in the plain size.
    entry.compressedSize = written_ - dataStart + encryptionBytes;
    entry.size = read;
    if (entry.size > kZip32Limit || entry.compressedSize > kZip32Limit) return Fail(kZipMissize);

    // An encrypted entry keeps its descriptor even on a seekable target. Its check byte was taken
    // from the time because the descriptor flag is set; with the flag cleared, readers would
    // compare that byte with the CRC instead.
    if (!seekable_ || encrypt) {
      // The header already sent states the size of a stored entry and is not rewritten on this
      // path. If a pipe was announced as 10 bytes but delivered 12, the entry fails.
      if (entry.method == 0 && sizeKnown && uint64_t(in.size) != read) return Fail(kZipNoChange);
      Bytes descriptor;
      descriptor.U32(kDescriptorSignature);
      descriptor.U32(entry.crc);
      descriptor.U32(uint32_t(entry.compressedSize));
      descriptor.U32(uint32_t(entry.size));
      if (!Write(descriptor)) return Fail(writeResult_);
    } else {
      // The flag is cleared before the header is rebuilt, and the directory record inherits the
      // cleared flag. The rebuilt header has the same length, since name and extra field are
      // unchanged, so it covers the old one exactly.
      entry.flags &= uint16_t(~kFlagDescriptor);
      const Bytes header = LocalHeader(entry, in);
      if (!WriteAt(headerAt, header.Data(), header.Size())) return Fail(writeResult_);
    }
    entries_.push_back(std::move(entry));
    return kZipOk;
  }

  // Writes the central directory and the end record once. A repeated call writes nothing and
  // reports kZipOk or kZipFailed; after an earlier failure no directory is written at all.
  uint32_t Finish() {
    if (finished_) return failed_ ? kZipFailed : kZipOk;
    finished_ = true;
    if (failed_) return kZipFailed;
    // Taken before the first record, so the later difference from written_ is the directory's
    // size.
    const uint64_t directoryAt = written_;
    for (const Entry& entry : entries_) {
      Bytes b;
      b.U32(kCentralSignature);
      b.U16(kVersionMadeBy);
      b.U16(kVersionNeeded);
      b.U16(entry.flags);
      b.U16(entry.method);
      b.U16(entry.dosTime);
      b.U16(entry.dosDate);
      b.U32(entry.crc);
      b.U32(uint32_t(entry.compressedSize));
      b.U32(uint32_t(entry.size));
      b.U16(uint32_t(entry.name.size()));
      b.U16(kCentralExtraSize);
      b.U16(0);  // comment
      b.U16(0);  // disk
      b.U16(entry.internalAttributes);
      b.U32(entry.externalAttributes);
      b.U32(uint32_t(entry.offset));
      b.Text(entry.name);
      b.U16(kExtraUT);
      b.U16(5);
      // The flags repeat those of the local extra field, which holds three times, although only
      // the modified time follows here.
      b.U8(7);
      b.U32(entry.modified);
      if (!Write(b)) return Fail(writeResult_);
    }
    const uint64_t directorySize = written_ - directoryAt;
    if (start_ + directoryAt > kZip32Limit || directorySize > kZip32Limit) return Fail(kZipMissize);
    Bytes end;
    end.U32(kEndSignature);
    end.U16(0);
    end.U16(0);
    end.U16(uint32_t(entries_.size()));
    end.U16(uint32_t(entries_.size()));
    end.U32(uint32_t(directorySize));
    end.U32(uint32_t(start_ + directoryAt));
    end.U16(0);
    if (!Write(end)) return Fail(writeResult_);
    return kZipOk;
  }

  // Finishes the archive before reporting its length, so no entry can be added afterwards. For a
  // file or descriptor target it returns an error without finishing. The outputs are filled even
  // when finishing failed, so the result must be checked first.
  uint32_t Memory(void** memory, uint64_t* length) {
    if (!memory_) return kZipNotMemory;
    const uint32_t finished = Finish();
    if (memory) *memory = memory_;
    if (length) *length = written_;
    return finished;
  }

 private:
  // One input behind a common Read. Memory is read in place and must stay valid during Add; a
  // descriptor is closed here only when Open opened it from a path. A size of -1 means unknown
  // until the data ends.
  struct Source {
    int fd = -1;
    bool ownsFd = false;
    const uint8_t* data = nullptr;
    uint64_t length = 0;
    uint64_t position = 0;
    int64_t size = -1;
    time_t modified = 0, accessed = 0, created = 0;
    uint32_t attributes = kStreamAttributes;

    ~Source() {
      if (ownsFd && fd >= 0) close(fd);
    }
    uint32_t Open(const ZipSource& source) {
      // The current time serves sources with no times of their own: folders, memory blocks and
      // pipes. Describe replaces it for regular files.
      modified = accessed = created = time(nullptr);
      switch (source.kind) {
        case ZipSource::kFolder:
          attributes = kFolderAttributes;
          size = 0;
          return kZipOk;
        case ZipSource::kMemory:
          if (!source.data || source.length == 0) return kZipArguments;
          data = static_cast<const uint8_t*>(source.data);
          length = source.length;
          size = int64_t(length);
          return kZipOk;
        case ZipSource::kFile:
          if (!source.path) return kZipArguments;
          fd = open(source.path, O_RDONLY | O_CLOEXEC);
          if (fd < 0) return kZipNoFile;
          ownsFd = true;
          return Describe(-1);
        case ZipSource::kHandle:
          if (source.fd < 0) return kZipArguments;
          fd = source.fd;
          return Describe(source.sizeHint);
      }
      return kZipArguments;
    }
    // Size, times and attributes of a descriptor; a file is rewound to its start.
    uint32_t Describe(int64_t sizeHint) {
      struct stat st;
      // Anything but a seekable regular file keeps the caller's size hint, the current time and
      // the stream attributes.
      if (lseek(fd, 0, SEEK_CUR) < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        size = sizeHint;
        return kZipOk;
      }
      if (lseek(fd, 0, SEEK_SET) < 0) return kZipRead;
      size = st.st_size;
      modified = st.st_mtime;
      accessed = st.st_atime;
      created = st.st_ctime;
      const bool readOnly = !(st.st_mode & S_IWUSR);
      // Only the owner's bits are carried over. Mode 0755 gives 0x81C0 and attributes 0x81C00000;
      // mode 0444 gives 0x8100 and, with the read-only bit, 0x81000001.
      uint32_t mode = 0x8000 | 0x100 | (readOnly ? 0 : 0x80) | ((st.st_mode & S_IXUSR) ? 0x40 : 0);
      attributes = (mode << 16) | (readOnly ? 1 : 0);
      return kZipOk;
    }
    // Bytes read, 0 at the end, -1 on error.
    ssize_t Read(uint8_t* out, size_t size) {
      if (data) {
        const size_t n = size_t(std::min<uint64_t>(size, length - position));
        std::memcpy(out, data + position, n);
        position += n;
        return ssize_t(n);
      }
      for (;;) {
        const ssize_t got = read(fd, out, size);
        if (got >= 0 || errno != EINTR) return got;
      }
    }
  };

  // Used twice for a seekable, unencrypted entry: first with provisional values, then with the
  // final ones. Its length must depend on nothing but the name, or the second copy would run into
  // the data.
  Bytes LocalHeader(const Entry& entry, const Source& in) const {
    Bytes b;
    b.U32(kLocalSignature);
    b.U16(kVersionNeeded);
    b.U16(entry.flags);
    b.U16(entry.method);
    b.U16(entry.dosTime);
    b.U16(entry.dosDate);
    b.U32(entry.crc);
    b.U32(uint32_t(entry.compressedSize));
    b.U32(uint32_t(entry.size));
    b.U16(uint32_t(entry.name.size()));
    b.U16(kLocalExtraSize);
    b.Text(entry.name);
    b.U16(kExtraUT);
    b.U16(13);
    b.U8(7);
    b.U32(uint32_t(in.modified));
    b.U32(uint32_t(in.accessed));
    b.U32(uint32_t(in.created));
    return b;
  }

  // Pumps the source to its end, taking the CRC and the byte count from the plain bytes before
  // compression and encryption. The caller adds up the compressed size from written_.
  uint32_t Copy(Source& in, Entry& entry, uint32_t& crc, uint64_t& read, bool& firstBlock) {
    const std::unique_ptr<uint8_t[]> block(new uint8_t[kReadStep]);
    const std::unique_ptr<uint8_t[]> out(new uint8_t[kOutputStep]);
    if (entry.method == 8) {
      if (!deflating_) {
        std::memset(&stream_, 0, sizeof(stream_));
        // Negative window bits select raw deflate, without the zlib header and trailer, as zip
        // requires. The stream is set up at the first deflated entry and only reset for later
        // ones.
        if (deflateInit2(&stream_, 8, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
          return kZipFlate;
        deflating_ = true;
      } else if (deflateReset(&stream_) != Z_OK) {
        return kZipFlate;
      }
    }
    for (bool end = false; !end;) {
      const ssize_t got = in.Read(block.get(), entry.method == 8 ? kReadStep : kOutputStep);
      if (got < 0) return kZipRead;
      // An empty read ends the source, yet the pass continues: deflate still needs one call with
      // Z_FINISH to flush what it holds.
      end = got == 0;
      crc = crc32(crc, block.get(), uInt(got));
      read += uint64_t(got);
      if (entry.method == 0) {
        if (got > 0 && !WriteData(block.get(), size_t(got))) return writeResult_;
        continue;
      }
      if (firstBlock) {
        firstBlock = false;
        uint64_t text = 0, binary = 0;
        for (ssize_t i = 0; i < got; ++i) (block[i] >= 7 && block[i] <= 127 ? text : binary)++;
        // Marks the entry as text when text bytes are at least four times the others in the first
        // block: 80 against 20 passes (20 >= 20), 79 against 21 does not (19 < 21). An empty
        // source passes as 0 >= 0. Stored entries skip this test.
        if (text / 4 >= binary) entry.internalAttributes = 1;
      }
      stream_.next_in = block.get();
      stream_.avail_in = uInt(got);
      int status;
      do {
        stream_.next_out = out.get();
        stream_.avail_out = kOutputStep;
        status = deflate(&stream_, end ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_ERROR) return kZipFlate;
        const size_t produced = kOutputStep - stream_.avail_out;
        if (produced > 0 && !WriteData(out.get(), produced)) return writeResult_;
      } while (stream_.avail_out == 0 || (end && status != Z_STREAM_END));
    }
    return kZipOk;
  }

  // Entry data goes through the cipher while an encrypted entry is written.
  bool WriteData(const uint8_t* data, size_t size) {
    if (!encrypting_) return WriteRaw(data, size);
    // Encrypts into a separate buffer because the input is const; the buffer keeps its capacity
    // between calls.
    scratch_.resize(size);
    for (size_t i = 0; i < size; ++i) scratch_[i] = cipher_.Encrypt(data[i]);
    return WriteRaw(scratch_.data(), size);
  }
  bool Write(const Bytes& bytes) { return WriteRaw(bytes.Data(), bytes.Size()); }

  // Appends to the output. On a descriptor it repeats after short writes and interrupted calls,
  // and written_ advances only when the whole piece is out. The error code is left in writeResult_
  // for the caller to pass to Fail.
  bool WriteRaw(const uint8_t* data, size_t size) {
    if (memory_) {
      if (written_ + size >= memorySize_) {
        writeResult_ = kZipMemorySize;
        return false;
      }
      std::memcpy(memory_ + written_, data, size);
      written_ += size;
      return true;
    }
    for (size_t done = 0; done < size;) {
      const ssize_t wrote = write(fd_, data + done, size - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        writeResult_ = kZipWrite;
        return false;
      }
      done += size_t(wrote);
    }
    written_ += size;
    return true;
  }

  // Overwrites bytes already written, which is why the memory case needs no size check and
  // written_ stays as it is. pwrite leaves the file position at the end, where the next WriteRaw
  // continues.
  bool WriteAt(uint64_t at, const uint8_t* data, size_t size) {
    if (memory_) {
      std::memcpy(memory_ + at, data, size);
      return true;
    }
    for (size_t done = 0; done < size;) {
      const ssize_t wrote = pwrite(fd_, data + done, size - done, off_t(start_ + at + done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        writeResult_ = errno == ESPIPE ? kZipSeek : kZipWrite;
        return false;
      }
      done += size_t(wrote);
    }
    return true;
  }

  // Makes the failure permanent: later Add calls return kZipFailed and Finish writes no directory.
  uint32_t Fail(uint32_t code) {
    failed_ = true;
    return code;
  }

  std::string password_;
  int fd_ = -1;
  bool ownsFd_ = false;
  uint8_t* memory_ = nullptr;
  uint64_t memorySize_ = 0;
  bool mapped_ = false;
  bool seekable_ = false;
  uint64_t start_ = 0;
  uint64_t written_ = 0;
  bool failed_ = false;
  bool finished_ = false;
  uint32_t writeResult_ = kZipWrite;
  Cipher cipher_;
  bool encrypting_ = false;
  std::vector<uint8_t> scratch_;
  std::vector<Entry> entries_;
  z_stream stream_{};
  bool deflating_ = false;
};

ZipHandle* ZipWriter::Create(const ZipTarget& target, const char* password) {
  auto archive = std::make_unique<Archive>();
  // On failure the unique_ptr destroys the half-opened archive, closing any descriptor it had
  // taken.
  if (Result(archive->Open(target, password)) != kZipOk) return nullptr;
  return new ZipHandle{kZipWriting, archive.release()};
}

namespace {
// Checks the handle and its kind before the cast, since object points to an Archive only for
// kZipWriting. Both refusals and the call's own result are recorded for LastResult.
template <typename F>
uint32_t WithArchive(ZipHandle* handle, F&& f) {
  if (!handle) return Result(kZipArguments);
  if (handle->kind != kZipWriting) return Result(kZipMode);
  return Result(f(*static_cast<ZipWriter::Archive*>(handle->object)));
}
}  // namespace

uint32_t ZipWriter::Add(ZipHandle* handle, const char* name, const ZipSource& source) {
  return WithArchive(handle, [&](Archive& a) { return a.Add(name, source); });
}

uint32_t ZipWriter::GetMemory(ZipHandle* handle, void** memory, uint64_t* length) {
  return WithArchive(handle, [&](Archive& a) { return a.Memory(memory, length); });
}

uint32_t ZipWriter::Close(ZipHandle* handle) {
  const uint32_t result = WithArchive(handle, [](Archive& a) { return a.Finish(); });
  // The writer is freed even when finishing failed, so the handle must not be used after Close. A
  // handle of another kind is left untouched and yields kZipMode.
  if (handle && handle->kind == kZipWriting) {
    delete static_cast<Archive*>(handle->object);
    delete handle;
  }
  return result;
}

uint32_t ZipWriter::LastResult() { return gLastResult; }

}  // namespace updater
