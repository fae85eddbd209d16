#pragma once
// Keeps a work folder from outliving its run. Each run holds a lock on a file
// in the root of its work folder for as long as it lives; the system releases
// it when the process ends, however it ends. A later start removes the work
// folders whose lock nobody holds any more: those of runs that were killed or
// lost with the power.
#include <string>

namespace ldk {

// Name of the lock file in the root of every work folder of a player run.
inline constexpr const char* WorkFolderLockName = ".leafdeck-run.lock";

// Takes the lock of the work folder root (which must exist): the returned
// descriptor holds it until it is closed. -1 when the lock file cannot be
// made.
int TakeWorkFolderLock(const std::string& root);

// Removes, under tempDir, every work folder of this user whose run is no
// longer alive: a folder named like a session ("{GUID}"), not a symbolic
// link, owned by this user, holding a lock file that nobody holds. Anything
// else is left alone. Returns how many folders were removed.
int RemoveStaleWorkFolders(const std::string& tempDir);

} // namespace ldk
