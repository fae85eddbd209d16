#pragma once
// One run's work folder from its creation to its deletion: the folder and
// its tree, the lock that marks it as a living run's, the sweep of folders
// that killed runs left behind, and the diagnostic log inside it.
//
// The session hands its work folder (WorkFolder.h: the root and the log) to
// whoever writes into it: the loader, the unpacking, the window. The layers
// below them, which know no work folder (the models, the page pictures),
// log through LogMessage, which writes to the session's log through its log
// route while the session lives. Create it on the main thread before any
// thread that unpacks starts, and destroy it after they have ended.
#include "log/VexaLog.h"
#include "workfolder/WorkFolder.h"

#include <memory>
#include <string>

namespace ldk {

class TWorkSession {
public:
  // Names the work root parent + name + "/". Nothing is created.
  TWorkSession(std::string parent, std::string name);
  // Gives up the lock and the log and, when asked for, deletes the work
  // folder.
  ~TWorkSession();
  TWorkSession(const TWorkSession&) = delete;
  TWorkSession& operator=(const TWorkSession&) = delete;

  // The player's run: a new folder named by a GUID in the system temporary
  // folder, after the folders of killed runs there have been swept; its
  // tree, its lock and its log (after rotation). Raises when the tree
  // cannot be made (CreateWorkFolderTree); a lock or a log that cannot be
  // made is not raised, the run goes on without it. Deleted at the end.
  static std::unique_ptr<TWorkSession> StartRun();
  // A work folder at dir for a tool or a test: created private to the user
  // when missing, refused when it is not an empty folder; its tree and its
  // log (raises when the log folder cannot be made). Kept at the end unless
  // DeleteAtEnd is set.
  static std::unique_ptr<TWorkSession> StartIn(const std::string& dir);

  // The steps the two starts are made of.
  void CreateTree();
  // True when the lock could be taken.
  bool HoldLock();
  // Creates files/Log, rotates its files when rotate is set and opens
  // log1.txt. Raises when required and the folder cannot be made; otherwise
  // the run goes on without a log.
  void OpenLog(bool rotate, bool required);

  // Deletes the work folder, log included (lines written afterwards are
  // dropped); may be called again for files written since. False when
  // something could not be deleted.
  bool DeleteFolder();
  void DeleteAtEnd(bool deleteAtEnd) { FDeleteAtEnd = deleteAtEnd; }

  // The work folder, its log once OpenLog has opened it; it lives as long
  // as the session.
  const TWorkFolder& Folder() const { return FFolder; }
  // The absolute work root, with a trailing "/".
  const std::string& Root() const { return FFolder.Root(); }
  // The folder that holds the root ("TempDir"), with a trailing "/".
  const std::string& Parent() const { return FFolder.Parent(); }
  // The root's own folder name ("SessionName").
  const std::string& Name() const { return FFolder.Name(); }
  TVexaLog* Log() const { return FLog.get(); }

private:
  TWorkFolder FFolder;
  std::unique_ptr<TVexaLog> FLog;
  // The newest route from the session's creation to its end.
  TLogRoute FLogRoute;
  int FLock = -1;
  bool FDeleteAtEnd = false;
};

} // namespace ldk
