/*
 * Keeps a map of string keys and values in one JSON file, by way of the JSON store functions.
 * Reading turns the stored section into a map. Changing turns it into a map too, applies the
 * edits, measures the result and hands back a rebuilt section. Both go through the same
 * conversion, so they agree on what a valid section is.
 */
#include "moviehost/SavedData.h"

#include "moviehost/JsonStore.h"

#include <QDir>
#include <QFile>

namespace ldk {

namespace {

constexpr TJsonStoreLayout Layout{"leafdeck saved data 1", "items", TSavedData::FileName, "saved-data.lock",
                                  8 * TSavedData::Limit, QJsonDocument::Indented};

// The items of a section, or none (with problem) when one is not a string.
QMap<QString, QString> Items(const QJsonObject& section, QString* problem) {
  QMap<QString, QString> items;
  for (auto it = section.begin(); it != section.end(); ++it) {
    // One value of another type voids the whole section: the items gathered so far are dropped
    // too, so a caller never gets part of a store.
    if (!it.value().isString()) {
      if (problem != nullptr) *problem = QStringLiteral("the value of \"%1\" is not a string").arg(it.key());
      return {};
    }
    items.insert(it.key(), it.value().toString());
  }
  return items;
}

} // namespace

TSavedData::TSavedData(QString folder) : TSavedData(std::move(folder), TStoreCalls::System()) {}

QString TSavedData::DefaultFolder() { return XdgLeafdeckFolder("XDG_DATA_HOME", ".local/share"); }

QString TSavedData::FilePath() const { return FFolder + QLatin1Char('/') + QLatin1String(FileName); }

QMap<QString, QString> TSavedData::Read(QString* problem) const {
  QString why;
  const QJsonObject section = ReadJsonStore(FFolder, Layout, &why);
  if (!why.isEmpty()) {
    if (problem != nullptr) *problem = why;
    return {};
  }
  return Items(section, problem);
}

bool TSavedData::Change(const QMap<QString, std::optional<QString>>& changes, QString* why) {
  if (changes.isEmpty()) return true;
  return ChangeJsonStore(
      FFolder, Layout,
      [&](QJsonObject& section, QString* refusal) {
        // With no problem asked for, a section holding a non-string counts as empty here, and the
        // changes then replace it.
        QMap<QString, QString> items = Items(section, nullptr);
        for (auto it = changes.begin(); it != changes.end(); ++it) {
          if (it.value()) items.insert(it.key(), *it.value());
          else items.remove(it.key());
        }
        // Measured after the merge, so a removal makes room for an addition in the same call;
        // exactly Limit still passes.
        const qsizetype size = SavedDataSize(items);
        if (size > Limit) {
          if (refusal != nullptr)
            *refusal = QStringLiteral("%1 bytes would exceed the limit of %2 bytes").arg(size).arg(Limit);
          return false;
        }
        section = QJsonObject();
        for (auto it = items.begin(); it != items.end(); ++it) section.insert(it.key(), it.value());
        return true;
      },
      why, *FCalls);
}

bool TSavedData::Forget(QString* why) {
  // A missing name is passed over, so after a failure a second call can finish the rest.
  for (const QString& name : {QString::fromLatin1(Layout.FileName), JsonStorePendingName(Layout),
                             QString::fromLatin1(Layout.LockName)}) {
    QFile file(FFolder + QLatin1Char('/') + name);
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
  // JSON quoting is not counted: key "a" with value "é" is 1 + 2 = 3 bytes.
  for (auto it = items.begin(); it != items.end(); ++it) size += it.key().toUtf8().size() + it.value().toUtf8().size();
  return size;
}

} // namespace ldk
