#pragma once
// What a book is packed from: its two documents and the files they name.
// The packer (Packer.h) walks the book's resources and pages over a source
// and asks it for each file by the name the player lands it under; a
// source folder (SourceFolder.h) is one kind of source.
#include <pugixml.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ldk {

class IPackSource {
public:
  virtual ~IPackSource() = default;

  // Reads the project and book documents into project and book, for the
  // packer to edit: it fills in their pairs and keeps the rest as it is.
  // Raises when either cannot be read.
  virtual void ReadDocuments(pugi::xml_document& project, pugi::xml_document& book) = 0;

  // The file the source has under relative (relative to files/, with "/",
  // never leaving the source: the packer has made it safe): the path of a
  // regular file to copy into the book, or none when the source lacks it.
  virtual std::optional<std::string> File(const std::string& relative) const = 0;

  // The folder the source has under relative (ending with "/"), whose
  // files travel zipped in one blob (the language pack); none when the
  // source lacks it.
  virtual std::optional<std::string> Folder(const std::string& relative) const = 0;

  // Every regular file the source has under files/: its name relative to
  // files/ and the path File would give for it, in the order of the names.
  // The packer warns of those that nothing of the book named.
  struct TFile {
    std::string Relative;
    std::string Path;
  };
  virtual std::vector<TFile> Files() const = 0;
};

} // namespace ldk
