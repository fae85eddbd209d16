/*
 * Takes a per-user lock by placing a non-blocking exclusive flock on a file. TryAcquire gets the
 * path from LockPath and hands the descriptor to a TInstanceLock at once, so that each later
 * failure closes it on return. The caller receives that object only when the lock is taken. Its
 * destructor closes the descriptor, which gives up the lock; the file itself stays on disk.
 */
#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ldk {

std::string TInstanceLock::LockPath(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
      return std::string(runtime) + "/" + name + ".lock";
  }
  std::error_code ec;
  std::string tmp = std::filesystem::temp_directory_path(ec).string();
  if (ec || tmp.empty()) tmp = "/tmp";
  // The user id keeps two users of a shared folder from competing for one file: user 1000 gets
  // "/tmp/<name>-1000.lock".
  return tmp + "/" + name + "-" + std::to_string(::getuid()) + ".lock";
}

TLockAttempt TInstanceLock::TryAcquire(const std::string& name) {
  const std::string path = LockPath(name);
  auto failed = [&](const std::string& cause) {
    return TLockAttempt{TLockOutcome::Failed, nullptr, "Lock file " + path + ": " + cause};
  };
  // O_NOFOLLOW: in a shared temporary folder another user could plant a link.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return failed(std::string("cannot be opened (") + std::strerror(errno) + ")");
  std::unique_ptr<TInstanceLock> lock(new TInstanceLock(fd));
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failed(std::string("cannot be examined (") + std::strerror(errno) + ")");
  // A file another user made there could be held by that user at will.
  if (!S_ISREG(st.st_mode)) return failed("is not a regular file");
  if (st.st_uid != ::getuid())
    return failed("belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
                  std::to_string(::getuid()) + ")");
  int locked;
  do locked = ::flock(fd, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // flock belongs to the open file, not the process, so a second attempt within this process
    // also ends here.
    if (errno == EWOULDBLOCK) return TLockAttempt{TLockOutcome::HeldElsewhere, nullptr, {}};
    return failed(std::string("cannot be locked (") + std::strerror(errno) + ")");
  }
  return TLockAttempt{TLockOutcome::Taken, std::move(lock), {}};
}

TInstanceLock::~TInstanceLock() { ::close(Fd); }

} // namespace ldk
