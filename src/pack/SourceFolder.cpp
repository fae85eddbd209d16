/*
 * Reads a source from a folder on disk. The constructor fixes both paths with their trailing "/",
 * and the lookups join a relative name to FFiles and test what stands there. A missing file or
 * folder gives nullopt, while a missing source folder or document raises.
 */
#include "pack/SourceFolder.h"

#include "pack/XmlEditing.h"
#include "text/Errors.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace ldk {

TSourceFolder::TSourceFolder(std::string src) : FSrc(std::move(src)) {
  std::error_code ec;
  if (!fs::is_directory(FSrc, ec)) throw Exception("Source folder \"" + FSrc + "\" does not exist");
  // An empty src is no directory and has raised by now, so back() has a character to read.
  if (FSrc.back() != '/') FSrc += '/';
  FFiles = FSrc + "files/";
}

void TSourceFolder::ReadDocuments(pugi::xml_document& project, pugi::xml_document& book) {
  LoadXmlForEditing(FSrc + "project.xml", project, "Project XML");
  LoadXmlForEditing(FSrc + "book.xml", book, "Book XML");
}

std::optional<std::string> TSourceFolder::File(const std::string& relative) const {
  const std::string path = FFiles + relative;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

std::optional<std::string> TSourceFolder::Folder(const std::string& relative) const {
  const std::string path = FFiles + relative;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return std::nullopt;
  return path;
}

std::vector<IPackSource::TFile> TSourceFolder::Files() const {
  std::vector<TFile> files;
  std::error_code ec;
  // Without a files/ folder ec is set at once and the list stays empty.
  for (auto it = fs::recursive_directory_iterator(FFiles, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // symlink_status looks at the entry itself, where the test in File follows a link to its
    // target.
    if (it->symlink_status(ec).type() != fs::file_type::regular) continue;
    const std::string relative = fs::relative(it->path(), FFiles, ec).generic_string();
    files.push_back({relative, FFiles + relative});
  }
  // Directory iteration promises no order; sorting by relative name gives the same list for the
  // same files.
  std::sort(files.begin(), files.end(), [](const TFile& a, const TFile& b) { return a.Relative < b.Relative; });
  return files;
}

} // namespace ldk
