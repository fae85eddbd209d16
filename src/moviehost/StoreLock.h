#pragma once
// The lock of a store the program replaces whole (SavedData.h,
// ReaderState.h): held while a change reads, merges and replaces the file,
// so that two books running at once keep each other's changes; released by
// the kernel also when the process dies.
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ldk {

class TStoreLock {
public:
  explicit TStoreLock(const QString& path) {
    FFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0) return;
    int rc;
    do rc = ::flock(FFd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      ::close(FFd);
      FFd = -1;
    }
  }
  ~TStoreLock() {
    if (FFd >= 0) ::close(FFd);
  }
  TStoreLock(const TStoreLock&) = delete;
  TStoreLock& operator=(const TStoreLock&) = delete;
  bool Held() const { return FFd >= 0; }

private:
  int FFd = -1;
};

} // namespace ldk
