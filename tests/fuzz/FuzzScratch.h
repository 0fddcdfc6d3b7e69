#pragma once
// A scratch folder of the fuzz process's own, for the targets whose readers
// take files from the disk: made by mkdtemp (a new name, mode 0700, so
// nothing that stood there before is entered and no other process reaches
// it) under $TMPDIR, else /dev/shm where it can be written (most such
// targets write a file for every input), else /tmp; removed with all it
// holds when the process exits (its name is printed when it is made, so
// what a crashed run left can be found). Each process of a run has its own,
// those libFuzzer starts for -jobs and -fork included.
//
// The engine reads some files relative to the working folder, as the game
// does from its Bin/ folder (demo recordings in "../Recordings/", effect
// definitions in "../Data/Scripts/", the sounds a saved state names): a
// target enters its scratch folder only while an input runs (WorkIn), so
// the paths the fuzzer opens itself (the corpus folders it reads and adds
// to, the dictionary, the seed folders) keep meaning the folder it was
// started from, and a relative corpus works. The artifacts (crash-...,
// timeout-..., oom-...) are written while an input runs, by the crash,
// alarm and memory handlers: a target that enters its scratch folder calls
// AbsoluteArtifactPaths from LLVMFuzzerInitialize, which makes their
// prefix absolute first.

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace fuzzscratch {

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz scratch folder: %s\n", what.c_str());
  std::abort();
}

// The folder the process was started in, as an absolute path.
inline const std::string& StartFolder() {
  static const std::string folder = [] {
    std::vector<char> text(4096);
    while (!getcwd(text.data(), text.size())) {
      if (errno != ERANGE) Fail("the working folder cannot be read");
      text.resize(text.size() * 2);
    }
    return std::string(text.data());
  }();
  return folder;
}

// A path from the command line as an absolute one (from the folder the
// process was started in).
inline std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return StartFolder() + "/" + path;
}

// The process's scratch folder (made on first use).
inline const std::string& Folder() {
  struct Made {
    std::string path;
    Made() {
      const char* tmp = std::getenv("TMPDIR");
      path = tmp && *tmp                        ? tmp
             : access("/dev/shm", W_OK) == 0    ? "/dev/shm"
                                                : "/tmp";
      path += std::string("/vex-") + program_invocation_short_name + "-XXXXXX";
      if (!mkdtemp(path.data())) Fail("mkdtemp failed for " + path);
      std::fprintf(stderr, "INFO: scratch folder %s\n", path.c_str());
    }
    ~Made() {
      nftw(
          path.c_str(),
          [](const char* entry, const struct stat*, int, struct FTW*) {
            return std::remove(entry);
          },
          16, FTW_DEPTH | FTW_PHYS);
    }
  };
  StartFolder();
  static const Made made;
  return made.path;
}

// A path below the scratch folder.
inline std::string Path(const std::string& relative) { return Folder() + "/" + relative; }

// Folders below the scratch folder, parents first.
inline void MakeFolders(std::initializer_list<const char*> folders) {
  for (const char* folder : folders)
    if (mkdir(Path(folder).c_str(), 0700) != 0 && errno != EEXIST)
      Fail("cannot make " + Path(folder));
}

// While it lives, the working folder is the scratch folder's `relative`
// (the scratch folder itself when empty); the one before it comes back
// after.
class WorkIn {
 public:
  explicit WorkIn(const char* relative = "") {
    if (chdir(Path(relative).c_str()) != 0) Fail("cannot enter " + Path(relative));
  }
  ~WorkIn() {
    if (chdir(StartFolder().c_str()) != 0) Fail("cannot go back to " + StartFolder());
  }
  WorkIn(const WorkIn&) = delete;
  WorkIn& operator=(const WorkIn&) = delete;
};

// The artifact flags of the command line made absolute, and an absolute
// -artifact_prefix added where none is given (libFuzzer's default, "./",
// would be the scratch folder when an input fails). For
// LLVMFuzzerInitialize, which both drivers call before reading their flags.
inline void AbsoluteArtifactPaths(int* argc, char*** argv) {
  static std::vector<std::string> words;
  static std::vector<char*> pointers;
  words.assign(*argv, *argv + *argc);
  bool prefixed = false;
  for (std::string& word : words)
    for (const std::string flag : {"-artifact_prefix=", "-exact_artifact_path="})
      if (word.rfind(flag, 0) == 0) {
        const std::string value = word.substr(flag.size());
        word = flag + (value.empty() ? StartFolder() + "/" : Absolute(value));
        prefixed = prefixed || flag == "-artifact_prefix=";
      }
  if (!prefixed) words.push_back("-artifact_prefix=" + StartFolder() + "/");
  pointers.clear();
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  *argc = int(words.size());
  *argv = pointers.data();
}

}  // namespace fuzzscratch
