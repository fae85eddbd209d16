#pragma once
// A per-user lock by name that the system releases when the process ends
// (flock on a file in $XDG_RUNTIME_DIR, or in the temporary folder with the
// user id in its name). Stands in for a named mutex used as a single-instance
// guard.
#include <memory>
#include <string>

namespace ldk {

class TInstanceLock;

// What an attempt to take a lock came to. Only HeldElsewhere says that
// another process runs with the lock; Failed says nothing about others.
enum class TLockOutcome { Taken, HeldElsewhere, Failed };

struct TLockAttempt {
  TLockOutcome Outcome = TLockOutcome::Failed;
  std::unique_ptr<TInstanceLock> Lock; // the held lock, when Taken
  std::string Error;                   // why, when Failed: names the lock file and the cause
};

class TInstanceLock {
public:
  // Never raises: whether a lock that cannot be made stops anything is the
  // caller's to decide. Failed when the lock file cannot be opened or
  // created, is not a regular file of this user, or cannot be locked for a
  // reason other than another holder.
  static TLockAttempt TryAcquire(const std::string& name);
  // Where the lock file for name lives.
  static std::string LockPath(const std::string& name);

  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

private:
  explicit TInstanceLock(int fd) : Fd(fd) {}
  int Fd;
};

} // namespace ldk
