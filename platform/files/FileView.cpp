#include "platform/files/FileView.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/files/ChangeJournal.h"

namespace disk {
namespace {

// The copy in progress on this thread, if any: where to jump back to and the
// bytes it reads. Initial-exec, so the handler reaches it without a call that
// might allocate.
struct Copy {
  sigjmp_buf* jump;
  uintptr_t begin;
  uintptr_t end;
};
thread_local Copy tCopy __attribute__((tls_model("initial-exec"))) = {nullptr, 0, 0};
struct sigaction gPrevious;
std::once_flag gInstalled;

// Hands a bus error that is not a copy's own to what was there before: the
// handler, or the default action (a fault is raised again when the handler
// returns; a signal sent by kill is sent again). A fault cannot be ignored
// (the kernel would have ended the process): only a sent one is.
void PassOn(int signal, siginfo_t* info, void* context) {
  if (gPrevious.sa_flags & SA_SIGINFO) {
    if (gPrevious.sa_sigaction) gPrevious.sa_sigaction(signal, info, context);
    return;
  }
  const bool fault = info && info->si_code > 0;
  if (gPrevious.sa_handler == SIG_IGN && !fault) return;
  if (gPrevious.sa_handler == SIG_DFL || gPrevious.sa_handler == SIG_IGN) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
    if (!fault) raise(signal);
    return;
  }
  gPrevious.sa_handler(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  // Only a fault on the bytes being copied is the copy's: not one on its
  // destination, nor a signal another process sent meanwhile.
  Copy& copy = tCopy;
  if (copy.jump && info && info->si_code > 0) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (at >= copy.begin && at < copy.end) {
      sigjmp_buf* jump = copy.jump;
      copy.jump = nullptr;
      siglongjmp(*jump, 1);
    }
  }
  PassOn(signal, info, context);
}

void Install() {
  // The previous handler is known before ours can run.
  sigaction(SIGBUS, nullptr, &gPrevious);
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  // No deferral: the jump back leaves the signal mask as it was.
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
}

// A write watch on the file open as fd, wherever it is now on the disk.
int WatchWrites(int fd) {
  char path[32];
  std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
  return ChangeJournal::Instance().Watch(path, ChangeJournal::kWrites);
}

}  // namespace

bool ReadAt(int fd, uint64_t offset, void* buffer, size_t n) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (n) {
    const ssize_t got = pread(fd, out, n, off_t(offset));
    if (got > 0) {
      out += got;
      offset += uint64_t(got);
      n -= size_t(got);
    } else if (got == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool CopyFromMapping(void* out, const void* mapped, size_t n) {
  std::call_once(gInstalled, Install);
  sigjmp_buf copy;
  if (sigsetjmp(copy, 0) != 0) return false;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(mapped);
  tCopy = {&copy, begin, begin + n};
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(out, mapped, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tCopy.jump = nullptr;
  return true;
}

void FileView::Open(int fd, uint64_t size) {
  Close();
  fd_ = fd;
  size_ = size;
  if (fd < 0 || size == 0 || size > SIZE_MAX) return;
  void* address = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) return;
  map_ = static_cast<const unsigned char*>(address);
  mapSize_ = size;
  ChangeJournal& journal = ChangeJournal::Instance();
  watch_ = WatchWrites(fd);
  if (watch_ >= 0) {
    checkedAt_ = journal.Drain();
    // Changed between the caller's size and the watch: take it again.
    struct stat st;
    if (fstat(fd, &st) != 0) {
      Close();
      fd_ = fd;
      return;
    }
    size_ = uint64_t(st.st_size);
  }
}

void FileView::Close() {
  if (map_) munmap(const_cast<unsigned char*>(map_), size_t(mapSize_));
  map_ = nullptr;
  mapSize_ = 0;
  fd_ = -1;
  size_ = 0;
  watch_ = -1;
  checkedAt_ = 0;
}

bool FileView::Refresh() {
  ChangeJournal& journal = ChangeJournal::Instance();
  if (watch_ >= 0) {
    if (journal.Unchanged(&watch_, 1, checkedAt_)) return true;
    // Watched again (a journal started afresh after a fork may have given
    // the old number to another watch), and drained before the size is
    // taken: a change after it is reported later.
    watch_ = WatchWrites(fd_);
    checkedAt_ = journal.Drain();
  }
  struct stat st;
  if (fstat(fd_, &st) != 0) return false;
  size_ = uint64_t(st.st_size);
  return true;
}

bool FileView::Read(uint64_t offset, void* out, size_t n) {
  if (fd_ < 0) return false;
  if (n == 0) return true;
  if (map_) {
    if (!Refresh() || offset > size_ || n > size_ - offset) return false;
    if (offset + n <= mapSize_) return CopyFromMapping(out, map_ + offset, n);
  }
  return ReadAt(fd_, offset, out, n);
}

}  // namespace disk
