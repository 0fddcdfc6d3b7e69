#pragma once
// InstanceLock: keeps a second editor of the same game folder from starting.
//
// The lock is an advisory lock (flock) on a file in the program's folder, so
// editors of two different game folders never block each other, and a
// crashed editor leaves no stale lock behind: the system drops the lock with
// the process. The lock is held as long as the object lives. The holder
// writes its process id into the file, so the one refused can say who holds
// it (a lock says nothing of its holder).

class InstanceLock {
 public:
  InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // False when another process (or another InstanceLock) holds the lock on
  // `path`; `holder` (when given) then gets the process id the holder wrote
  // into the file, 0 when it has written none yet. A lock file that cannot be
  // created (a read-only folder) does not stop the program: Acquire then
  // answers true without holding a lock.
  bool Acquire(const char* path, long* holder = nullptr);

 private:
  int fd = -1;
};
