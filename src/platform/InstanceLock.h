#pragma once
// A per-user lock by name that the system releases when the process ends
// (flock on a file in $XDG_RUNTIME_DIR, or in the temporary folder with the
// user id in its name). Stands in for a named mutex used as a single-instance
// guard.
#include <memory>
#include <string>

namespace ldk {

class TInstanceLock {
public:
  // Returns the held lock, or nullptr when another process holds it.
  // Raises when the lock file cannot be opened at all.
  static std::unique_ptr<TInstanceLock> TryAcquire(const std::string& name);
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
