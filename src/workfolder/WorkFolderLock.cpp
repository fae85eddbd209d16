#include "workfolder/WorkFolderLock.h"

#include "workfolder/uPathGetter.h"

#include <dirent.h>
#include <fcntl.h>
#include <regex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ldk {

int TakeWorkFolderLock(const std::string& root) {
  // Locked under a temporary name first, so a scanner never sees the lock
  // file before it is held.
  const std::string temp = root + WorkFolderLockName + ".new";
  const std::string final = root + WorkFolderLockName;
  int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(temp.c_str(), final.c_str()) != 0) {
    ::unlink(temp.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

int RemoveStaleWorkFolders(const std::string& tempDir) {
  static const std::regex sessionName(
      "\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  int dirFd = ::open(tempDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  const std::string base = tempDir.empty() || tempDir.back() == '/' ? tempDir : tempDir + "/";
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!std::regex_match(name, sessionName)) continue;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    const std::string lockPath = base + name + "/" + WorkFolderLockName;
    int lock = ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0) continue; // not a player's work folder, or one being made
    struct stat lockStat {};
    const bool ours = ::fstat(lock, &lockStat) == 0 && S_ISREG(lockStat.st_mode) && lockStat.st_uid == ::getuid();
    // Holding the lock while deleting keeps two scanners off the same folder.
    if (ours && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
      DeleteFolderTree(base + name + "/");
      ++removed;
    }
    ::close(lock);
  }
  ::closedir(dir);
  return removed;
}

} // namespace ldk
