#pragma once
// One run's work folder as the code that writes into it is given it: its
// root and its log. The session (WorkSession.h) makes it and hands it to
// the loader and the unpacking; nothing reaches it through process-wide
// state. The paths of its kinds of files are relative to files/
// (uPathGetter.h) and the same in every work folder; this object gives
// their absolute form.
#include "log/VexaLog.h"

#include <string>
#include <vector>

namespace ldk {

class TWorkFolder {
public:
  // The work root parent + name + "/"; lines go to log (none drops them),
  // which the caller keeps alive as long as this.
  TWorkFolder(std::string parent, std::string name, TVexaLog* log = nullptr);

  // The absolute work root, with a trailing "/".
  const std::string& Root() const { return FRoot; }
  // The folder that holds the root ("TempDir"), with a trailing "/".
  const std::string& Parent() const { return FParent; }
  // The root's own folder name ("SessionName").
  const std::string& Name() const { return FName; }

  // Absolute: the root; relative: the root's folder name + "/".
  std::string GetWorkRoot(bool absolute) const;
  // Absolute: the root + "files/"; relative: "/".
  std::string GetFilesRootPath(bool absolute) const;
  // The absolute path of relative (to files/: a kind path, a landing).
  std::string FilesPath(const std::string& relative) const { return FRoot + "files/" + relative; }

  // The folders of the work folder tree in creation order, absolute: the
  // root, files/, files/js, files/res/, and the nine resource folders.
  std::vector<std::string> WorkFolderTree() const;
  // Creates the tree of WorkFolderTree in order, each folder one level only
  // and only if missing; the root is made private to the user (mode 0700).
  // Raises "Cannot create the work folder "ROOT": REASON" for the root and
  // "Cannot create folder "PATH": REASON" for a folder below it, REASON the
  // system's.
  void CreateWorkFolderTree() const;

  // One line of the run's log; on a thread with a TLogCapture, the capture
  // holds it (LogMessage).
  void Log(const std::string& message) const { LogMessage(FLog, message); }
  TVexaLog* LogFile() const { return FLog; }
  void UseLog(TVexaLog* log) { FLog = log; }

private:
  std::string FParent;
  std::string FName;
  std::string FRoot;
  TVexaLog* FLog;
};

} // namespace ldk
