#pragma once
// A JSON file the program keeps for the reader and replaces whole (the
// movies' saved data, SavedData.h; the page view's places, ReaderState.h):
// {"format": FORMAT, SECTION: {...}} in a folder that is the reader's alone
// (0700, the file 0600). A change reads, merges and replaces the file under
// a lock, so that two books running at once keep each other's changes; the
// kernel releases the lock also when the process dies.
//
// The new file is written beside the old one (FILE.new), synced to the disk
// and only then renamed over it, every call checked: a disk that fills up,
// or fails, leaves the old file whole and the change answers false with the
// system's reason ("cannot write PATH: No space left on device").
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <functional>

#include <sys/types.h>

namespace ldk {

struct TJsonStoreLayout {
  const char* Format;   // names the file's layout, so that a later one can tell it apart
  const char* Section;  // the member that holds the store's entries
  const char* FileName;
  const char* LockName;
  qsizetype FarTooLarge; // a file larger than this was not written by us
  QJsonDocument::JsonFormat Written;
};

// The calls with which a store replaces its file, each answering as the
// system call of its name does (-1 and errno on failure). A test puts in
// its own to make one of them fail.
class TStoreCalls {
public:
  virtual ~TStoreCalls() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual int Sync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);

  // The system's own.
  static TStoreCalls& System();
};

// $VARIABLE/leafdeck, or ~/BELOWHOME/leafdeck where the variable is not an
// absolute path, as the base directory specification says.
QString XdgLeafdeckFolder(const char* variable, const char* belowHome);

// The section of the store in folder; empty when there is no file, and
// also, with problem, when the file cannot be read or is not the layout's.
QJsonObject ReadJsonStore(const QString& folder, const TJsonStoreLayout& layout, QString* problem = nullptr);

// Reads the section under the lock, lets change alter it (false, with why,
// leaves the file as it is) and replaces the file with the result through
// calls. False, with why, also when the file could not be replaced; the old
// one is then as it was.
bool ChangeJsonStore(const QString& folder, const TJsonStoreLayout& layout,
                     const std::function<bool(QJsonObject& section, QString* why)>& change, QString* why,
                     TStoreCalls& calls = TStoreCalls::System());

// The name of the file a change writes before it takes the store's place;
// one that a killed process left behind is written over by the next change.
QString JsonStorePendingName(const TJsonStoreLayout& layout);

} // namespace ldk
