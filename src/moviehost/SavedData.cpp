#include "moviehost/SavedData.h"

#include "moviehost/StoreLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace ldk {

namespace {

// Names the file's layout, so that a later one can tell it apart.
constexpr const char* Format = "leafdeck saved data 1";
constexpr const char* LockName = "saved-data.lock";

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

QString TSavedData::DefaultFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  // Only an absolute path counts, as the base directory specification says.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
  return base + QStringLiteral("/leafdeck");
}

QString TSavedData::FilePath() const { return FFolder + QLatin1Char('/') + QLatin1String(FileName); }

QMap<QString, QString> TSavedData::Read(QString* problem) const {
  QFile file(FilePath());
  if (!file.exists()) return {};
  const auto bad = [problem](const QString& why) {
    if (problem != nullptr) *problem = why;
    return QMap<QString, QString>();
  };
  if (!file.open(QIODevice::ReadOnly)) return bad(file.errorString());
  // A file far beyond the limit was not written by us.
  if (file.size() > 8 * Limit) return bad(QStringLiteral("%1 bytes, larger than any store").arg(file.size()));
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError)
    return bad(QStringLiteral("not JSON at byte %1: %2").arg(error.offset).arg(error.errorString()));
  const QJsonObject root = doc.object();
  if (!doc.isObject() || root.value(QLatin1String("format")).toString() != QLatin1String(Format))
    return bad(QStringLiteral("no \"format\": \"%1\"").arg(QLatin1String(Format)));
  const QJsonValue itemsValue = root.value(QLatin1String("items"));
  if (!itemsValue.isObject()) return bad(QStringLiteral("\"items\" is not an object"));
  QMap<QString, QString> items;
  const QJsonObject json = itemsValue.toObject();
  for (auto it = json.begin(); it != json.end(); ++it) {
    if (!it.value().isString()) return bad(QStringLiteral("the value of \"%1\" is not a string").arg(it.key()));
    items.insert(it.key(), it.value().toString());
  }
  return items;
}

bool TSavedData::Change(const QMap<QString, std::optional<QString>>& changes, QString* why) {
  const auto fail = [why](const QString& text) {
    if (why != nullptr) *why = text;
    return false;
  };
  if (changes.isEmpty()) return true;
  if (!QDir().mkpath(FFolder)) return fail(QStringLiteral("cannot make the folder %1").arg(FFolder));
  // The folder and the file are the reader's alone.
  ::chmod(QFile::encodeName(FFolder).constData(), 0700);
  const TStoreLock lock(FFolder + QLatin1Char('/') + QLatin1String(LockName));
  if (!lock.Held()) return fail(QStringLiteral("cannot lock %1: %2").arg(FFolder, ErrnoText()));

  // What another book saved since this one read the file stays.
  QMap<QString, QString> items = Read();
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    if (it.value()) items.insert(it.key(), *it.value());
    else items.remove(it.key());
  }
  const qsizetype size = SavedDataSize(items);
  if (size > Limit)
    return fail(QStringLiteral("%1 bytes would exceed the limit of %2 bytes").arg(size).arg(Limit));

  QJsonObject json;
  for (auto it = items.begin(); it != items.end(); ++it) json.insert(it.key(), it.value());
  QJsonObject root;
  root.insert(QLatin1String("format"), QLatin1String(Format));
  root.insert(QLatin1String("items"), json);
  QSaveFile file(FilePath());
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
  if (!file.commit()) return fail(file.errorString());
  return true;
}

bool TSavedData::Forget(QString* why) {
  for (const char* name : {FileName, LockName}) {
    QFile file(FFolder + QLatin1Char('/') + QLatin1String(name));
    if (file.exists() && !file.remove()) {
      if (why != nullptr) *why = file.fileName() + QStringLiteral(": ") + file.errorString();
      return false;
    }
  }
  // Only an empty folder goes: what else is there is not ours.
  QDir().rmdir(FFolder);
  return true;
}

qsizetype SavedDataSize(const QMap<QString, QString>& items) {
  qsizetype size = 0;
  for (auto it = items.begin(); it != items.end(); ++it) size += it.key().toUtf8().size() + it.value().toUtf8().size();
  return size;
}

} // namespace ldk
