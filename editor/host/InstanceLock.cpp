#include "editor/host/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

InstanceLock::~InstanceLock() {
  if (fd >= 0) close(fd);
}

bool InstanceLock::Acquire(const char* path) {
  if (fd >= 0) return true;
  const int file = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) return true;
  int result;
  do {
    result = flock(file, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    close(file);
    return error != EWOULDBLOCK;
  }
  fd = file;
  return true;
}
