/*
 * Turns inotify events into per-watch stamps of a growing counter, so that a caller can ask
 * whether its watches reported anything after a count it kept. Watch arms a path, DrainLocked
 * moves the queue into lastChange_ and overflowAt_, and Unchanged drains and compares. The
 * thread-local batch variables decide whether a drain reads at all; the journal's own fields are
 * shared between threads under mutex_.
 */
#include "platform/files/ChangeJournal.h"

#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace disk {
namespace {

thread_local int tBatchDepth = 0;
thread_local bool tDrainedInBatch = false;
thread_local uint64_t tBatch = 0;
thread_local uint64_t tBatchesBegun = 0;

// Set in the child of a fork: the instance it inherited is its parent's too,
// and every event either process read would be lost to the other.
std::atomic<bool> gForked{false};

void AfterForkInChild() { gForked.store(true, std::memory_order_relaxed); }

}  // namespace

ChangeJournal::Batch::Batch() {
  if (tBatchDepth++ == 0) tBatch = ++tBatchesBegun;
}

ChangeJournal::Batch::~Batch() {
  if (--tBatchDepth == 0) {
    tDrainedInBatch = false;
    tBatch = 0;
  }
}

uint64_t ChangeJournal::Batch::Current() { return tBatch; }

void ChangeJournal::Batch::OwnChange() { tDrainedInBatch = false; }

ChangeJournal& ChangeJournal::Instance() {
  static ChangeJournal journal;
  return journal;
}

bool ChangeJournal::Available() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!started_) {
    started_ = true;
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    pthread_atfork(nullptr, nullptr, AfterForkInChild);
  }
  if (gForked.load(std::memory_order_relaxed)) StartAfreshLocked();
  return fd_ >= 0;
}

void ChangeJournal::StartAfreshLocked() {
  // The watches of the old instance mean nothing in the new one: everything
  // counts as changed, and callers arm their watches again.
  gForked.store(false, std::memory_order_relaxed);
  if (fd_ >= 0) close(fd_);
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  lastChange_.clear();
  // Counts from before are now below overflowAt_: at counter 7 this stores 8, so a check with
  // since 7 fails and one with since 8 can pass.
  overflowAt_ = ++counter_;
}

int ChangeJournal::Watch(const char* path, uint32_t kinds) {
  // Available takes mutex_ itself, so it has to run before the lock below; the mutex is not
  // recursive.
  if (!path || !Available()) return -1;
  // inotify gives one descriptor per inode; without IN_MASK_ADD a second caller's kinds would
  // replace the first's.
  uint32_t mask = IN_MASK_ADD;
  if (kinds & kEntries) mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
  if (kinds & kSelf) mask |= IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB;
  if (kinds & kWrites) mask |= IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
  std::lock_guard<std::mutex> lock(mutex_);
  const int watch = inotify_add_watch(fd_, path, mask);
  if (watch < 0) return -1;
  if (size_t(watch) >= lastChange_.size()) lastChange_.resize(size_t(watch) + 1, 0);
  return watch;
}

uint64_t ChangeJournal::Drain() {
  std::lock_guard<std::mutex> lock(mutex_);
  DrainLocked();
  return counter_;
}

void ChangeJournal::DrainLocked() {
  if (gForked.load(std::memory_order_relaxed)) StartAfreshLocked();
  // A skipped drain leaves the counter as it was.
  if (fd_ < 0 || (tBatchDepth > 0 && tDrainedInBatch)) return;
  if (tBatchDepth > 0) tDrainedInBatch = true;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof(event));
      ++counter_;
      // An overflow event carries no watch (wd is -1), so it cannot be stamped on one.
      if ((event.mask & IN_Q_OVERFLOW) || event.wd < 0) {
        overflowAt_ = counter_;
      } else {
        if (size_t(event.wd) >= lastChange_.size()) lastChange_.resize(size_t(event.wd) + 1, 0);
        lastChange_[size_t(event.wd)] = counter_;
      }
      // The name's length, padding included, is in len: a 16-byte header with len 16 advances 32
      // bytes.
      at += ssize_t(sizeof(inotify_event)) + event.len;
    }
  }
}

bool ChangeJournal::Unchanged(const int* watches, size_t n, uint64_t since) {
  std::lock_guard<std::mutex> lock(mutex_);
  DrainLocked();
  if (fd_ < 0 || overflowAt_ > since) return false;
  for (size_t i = 0; i < n; ++i) {
    const int watch = watches[i];
    // A stamp equal to since passes; a descriptor without a slot counts as changed.
    if (watch < 0 || size_t(watch) >= lastChange_.size() || lastChange_[size_t(watch)] > since)
      return false;
  }
  return true;
}

}  // namespace disk
