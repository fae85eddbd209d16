#include "workfolder/uPathGetter.h"

#include "platform/Errors.h"
#include "platform/Guid.h"
#include "platform/Locale.h"

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

std::string TempDir = OwnFolder();
std::string SessionName;
bool UseSessionFolder = false;

std::string GetWorkRoot(bool absolute) {
  std::string name = UseSessionFolder ? WithSlash(SessionName) : std::string("Temp/");
  if (!absolute) return name;
  if (UseTempRoot) return TempDir + name;
  return GetDocumentsRoot() + name;
}

std::string GetFilesFolder(const std::string& root) { return root + "files/"; }

std::string GetSystemTempPath() {
  std::error_code ec;
  std::string tmp = std::filesystem::temp_directory_path(ec).string();
  if (ec || tmp.empty()) tmp = "/tmp";
  return WithSlash(tmp);
}

std::string NewSessionName() { return NewGuidText(); }

std::string ReadShellFolder(const std::string& valueName) {
  // The XDG user folders stand in for the shell folders; "Personal" is the
  // documents folder.
  if (valueName != "Personal") return "";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return "";
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
    config = xdg;
  else
    config = std::string(home) + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = std::string(home) + value.substr(5);
    return value;
  }
  return std::string(home) + "/Documents";
}

std::string GetDocumentsRoot() {
  return WithSlash(ReadShellFolder("Personal")) + "orvanel/Leafdeck StandardUser/";
}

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

std::vector<std::string> WorkFolderTree() {
  const std::string root = GetWorkRoot(true);
  const std::string files = GetFilesFolder(root);
  return {root,
          files,
          files + "js",
          GetResPath(true),
          GetDownloadsPath(true),
          GetNavBarPath(true),
          GetNavButtonsPath(true),
          GetToolbarPath(true),
          GetPagesPath(true),
          GetThumbnailsPath(true),
          GetMobilePath(true),
          GetSoundsPath(true),
          GetLanguagesPath(true)};
}

void CreateWorkFolderTree() {
  bool first = true;
  for (const std::string& folder : WorkFolderTree()) {
    // The root holds everything of this run: only its user may look inside.
    ::mkdir(folder.c_str(), first ? 0700 : 0755);
    first = false;
  }
}

namespace {

// Deletes the content of the folder open as dirFd, never following links.
// Returns false when something could not be deleted.
bool DeleteFolderContent(int dirFd) {
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return false;
  }
  bool ok = true;
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      // A folder without write or search permission cannot be emptied; give
      // it back to its owner first (the read-only attribute of the original).
      ::fchmodat(dirFd, name, (st.st_mode | S_IRWXU) & 07777, 0);
      int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0 || !DeleteFolderContent(child)) {
        ok = false;
        break;
      }
      if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0) {
        ok = false;
        break;
      }
    } else if (::unlinkat(dirFd, name, 0) != 0) {
      // Files, symbolic links (the link itself, never its target), sockets.
      ok = false;
      break;
    }
  }
  ::closedir(dir);
  return ok;
}

} // namespace

bool DeleteFolderTree(const std::string& path) {
  // Like the original: true unless something raised, so a file that cannot be
  // deleted leaves its folder and the parents in place and still yields true.
  try {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    ::chmod(path.c_str(), (st.st_mode | S_IRWXU) & 07777);
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true;
    DeleteFolderContent(fd);
    ::rmdir(path.c_str());
    return true;
  } catch (...) {
    return false;
  }
}

