#pragma once
// Where the unpacked book lives: the work root of the current session (see
// WorkSession.h), its fixed tree, the path of every kind of unpacked file,
// recursive deletion and the picture-type test.
//
// Paths use "/". Folder paths end with "/". Relative values are relative to
// the folder files/ of the work root.
#include <string>
#include <vector>

namespace ldk {

// Roots. Without a current session the work root is the program's own
// folder + "Temp/"; nothing asks for it then.
std::string GetWorkRoot(bool absolute);
std::string GetFilesFolder(const std::string& root);
// The system temporary folder (honours TMPDIR), with a trailing "/".
std::string GetSystemTempPath();
// A new brace-enclosed GUID in upper case: the name of a run's folder.
std::string NewSessionName();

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
// The same folders below files/, relative to it ("" for files/ itself, "js",
// "res/", "res/pages/", ...): the only folders a name from a book may land in.
std::vector<std::string> FilesFolderTree();

// Creates the tree of WorkFolderTree in order, each folder one level only and
// only if missing; the root is made private to the user (mode 0700). Raises
// "Cannot create the work folder "ROOT": REASON" for the root and "Cannot
// create folder "PATH": REASON" for a folder below it, REASON the system's.
void CreateWorkFolderTree();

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
