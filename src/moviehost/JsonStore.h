#pragma once
// A JSON file the program keeps for the reader and replaces whole (the
// movies' saved data, SavedData.h; the page view's places, ReaderState.h):
// {"format": FORMAT, SECTION: {...}} in a folder that is the reader's alone
// (0700, the file 0600). A change reads, merges and replaces the file under
// a lock, so that two books running at once keep each other's changes; the
// kernel releases the lock also when the process dies.
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace ldk {

struct TJsonStoreLayout {
  const char* Format;   // names the file's layout, so that a later one can tell it apart
  const char* Section;  // the member that holds the store's entries
  const char* FileName;
  const char* LockName;
  qsizetype FarTooLarge; // a file larger than this was not written by us
  QJsonDocument::JsonFormat Written;
};

// $VARIABLE/leafdeck, or ~/BELOWHOME/leafdeck where the variable is not an
// absolute path, as the base directory specification says.
QString XdgLeafdeckFolder(const char* variable, const char* belowHome);

// The section of the store in folder; empty when there is no file, and
// also, with problem, when the file cannot be read or is not the layout's.
QJsonObject ReadJsonStore(const QString& folder, const TJsonStoreLayout& layout, QString* problem = nullptr);

// Reads the section under the lock, lets change alter it (false, with why,
// leaves the file as it is) and replaces the file with the result.
bool ChangeJsonStore(const QString& folder, const TJsonStoreLayout& layout,
                     const std::function<bool(QJsonObject& section, QString* why)>& change, QString* why);

} // namespace ldk
