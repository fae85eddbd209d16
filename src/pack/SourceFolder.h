#pragma once
// A source folder laid out like an unpacked work folder: SRC/project.xml,
// SRC/book.xml and the book's files under SRC/files/ where the player
// unpacks them.
#include "pack/PackSource.h"

#include <string>

namespace ldk {

class TSourceFolder : public IPackSource {
public:
  // Raises "Source folder "SRC" does not exist" when src is no folder.
  explicit TSourceFolder(std::string src);

  // The folder, with a trailing "/".
  const std::string& Path() const { return FSrc; }

  // project.xml and book.xml as the author wrote them: "Project XML "PATH"
  // does not exist", "Book XML "PATH": REASON at offset N", ...
  void ReadDocuments(pugi::xml_document& project, pugi::xml_document& book) override;
  std::optional<std::string> File(const std::string& relative) const override;
  std::optional<std::string> Folder(const std::string& relative) const override;
  // Symbolic links are no files of the folder.
  std::vector<TFile> Files() const override;

private:
  std::string FSrc;
  std::string FFiles;
};

} // namespace ldk
