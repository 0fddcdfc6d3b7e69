#include "editor/host/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

InstanceLock::~InstanceLock() {
  if (fd >= 0) close(fd);
}

namespace {

// The process id written in the lock file; 0 when it holds none.
long WrittenHolder(int file) {
  char text[32] = {};
  const ssize_t got = pread(file, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return end != text && (*end == '\n' || *end == '\0') && pid > 0 ? pid : 0;
}

}  // namespace

bool InstanceLock::Acquire(const char* path, long* holder) {
  if (holder) *holder = 0;
  if (fd >= 0) return true;
  const int file = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) return true;
  int result;
  do {
    result = flock(file, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK && holder) *holder = WrittenHolder(file);
    close(file);
    return error != EWOULDBLOCK;
  }
  fd = file;
  // Only the holder writes, so what a refused one reads is the holder's id
  // (or nothing, in the moment before it is written). The lock holds without
  // it: the id only lets a refused editor say who holds the folder.
  const std::string pid = std::to_string(long(getpid())) + "\n";
  const bool written =
      ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) == ssize_t(pid.size());
  static_cast<void>(written);
  return true;
}
