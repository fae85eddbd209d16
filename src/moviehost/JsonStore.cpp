#include "moviehost/JsonStore.h"

#include <QDir>
#include <QFile>
#include <QJsonParseError>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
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

bool ChangeJsonStore(const QString& folder, const TJsonStoreLayout& layout,
                     const std::function<bool(QJsonObject& section, QString* why)>& change, QString* why) {
  const auto fail = [why](const QString& text) {
    if (why != nullptr) *why = text;
    return false;
  };
  if (!QDir().mkpath(folder)) return fail(QStringLiteral("cannot make the folder %1").arg(folder));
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
  QSaveFile file(InFolder(folder, layout.FileName));
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(QJsonDocument(root).toJson(layout.Written));
  if (!file.commit()) return fail(file.errorString());
  return true;
}

} // namespace ldk
