#pragma once
// The movie's saved data: what a movie keeps with SharedObject.getLocal(name,
// "/") and flush(), which the Flash control kept on the reader's disk and
// every book saw again on its next run. The emulator keeps shared objects in
// the host page's local storage; the page's profile is off the record and
// Qt's profile cannot keep local storage alone without also keeping a disk
// cache, cookies and every other storage, so the host page stands in its
// own storage (web/moviehost/saved-data.js) and the program writes the keys that
// outlive the run into one file per user, here.
//
// The keys are data inside that one file (JSON), never file names: nothing a
// movie names reaches the file system. Changes are merged under a lock with
// what is on disk at that moment and the file is replaced whole (written
// beside it, synced, then renamed), so two books running at once keep each
// other's keys and a reader never sees half a file. A save that does not
// reach the disk whole (a full disk) answers false with the system's reason
// and leaves the file as it was (JsonStore.h).
#include <QMap>
#include <QString>

#include <optional>

namespace ldk {

class TStoreCalls;

class TSavedData {
public:
  // Keys and values together, in UTF-8 bytes, for all books of one user:
  // ten times the Flash control's default of 100 KB per domain (every local
  // movie was one domain), since the emulator keeps each shared object as
  // base64 text, a third larger than the data itself.
  static constexpr qsizetype Limit = 1024 * 1024;
  static constexpr const char* FileName = "saved-data.json";

  // The store in folder (made when the first key is saved), written
  // through calls (the system's unless given; they must outlive the store).
  explicit TSavedData(QString folder);
  TSavedData(QString folder, TStoreCalls& calls) : FFolder(std::move(folder)), FCalls(&calls) {}

  // $XDG_DATA_HOME/leafdeck, or ~/.local/share/leafdeck without it.
  static QString DefaultFolder();

  QString Folder() const { return FFolder; }
  QString FilePath() const;

  // Every key saved. No file gives none; a file that is not a store also
  // gives none, and problem (when given) says what is wrong with it.
  QMap<QString, QString> Read(QString* problem = nullptr) const;

  // Sets each key to its value, or removes it (nullopt), on top of what the
  // file holds now. False, with why, when the result would exceed Limit or
  // the file cannot be written whole ("cannot write PATH: No space left on
  // device"): the file then stays as it was. A file that is not a store is
  // replaced.
  bool Change(const QMap<QString, std::optional<QString>>& changes, QString* why = nullptr);

  // Removes the file, and the folder when nothing else is left in it. True
  // also when there was nothing to remove.
  bool Forget(QString* why = nullptr);

private:
  QString FFolder;
  TStoreCalls* FCalls;
};

// The measure of Limit: the UTF-8 bytes of every key and value.
qsizetype SavedDataSize(const QMap<QString, QString>& items);

} // namespace ldk
