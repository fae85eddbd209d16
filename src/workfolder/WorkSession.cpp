/*
 * Builds, locks, logs into and removes one run's work folder. A player run sweeps dead folders,
 * then makes the tree, takes the lock and opens the log; a folder given by a caller gets only the
 * tree and the log. The order matters because the lock file and the log both live inside the tree.
 * The log is owned here, while the work folder and the log route hold plain pointers to it.
 */
#include "workfolder/WorkSession.h"

#include "text/Errors.h"
#include "workfolder/WorkFolderLock.h"
#include "workfolder/uPathGetter.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ldk {

TWorkSession::TWorkSession(std::string parent, std::string name) : FFolder(std::move(parent), std::move(name)) {}

// The lock is held until deletion is over, so no other start takes the half-deleted folder for a
// dead run's. Both borrowers of the log let go of it before it is destroyed.
TWorkSession::~TWorkSession() {
  if (FDeleteAtEnd) DeleteFolder();
  if (FLock >= 0) ::close(FLock);
  FLogRoute.Use(nullptr);
  FFolder.UseLog(nullptr);
  FLog.reset();
}

std::unique_ptr<TWorkSession> TWorkSession::StartRun() {
  const std::string temp = GetSystemTempPath();
  // Work folders of earlier runs that were killed go first.
  RemoveStaleWorkFolders(temp);
  auto session = std::make_unique<TWorkSession>(temp, NewSessionName());
  // Set before the tree is made: when CreateTree raises, unwinding destroys the session, which
  // removes whatever part was already created.
  session->DeleteAtEnd(true);
  session->CreateTree();
  session->HoldLock();
  session->OpenLog(true, false);
  return session;
}

std::unique_ptr<TWorkSession> TWorkSession::StartIn(const std::string& dirArgument) {
  std::error_code ec;
  fs::path dir = fs::absolute(dirArgument, ec).lexically_normal();
  if (ec) throw Exception("Cannot use folder \"" + dirArgument + "\": " + ec.message());
  // "out/" and "out/." name the folder out.
  while (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
  // Only a bare root such as "/" still has no last name here, and it cannot be split into parent
  // and name below.
  if (!dir.has_filename()) throw Exception("Cannot unpack into \"" + dir.string() + "\": it is not empty");
  const fs::file_status status = fs::status(dir, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) throw Exception("Cannot unpack into \"" + dir.string() + "\": not a folder");
    if (!fs::is_empty(dir, ec) || ec)
      throw Exception("Cannot unpack into \"" + dir.string() + "\": " + (ec ? ec.message() : "it is not empty"));
  } else {
    fs::create_directories(dir.parent_path(), ec);
    if (ec) throw Exception("Cannot create folder \"" + dir.parent_path().string() + "\": " + ec.message());
    // Only this last folder is made private. Plain mkdir also fails if something has appeared at
    // dir since the check above.
    if (::mkdir(dir.c_str(), 0700) != 0)
      throw Exception("Cannot create folder \"" + dir.string() + "\": " + std::strerror(errno));
  }
  auto session = std::make_unique<TWorkSession>(dir.parent_path().string(), dir.filename().string());
  session->CreateTree();
  session->OpenLog(false, true);
  return session;
}

void TWorkSession::CreateTree() { FFolder.CreateWorkFolderTree(); }

bool TWorkSession::HoldLock() {
  if (FLock >= 0) return true;
  FLock = TakeWorkFolderLock(Root());
  return FLock >= 0;
}

void TWorkSession::OpenLog(bool rotate, bool required) {
  const std::string folder = GetFilesFolder(Root()) + "Log";
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST && required)
    throw Exception("Cannot create folder \"" + folder + "\": " + std::strerror(errno));
  if (rotate) RotateLogFiles(folder);
  struct stat st {};
  // Checked again because a failed mkdir is passed over when the log is not required, and EEXIST
  // may mean a plain file.
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    auto log = std::make_unique<TVexaLog>(folder + "/log1.txt");
    // Moving the unique_ptr afterwards keeps the address, so both pointers stay valid; on a second
    // call the old log dies only after both point to the new one.
    FLogRoute.Use(log.get());
    FFolder.UseLog(log.get());
    FLog = std::move(log);
  }
}

bool TWorkSession::DeleteFolder() { return DeleteFolderTree(Root()); }

} // namespace ldk
