#pragma once
// The work folder's paths: the fixed tree, the path of every kind of
// unpacked file, recursive deletion and the picture-type test.
//
// Paths use "/". Folder paths end with "/". Kind paths are relative to the
// folder files/ of a work root, the same in every work folder; a work folder
// (WorkFolder.h) gives the absolute form.
#include <string>
#include <vector>

namespace ldk {

// root + "files/".
std::string GetFilesFolder(const std::string& root);
// path with a trailing "/" (a folder path).
std::string WithSlash(std::string path);
// The system temporary folder (honours TMPDIR), with a trailing "/".
std::string GetSystemTempPath();
// A new brace-enclosed GUID in upper case: the name of a run's folder.
std::string NewSessionName();

// Kind paths, relative to files/.
std::string GetResPath();
std::string GetPagesPath();
std::string GetThumbnailsPath();
std::string GetToolbarPath();
std::string GetVideoSkinPath();
std::string GetNavBarPath();
std::string GetNavButtonsPath();
std::string GetLogoPath();
std::string GetBackgroundPath();
std::string GetSoundsPath();
std::string GetThumbMoviePath();
std::string GetLanguagesPath();
std::string GetDownloadsPath();
std::string GetMobilePath();
// The one relative to the work root, files/ included ("files/framework.swf").
std::string GetFrameworkFile();
std::string GetTocPath();
std::string GetSearchPath();
std::string GetNavBarInfoFile();
std::string GetNavButtonsInfoFile();
std::string GetMagFile();
std::string GetInputImageFile();

// The folders of the work folder tree below files/, relative to it (""
// for files/ itself, "js", "res/", "res/pages/", ...): the only folders a
// name from a book may land in.
std::vector<std::string> FilesFolderTree();

// Deletes path and everything below it without following links. Whatever
// cannot be deleted stays and the rest goes on; false when something stayed.
bool DeleteFolderTree(const std::string& path);

// Whether fileName is a picture: by its extension, or by the signature of
// its first two bytes. The content test raises when the file cannot be
// opened.
bool IsImageFile(const std::string& fileName, bool byExtension);
// The content test on the first bytes of a file already in memory.
bool IsImageSignature(const std::string& head);

} // namespace ldk
