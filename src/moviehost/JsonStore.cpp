#include "moviehost/JsonStore.h"

#include <QDir>
#include <QFile>
#include <QJsonParseError>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ldk {

namespace {

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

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

QString InFolder(const QString& folder, const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); }

} // namespace

QString XdgLeafdeckFolder(const char* variable, const char* belowHome) {
  QString base = qEnvironmentVariable(variable);
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QLatin1Char('/') + QLatin1String(belowHome);
  return base + QStringLiteral("/leafdeck");
}

QJsonObject ReadJsonStore(const QString& folder, const TJsonStoreLayout& layout, QString* problem) {
  QFile file(InFolder(folder, layout.FileName));
  if (!file.exists()) return {};
  const auto bad = [problem](const QString& why) {
    if (problem != nullptr) *problem = why;
    return QJsonObject();
  };
  if (!file.open(QIODevice::ReadOnly)) return bad(file.errorString());
  if (file.size() > layout.FarTooLarge)
    return bad(QStringLiteral("%1 bytes, larger than any store").arg(file.size()));
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError)
    return bad(QStringLiteral("not JSON at byte %1: %2").arg(error.offset).arg(error.errorString()));
  const QJsonObject root = doc.object();
  if (!doc.isObject() || root.value(QLatin1String("format")).toString() != QLatin1String(layout.Format))
    return bad(QStringLiteral("no \"format\": \"%1\"").arg(QLatin1String(layout.Format)));
  const QJsonValue section = root.value(QLatin1String(layout.Section));
  if (!section.isObject()) return bad(QStringLiteral("\"%1\" is not an object").arg(QLatin1String(layout.Section)));
  return section.toObject();
}

namespace {

// Writes the whole file through calls: every byte written, synced to the
// disk and closed before it takes the old one's place, so that what the
// name holds is always one whole file, the old or the new. False, with the
// system's reason, when any of it failed: the new file is gone again and
// the old one untouched. Only the folder's sync comes after the rename; by
// then the new file is the store, so its failure (the rename may not
// survive a crash, the file's bytes do) does not undo the change.
bool ReplaceFile(const QString& path, const QString& pending, const QByteArray& bytes, TStoreCalls& calls,
                 QString* why) {
  const QByteArray target = QFile::encodeName(path);
  const QByteArray temp = QFile::encodeName(pending);
  const auto fail = [&](const char* what, int error, int fd) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.constData());
    if (why != nullptr)
      *why = QStringLiteral("cannot %1 %2: %3")
                 .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(error)));
    return false;
  };
  // Left by a killed process or not, the pending file is ours under the lock.
  int fd;
  do fd = calls.Open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail("write", errno, -1);
  // A file left by another umask or owner is the reader's alone again.
  ::fchmod(fd, 0600);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = calls.Write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    // A regular file that takes no byte of a write is as full as one that
    // says so.
    if (n <= 0) return fail("write", n < 0 ? errno : ENOSPC, fd);
    done += n;
  }
  if (calls.Sync(fd) != 0) return fail("write", errno, fd);
  // The descriptor is gone whatever close answers.
  if (calls.Close(fd) != 0) return fail("write", errno, -1);
  if (calls.Rename(temp.constData(), target.constData()) != 0) return fail("replace", errno, -1);
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const int dir = calls.Open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir >= 0) {
    calls.Sync(dir);
    calls.Close(dir);
  }
  return true;
}

} // namespace

int TStoreCalls::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t TStoreCalls::Write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int TStoreCalls::Sync(int fd) { return ::fsync(fd); }
int TStoreCalls::Close(int fd) { return ::close(fd); }
int TStoreCalls::Rename(const char* from, const char* to) { return ::rename(from, to); }

TStoreCalls& TStoreCalls::System() {
  static TStoreCalls calls;
  return calls;
}

QString JsonStorePendingName(const TJsonStoreLayout& layout) {
  return QLatin1String(layout.FileName) + QStringLiteral(".new");
}

bool ChangeJsonStore(const QString& folder, const TJsonStoreLayout& layout,
                     const std::function<bool(QJsonObject& section, QString* why)>& change, QString* why,
                     TStoreCalls& calls) {
  const auto fail = [why](const QString& text) {
    if (why != nullptr) *why = text;
    return false;
  };
  std::error_code ec;
  std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), ec);
  if (ec)
    return fail(QStringLiteral("cannot make the folder %1: %2").arg(folder, QString::fromStdString(ec.message())));
  // The folder and the file are the reader's alone.
  ::chmod(QFile::encodeName(folder).constData(), 0700);
  const TStoreLock lock(InFolder(folder, layout.LockName));
  if (!lock.Held()) return fail(QStringLiteral("cannot lock %1: %2").arg(folder, ErrnoText()));

  // What another book wrote since this one read the file stays.
  QJsonObject section = ReadJsonStore(folder, layout);
  if (!change(section, why)) return false;

  QJsonObject root;
  root.insert(QLatin1String("format"), QLatin1String(layout.Format));
  root.insert(QLatin1String(layout.Section), section);
  return ReplaceFile(InFolder(folder, layout.FileName), folder + QLatin1Char('/') + JsonStorePendingName(layout),
                     QJsonDocument(root).toJson(layout.Written), calls, why);
}

} // namespace ldk
