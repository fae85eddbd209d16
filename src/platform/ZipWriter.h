#pragma once
// The writing side of zip archives (the reading side: ZipArchive.h): a
// folder's files into one archive, as the language pack travels in a book.
#include <string>

namespace ldk {

// Zips every regular file below folder (which ends with "/"), by its name
// relative to folder with "/" and in name order, into zipPath (created or
// overwritten); symbolic links are not followed, so the archive holds only
// what lies in the folder. Returns false, writing nothing, when folder is
// no folder or holds no file. Raises "Cannot list folder "FOLDER": REASON"
// and "Cannot create WHAT: REASON" (what: "the language pack").
bool ZipFolder(const std::string& folder, const std::string& zipPath, const std::string& what);

} // namespace ldk
