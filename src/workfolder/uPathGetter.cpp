#include "workfolder/uPathGetter.h"

#include "platform/Guid.h"
#include "text/Errors.h"
#include "text/Text.h"
#include "workfolder/WorkFolderLock.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ldk {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string GetFilesFolder(const std::string& root) { return root + "files/"; }

std::string GetSystemTempPath() {
  std::error_code ec;
  std::string tmp = std::filesystem::temp_directory_path(ec).string();
  if (ec || tmp.empty()) tmp = "/tmp";
  return WithSlash(tmp);
}

std::string NewSessionName() { return NewGuidText(); }

std::string GetResPath() { return "res/"; }
std::string GetPagesPath() { return "res/pages/"; }
std::string GetThumbnailsPath() { return "res/thumbnails/"; }
std::string GetToolbarPath() { return "res/other/"; }
std::string GetVideoSkinPath() { return "res/other/"; }
std::string GetNavBarPath() { return "res/navbar/"; }
std::string GetNavButtonsPath() { return "res/navbtn/"; }
std::string GetLogoPath() { return "res/other/"; }
std::string GetBackgroundPath() { return "res/other/"; }
std::string GetSoundsPath() { return "res/sounds/"; }
std::string GetThumbMoviePath() { return "res/other/"; }
std::string GetLanguagesPath() { return "res/languages/"; }
std::string GetDownloadsPath() { return "res/downloads/"; }
std::string GetMobilePath() { return "res/mobile/"; }
// Relative to the work root: the classic value holds "files/".
std::string GetFrameworkFile() { return "files/framework.swf"; }
std::string GetTocPath() { return "res/other/"; }
std::string GetSearchPath() { return "res/other/"; }
std::string GetNavBarInfoFile() { return "res/navbar/info.ini"; }
std::string GetNavButtonsInfoFile() { return "res/navbtn/info.ini"; }
std::string GetMagFile() { return "res/other/mag.swf"; }
std::string GetInputImageFile() { return "res/other/input.png"; }

std::vector<std::string> FilesFolderTree() {
  return {"",
          "js",
          GetResPath(),
          GetDownloadsPath(),
          GetNavBarPath(),
          GetNavButtonsPath(),
          GetToolbarPath(),
          GetPagesPath(),
          GetThumbnailsPath(),
          GetMobilePath(),
          GetSoundsPath(),
          GetLanguagesPath()};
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