uint32_t SwapRedBlue(uint32_t c) {
  return (c & 0xFF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

namespace {

std::string TrimSpaces(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n'))
    --e;
  return text.substr(b, e - b);
}

} // namespace

std::string ReadIniString(const std::string& fileName, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return defaultValue;
  const std::string wantSection = LowerAscii(section);
  const std::string wantKey = LowerAscii(key);
  bool inSection = false;
  std::string line;
  while (std::getline(in, line)) {
    std::string t = TrimSpaces(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      size_t close = t.find(']');
      std::string name = close == std::string::npos ? t.substr(1) : t.substr(1, close - 1);
      inSection = LowerAscii(TrimSpaces(name)) == wantSection;
      continue;
    }
    if (!inSection) continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (LowerAscii(TrimSpaces(t.substr(0, eq))) == wantKey) return TrimSpaces(t.substr(eq + 1));
  }
  return defaultValue;
}

bool IsImageFile(const std::string& fileName, bool byExtension) {
  const std::string ext = LowerAscii(ExtractFileExt(fileName));
  if (ext.empty() || ext == ".flv" || ext == ".swf" || ext == ".pdf" || ext == ".mp4" || ext == ".mp3" ||
      ext == ".f4v")
    return false;
  if (byExtension)
    return ext == ".jpeg" || ext == ".jpg" || ext == ".png" || ext == ".bmp" || ext == ".gif";
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
  unsigned char b[2] = {0, 0};
  in.read(reinterpret_cast<char*>(b), 2);
  // An empty or one-byte file is too short to carry a signature.
  if (in.gcount() < 2) return false;
  const unsigned v = b[0] | (b[1] << 8);
  switch (v) {
  case 0x050A: case 0x4238: case 0x4947: case 0x4949: case 0x4D42:
  case 0x5089: case 0xA659: case 0xD8FF: case 0xDA01:
    return true;
  default:
    return false;
  }
}

int64_t RoundHalfEven(double value) {
  // nearbyint rounds in the current mode; the program never leaves the default
  // (to nearest, ties to even).
  return static_cast<int64_t>(std::nearbyint(value));
}

TFitRect FitRect(int32_t srcWidth, int32_t srcHeight, int32_t boxWidth, int32_t boxHeight) {
  if (srcHeight == 0 || boxHeight == 0) throw Exception("FitRect: division by zero (height 0)");
  TFitRect r;
  const double boxRatio = static_cast<double>(boxWidth) / boxHeight;
  const double srcRatio = static_cast<double>(srcWidth) / srcHeight;
  if (boxRatio < srcRatio) {
    if (srcWidth == 0) throw Exception("FitRect: division by zero (width 0)");
    r.Width = boxWidth;
    r.Height = static_cast<int32_t>(
        RoundHalfEven(static_cast<double>(static_cast<int32_t>(static_cast<int64_t>(boxWidth) * srcHeight)) /
                      srcWidth));
  } else {
    r.Height = boxHeight;
    r.Width = static_cast<int32_t>(
        RoundHalfEven(static_cast<double>(static_cast<int32_t>(static_cast<int64_t>(boxHeight) * srcWidth)) /
                      srcHeight));
  }
  r.Left = static_cast<int32_t>(RoundHalfEven((boxWidth - r.Width) / 2.0));
  r.Top = static_cast<int32_t>(RoundHalfEven((boxHeight - r.Height) / 2.0));
  return r;
}

namespace {

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty() || from == to) return text;
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

} // namespace

std::string DotToLocalDecimal(const std::string& text) {
  return ReplaceAll(text, ".", LocaleDecimalSeparator());
}

std::string LocalDecimalToDot(const std::string& text) {
  return ReplaceAll(text, LocaleDecimalSeparator(), ".");
}

double RoundTripFloat(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  return std::strtod(DotToLocalDecimal(buf).c_str(), nullptr);
}

bool TryParseInt(const std::string& text, int32_t& value) {
  value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * base + d;
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (base == 10) {
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
  } else {
    // Hexadecimal text is a 32-bit pattern.
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
    if (negative) value = static_cast<int32_t>(0u - static_cast<uint32_t>(value));
  }
  return true;
}

int CompareNumberStrings(const std::vector<std::string>& list, size_t index1, size_t index2) {
  const std::string& s1 = list.at(index1);
  const std::string& s2 = list.at(index2);
  int32_t n1 = 0, n2 = 0;
  const bool ok1 = TryParseInt(s1, n1);
  const bool ok2 = TryParseInt(s2, n2);
  if (ok1 || ok2) {
    // An entry that does not parse counts as 0.
    if (!ok1) n1 = 0;
    if (!ok2) n2 = 0;
    return n1 > n2 ? 1 : (n1 < n2 ? -1 : 0);
  }
  int c = std::strcoll(s2.c_str(), s1.c_str());
  return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

std::string SlashesToBackslashes(const std::string& path) {
  // On this system the native separator is "/": names from a container may
  // carry either.
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string ExtractFileName(const std::string& path) {
  size_t p = path.find_last_of("/\\:");
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string ExtractFileExt(const std::string& path) {
  const std::string name = ExtractFileName(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string TrimBlanks(const std::string& text) {
  size_t b = 0, e = text.size();
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

bool IsBlank(const std::string& text) { return TrimBlanks(text).empty(); }

} // namespace ldk
