#include "workfolder/uPathGetter.h"

#include "platform/Guid.h"
#include "text/Errors.h"
#include "text/Text.h"
#include "workfolder/WorkFolderLock.h"
#include "workfolder/WorkSession.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ldk {

namespace {

std::string OwnFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return exe.parent_path().string() + "/";
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The kind paths all follow one rule; the two exceptions are spelled out below.
std::string KindPath(const char* relative, bool absolute) {
  if (!absolute) return relative;
  return GetWorkRoot(true) + "files/" + relative;
}

} // namespace

std::string GetWorkRoot(bool absolute) {
  const TWorkSession* session = TWorkSession::Current();
  if (session == nullptr) return absolute ? OwnFolder() + "Temp/" : std::string("Temp/");
  return absolute ? session->Root() : WithSlash(session->Name());
}

std::string GetFilesFolder(const std::string& root) { return root + "files/"; }

std::string GetSystemTempPath() {
  std::error_code ec;
  std::string tmp = std::filesystem::temp_directory_path(ec).string();
  if (ec || tmp.empty()) tmp = "/tmp";
  return WithSlash(tmp);
}

std::string NewSessionName() { return NewGuidText(); }

std::string GetResPath(bool absolute) { return KindPath("res/", absolute); }
std::string GetPagesPath(bool absolute) { return KindPath("res/pages/", absolute); }
std::string GetThumbnailsPath(bool absolute) { return KindPath("res/thumbnails/", absolute); }
std::string GetToolbarPath(bool absolute) { return KindPath("res/other/", absolute); }
std::string GetFilesRootPath(bool absolute) {
  // Absolute: the root + "files/" with one separator, not two.
  return absolute ? GetWorkRoot(true) + "files/" : std::string("/");
}
std::string GetVideoSkinPath(bool absolute) { return KindPath("res/other/", absolute); }
std::string GetNavBarPath(bool absolute) { return KindPath("res/navbar/", absolute); }
std::string GetNavButtonsPath(bool absolute) { return KindPath("res/navbtn/", absolute); }
std::string GetLogoPath(bool absolute) { return KindPath("res/other/", absolute); }
std::string GetBackgroundPath(bool absolute) { return KindPath("res/other/", absolute); }
std::string GetSoundsPath(bool absolute) { return KindPath("res/sounds/", absolute); }
std::string GetThumbMoviePath(bool absolute) { return KindPath("res/other/", absolute); }
std::string GetLanguagesPath(bool absolute) { return KindPath("res/languages/", absolute); }
std::string GetDownloadsPath(bool absolute) { return KindPath("res/downloads/", absolute); }
std::string GetMobilePath(bool absolute) { return KindPath("res/mobile/", absolute); }
std::string GetFrameworkFile(bool absolute) {
  // Its relative value already holds "files/".
  return absolute ? GetWorkRoot(true) + "files/framework.swf" : std::string("files/framework.swf");
}
std::string GetTocPath(bool absolute) { return KindPath("res/other/", absolute); }
std::string GetSearchPath(bool absolute) { return KindPath("res/other/", absolute); }
std::string GetNavBarInfoFile(bool absolute) { return KindPath("res/navbar/info.ini", absolute); }
std::string GetNavButtonsInfoFile(bool absolute) { return KindPath("res/navbtn/info.ini", absolute); }
std::string GetMagFile(bool absolute) { return KindPath("res/other/mag.swf", absolute); }
std::string GetInputImageFile(bool absolute) { return KindPath("res/other/input.png", absolute); }

std::vector<std::string> FilesFolderTree() {
  return {"",
          "js",
          GetResPath(false),
          GetDownloadsPath(false),
          GetNavBarPath(false),
          GetNavButtonsPath(false),
          GetToolbarPath(false),
          GetPagesPath(false),
          GetThumbnailsPath(false),
          GetMobilePath(false),
          GetSoundsPath(false),
          GetLanguagesPath(false)};
}

std::vector<std::string> WorkFolderTree() {
  const std::string root = GetWorkRoot(true);
  const std::string files = GetFilesFolder(root);
  std::vector<std::string> tree = {root};
  for (const std::string& folder : FilesFolderTree()) tree.push_back(files + folder);
  return tree;
}

void CreateWorkFolderTree() {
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

namespace {

// Deletes the content of the folder open as dirFd, never following links,
// going on past whatever cannot be deleted. keepLast, when given, names an
// entry deleted only once everything else has gone, so that a folder left
// half-deleted still carries it. Returns false when something stayed.
bool DeleteFolderContent(int dirFd, const char* keepLast = nullptr) {
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return false;
  }
  bool ok = true;
  bool sawLast = false;
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (keepLast != nullptr && std::strcmp(name, keepLast) == 0) {
      sawLast = true;
      continue;
    }
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // A folder without write or search permission cannot be emptied; give
      // it back to its owner first (when that fails, so does the opening or
      // the removal below, and says so).
      (void)!::fchmodat(dirFd, name, (st.st_mode | S_IRWXU) & 07777, 0);
      int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0 || !DeleteFolderContent(child)) {
        ok = false;
        continue;
      }
      if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0) ok = false;
    } else if (::unlinkat(dirFd, name, 0) != 0) {
      // Files, symbolic links (the link itself, never its target), sockets.
      ok = false;
    }
  }
  if (sawLast && ok && ::unlinkat(dirFd, keepLast, 0) != 0) ok = false;
  ::closedir(dir);
  return ok;
}

} // namespace

bool DeleteFolderTree(const std::string& path) {
  try {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    ::chmod(path.c_str(), (st.st_mode | S_IRWXU) & 07777);
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // A run's lock file goes last: a work folder that keeps a file it could
    // not delete keeps its lock file too, so a later start still knows it
    // for a run's folder and tries again.
    if (!DeleteFolderContent(fd, WorkFolderLockName)) return false;
    return ::rmdir(path.c_str()) == 0;
  } catch (...) {
    return false;
  }
}

bool IsImageSignature(const std::string& head) {
  // An empty or one-byte file is too short to carry a signature.
  if (head.size() < 2) return false;
  const unsigned v = static_cast<unsigned char>(head[0]) | (static_cast<unsigned char>(head[1]) << 8);
  switch (v) {
  case 0x050A: case 0x4238: case 0x4947: case 0x4949: case 0x4D42:
  case 0x5089: case 0xA659: case 0xD8FF: case 0xDA01:
    return true;
  default:
    return false;
  }
}

namespace {

bool RejectedByName(const std::string& ext) {
  return ext.empty() || ext == ".flv" || ext == ".swf" || ext == ".pdf" || ext == ".mp4" || ext == ".mp3" ||
         ext == ".f4v";
}

} // namespace

bool IsImageFile(const std::string& fileName, bool byExtension) {
  const std::string ext = LowerAscii(ExtractFileExt(fileName));
  if (RejectedByName(ext)) return false;
  if (byExtension) return ext == ".jpeg" || ext == ".jpg" || ext == ".png" || ext == ".bmp" || ext == ".gif";
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
  std::string head(2, '\0');
  in.read(head.data(), 2);
  head.resize(static_cast<size_t>(in.gcount()));
  return IsImageSignature(head);
}

} // namespace ldk
