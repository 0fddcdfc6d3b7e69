#pragma once
// A scratch folder for one test, removed with everything in it when the test
// ends. Its path is lower case, since the file manager lower-cases every path
// it is given, and new: a folder left behind under the same name (by a death
// test's child, or a run that was killed, whose process number came round
// again) is never reused, since CTest runs tests side by side.

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> serial{0};
    do {
      path_ = "/tmp/vex-test-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    } while (mkdir(path_.c_str(), 0777) != 0 && errno == EEXIST);
  }
  ~TempFolder() {
    nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // path_ + "/" + relative
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes bytes to path_/relative, making the folders on the way.
  std::string Write(const std::string& relative, const std::string& bytes) const {
    MakeFolders(
        relative.substr(0, relative.rfind('/') == std::string::npos ? 0 : relative.rfind('/')));
    const std::string full = *this / relative;
    std::ofstream(full, std::ios::binary) << bytes;
    return full;
  }
  std::string MakeFolders(const std::string& relative) const {
    std::string at = path_;
    size_t start = 0;
    while (start < relative.size()) {
      size_t slash = relative.find('/', start);
      if (slash == std::string::npos) slash = relative.size();
      at += "/" + relative.substr(start, slash - start);
      mkdir(at.c_str(), 0777);
      start = slash + 1;
    }
    return at;
  }

  static std::string Read(const std::string& full) {
    std::string out;
    if (FILE* file = std::fopen(full.c_str(), "rb")) {
      char block[65536];
      for (size_t got; (got = std::fread(block, 1, sizeof(block), file)) > 0;)
        out.append(block, got);
      std::fclose(file);
    }
    return out;
  }
  static bool Exists(const std::string& full) {
    struct stat st;
    return stat(full.c_str(), &st) == 0;
  }
  static bool IsFolder(const std::string& full) {
    struct stat st;
    return stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

 private:
  std::string path_;
};
