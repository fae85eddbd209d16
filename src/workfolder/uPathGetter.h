#pragma once
// Where the unpacked book lives: the per-run work folder, its fixed tree, the
// path of every kind of unpacked file, and the small helpers that the
// unpacking and the settings classes share.
//
// Paths use "/". Folder paths end with "/". Relative values are relative to
// the folder files/ of the work root.
#include <cstdint>
#include <string>
#include <vector>

namespace ldk {

// Program-wide path state. Written on the main thread before the loader
// starts, only read afterwards.
extern std::string TempDir;      // starts as the program's own folder, with "/"
extern std::string SessionName;  // starts empty
extern bool UseSessionFolder;    // starts false
constexpr bool UseTempRoot = true;

// Roots.
std::string GetWorkRoot(bool absolute);
std::string GetFilesFolder(const std::string& root);
std::string GetSystemTempPath();
std::string NewSessionName();
std::string GetDocumentsRoot();
std::string ReadShellFolder(const std::string& valueName);

// Kind paths: relative to files/ when absolute is false, else the absolute
// work root + "files/" + the relative value.
std::string GetResPath(bool absolute);
std::string GetPagesPath(bool absolute);
std::string GetThumbnailsPath(bool absolute);
std::string GetToolbarPath(bool absolute);
std::string GetFilesRootPath(bool absolute);
std::string GetVideoSkinPath(bool absolute);
std::string GetNavBarPath(bool absolute);
std::string GetNavButtonsPath(bool absolute);
std::string GetLogoPath(bool absolute);
std::string GetBackgroundPath(bool absolute);
std::string GetSoundsPath(bool absolute);
std::string GetThumbMoviePath(bool absolute);
std::string GetLanguagesPath(bool absolute);
std::string GetDownloadsPath(bool absolute);
std::string GetMobilePath(bool absolute);
std::string GetFrameworkFile(bool absolute);
std::string GetTocPath(bool absolute);
std::string GetSearchPath(bool absolute);
std::string GetNavBarInfoFile(bool absolute);
std::string GetNavButtonsInfoFile(bool absolute);
std::string GetMagFile(bool absolute);
std::string GetInputImageFile(bool absolute);

// The folders of the work folder tree in creation order, absolute: the root,
// files/, files/js, files/res/, and the nine resource folders.
std::vector<std::string> WorkFolderTree();

// Creates the tree of WorkFolderTree in order, each folder one level only and
// only if missing; the root is made private to the user (mode 0700). Failures
// are not reported: the unpacking fails later when it writes there.
void CreateWorkFolderTree();

// Helpers.
bool DeleteFolderTree(const std::string& path);
uint32_t SwapRedBlue(uint32_t colour);
std::string ReadIniString(const std::string& fileName, const std::string& section,
                          const std::string& key, const std::string& defaultValue);
bool IsImageFile(const std::string& fileName, bool byExtension);

struct TFitRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TFitRect&) const = default;
};
TFitRect FitRect(int32_t srcWidth, int32_t srcHeight, int32_t boxWidth, int32_t boxHeight);

std::string DotToLocalDecimal(const std::string& text);
std::string LocalDecimalToDot(const std::string& text);
double RoundTripFloat(double value);
bool TryParseInt(const std::string& text, int32_t& value);
int CompareNumberStrings(const std::vector<std::string>& list, size_t index1, size_t index2);
std::string SlashesToBackslashes(const std::string& path);

// Nearest integer, halves to the even neighbour.
int64_t RoundHalfEven(double value);

// Name helpers shared by the unpacking steps.
// Text after the last "/", "\" or ":".
std::string ExtractFileName(const std::string& path);
// From the last "." of the file-name part on, dot included; empty without one.
std::string ExtractFileExt(const std::string& path);
std::string LowerAscii(std::string text);
std::string UpperAscii(std::string text);
// Empty after trimming leading and trailing spaces and control characters.
bool IsBlank(const std::string& text);
std::string TrimBlanks(const std::string& text);

} // namespace ldk
