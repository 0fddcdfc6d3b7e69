// Arbitrary bytes as a message file (UdpMessage::ReadFromFile, which scripts
// and demos read messages through): loaded into a fresh message and into one
// that already holds bytes, read by a program of readers, extended, and
// written back, which must give the very bytes that were read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/UdpMessage.h"
#include "tests/fuzz/FuzzScratch.h"
#include "tests/fuzz/FuzzUdpReaders.h"

namespace {

// Files in the process's scratch folder. They go through the file manager,
// which lower-cases paths: the names are lower case.
struct Scratch {
  std::string in = fuzzscratch::Path("udpfile.msg");
  std::string out = in + ".out";
};

const Scratch& Files() {
  static const Scratch scratch;
  return scratch;
}

bool WriteBytes(const std::string& path, const uint8_t* bytes, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = size == 0 || std::fwrite(bytes, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

std::string ReadBytes(const std::string& path) {
  std::string out;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char block[65536];
    for (size_t got; (got = std::fread(block, 1, sizeof(block), file)) > 0;) out.append(block, got);
    std::fclose(file);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const Scratch& files = Files();
  if (!WriteBytes(files.in, bytes, size)) return 0;

  // Into a message that already holds bytes of its own, which the file
  // replaces whole.
  UdpMessage message(64);
  message.WriteString("held before the file");
  if (!message.ReadFromFile(files.in.c_str())) std::abort();
  if (message.GetSize() != int(size)) std::abort();
  if (!message.WriteToFile(files.out.c_str())) std::abort();
  const std::string written = ReadBytes(files.out);
  if (written.size() != size || (size && std::memcmp(written.data(), bytes, size) != 0))
    std::abort();

  message.SeekToBegin();
  fuzzudp::ReadProgram(message, 4 * int(size));
  // A loaded message goes on growing as one that was written.
  message.Seek(message.GetSize());
  message.WriteString("appended");
  message.WriteULongOptimized(uint32_t(size));

  UdpMessage fresh;
  if (fresh.ReadFromFile(files.in.c_str())) {
    fresh.SeekToBegin();
    for (int op = 0; op < fuzzudp::kReaders; ++op) {
      fresh.SeekToBegin();
      fuzzudp::ReadOne(fresh, op);
    }
  }
  return 0;
}
