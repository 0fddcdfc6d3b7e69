#include "platform/files/FileView.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/files/ChangeJournal.h"

namespace disk {
namespace {

// The copy in progress on this thread, if any.
thread_local sigjmp_buf* tCopy = nullptr;
struct sigaction gPrevious;
std::once_flag gInstalled;

void OnBusError(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* copy = tCopy) {
    tCopy = nullptr;
    siglongjmp(*copy, 1);
  }
  if (gPrevious.sa_flags & SA_SIGINFO) {
    if (gPrevious.sa_sigaction) gPrevious.sa_sigaction(signal, info, context);
    return;
  }
  if (gPrevious.sa_handler == SIG_IGN) return;
  if (gPrevious.sa_handler == SIG_DFL) {
    // Returning runs the faulting instruction again, now with the default
    // action: the process ends of the bus error as it would have.
    sigaction(SIGBUS, &gPrevious, nullptr);
    return;
  }
  gPrevious.sa_handler(signal);
}

void Install() {
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  // No deferral: the jump back leaves the signal mask as it was.
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &gPrevious);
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
  tCopy = &copy;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(out, mapped, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tCopy = nullptr;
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
  watch_ = journal.Watch(("/proc/self/fd/" + std::to_string(fd)).c_str(), ChangeJournal::kWrites);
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
  if (watch_ >= 0 && journal.Unchanged(&watch_, 1, checkedAt_)) return true;
  // Drained before the size is taken: a change after it is reported later.
  if (watch_ >= 0) checkedAt_ = journal.Drain();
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
