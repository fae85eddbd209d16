#include "workfolder/WorkFolder.h"

#include "text/Errors.h"
#include "workfolder/uPathGetter.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace ldk {

TWorkFolder::TWorkFolder(std::string parent, std::string name, TVexaLog* log)
    : FParent(WithSlash(std::move(parent))), FName(std::move(name)), FRoot(FParent + WithSlash(FName)), FLog(log) {}

std::string TWorkFolder::GetWorkRoot(bool absolute) const { return absolute ? FRoot : WithSlash(FName); }

std::string TWorkFolder::GetFilesRootPath(bool absolute) const {
  // Absolute: the root + "files/" with one separator, not two.
  return absolute ? GetFilesFolder(FRoot) : std::string("/");
}

std::vector<std::string> TWorkFolder::WorkFolderTree() const {
  const std::string files = GetFilesFolder(FRoot);
  std::vector<std::string> tree = {FRoot};
  for (const std::string& folder : FilesFolderTree()) tree.push_back(files + folder);
  return tree;
}

void TWorkFolder::CreateWorkFolderTree() const {
  bool first = true;
  for (const std::string& folder : WorkFolderTree()) {
    // The root holds everything of this run: only its user may look inside.
    if (::mkdir(folder.c_str(), first ? 0700 : 0755) != 0) {
      const int error = errno;
      struct stat st {};
      if (error != EEXIST || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        const std::string reason = std::strerror(error);
        // Said of the folder the reader can look at: a temporary folder
        // that is read-only, full or not there is not a missing file.
        if (first)
          throw Exception("Cannot create the work folder \"" + folder.substr(0, folder.size() - 1) + "\": " +
                          reason);
        throw Exception("Cannot create folder \"" + folder + "\": " + reason);
      }
    }
    first = false;
  }
}

} // namespace ldk
