#pragma once
// ChangeJournal: one inotify instance for the process, so that caches of the
// disk (folder listings, folders known to be missing, the size of a mounted
// pack) can be checked with one non-blocking read instead of a stat each.
//
// Every event the kernel reports bumps a counter and stamps the watch it came
// from with it; a cache remembers the counter when it armed its watches and
// asks ChangedSince later. The kernel queues an event before the call that
// changed the disk returns, so a change made by this or any other process is
// seen by the next Drain. A lost queue (overflow) counts as a change of every
// watch. Without inotify (no instance left, no support) Available is false
// and callers keep checking with stat.
//
// One file operation (open this path: a loose file, else a pack entry) asks
// several caches in turn; inside a Batch only its first Drain reads the
// queue, so the operation sees the disk as it was when it began, with one
// system call. A change made by another thread or process in the middle of
// it is then seen by the next operation, as if made just after; a change
// the thread makes itself is seen at once (Batch::OwnChange). A sequence of
// operations (a level's files read one after the other) may share a Batch.
//
// Thread-safe: every call takes the journal's lock. A child made by fork
// starts an instance of its own (the inherited one is shared with the
// parent, and each would read events meant for the other); every watch
// armed before then counts as changed, and a watch descriptor from before
// means nothing any more: callers watch again when a check fails.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace disk {

class ChangeJournal {
 public:
  // What a watch reports: entries added, removed or renamed in a folder;
  // the watched file or folder itself moved, removed or its attributes
  // changed; its bytes written or cut.
  static constexpr uint32_t kEntries = 1;
  static constexpr uint32_t kSelf = 2;
  static constexpr uint32_t kWrites = 4;

  // Scope of one file operation on the calling thread (they may nest).
  class Batch {
   public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Which operation the calling thread is in: a number of its own for each
    // outermost Batch, 0 outside one. Lets a cache keep what it checked once
    // (the working folder's identity) for the rest of the operation.
    static uint64_t Current();
    // The calling thread changed the disk (made, removed or renamed an
    // entry): the next Drain of its Batch reads the queue again, so that
    // the caches see the change as they would outside one.
    static void OwnChange();
  };

  static ChangeJournal& Instance();

  bool Available();
  // The watch descriptor for path (kinds added to what it already reports);
  // -1 when it cannot be watched. Symbolic links are followed.
  int Watch(const char* path, uint32_t kinds);
  // Reads every pending event; returns the counter afterwards.
  uint64_t Drain();
  // Drains, then true when none of the n watches reported anything after the
  // counter stood at since and the queue did not overflow meanwhile.
  bool Unchanged(const int* watches, size_t n, uint64_t since);

 private:
  ChangeJournal() = default;
  void DrainLocked();
  void StartAfreshLocked();

  std::mutex mutex_;
  bool started_ = false;
  int fd_ = -1;
  uint64_t counter_ = 0;
  uint64_t overflowAt_ = 0;
  std::vector<uint64_t> lastChange_;
};

}  // namespace disk
