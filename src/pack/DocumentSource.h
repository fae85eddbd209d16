#pragma once
// A book packed from a document rather than a source folder: a PDF, or a
// folder of page pictures (bookimport/BookImport.h). The document is made
// into a source folder of its own first, beside the book to write (a large
// PDF's pages take room, which a temporary folder in memory may not have),
// private to the user; the packer then packs it as any source folder, and
// the folder goes again with the source, whatever happened.
#include "bookimport/BookImport.h"
#include "pack/SourceFolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ldk {

// What a document is made into a book with: pack's options that only a
// document takes.
struct TDocumentOptions {
  int32_t Height = 0;
  double Dpi = 0;
  int32_t Quality = 0; // 0: the default
  std::string Title;
  std::string Pages; // as --pages gives it: "3-40"; all when empty
  bool RightToLeft = false;
  std::string Password;
  // The options given, by name ("--dpi, --rtl"), for a source folder to
  // refuse; "" for none.
  std::string Given() const;
};

// Whether src names a document rather than a source folder: a file, a
// folder without project.xml or book.xml, or a name ending in ".pdf" (which
// the reading then says is missing).
bool IsDocument(const std::string& src);

struct TDocumentRequest {
  std::string Src;
  // The book to write: the source folder is made beside it.
  std::string Out;
  // The folder with the template's project.xml and book.xml.
  std::string Template;
  TDocumentOptions Options;
  // For tests: PDF reading processes (0: one per core) and NAME=VALUE
  // entries of their environment.
  int Workers = 0;
  std::vector<std::string> ReaderEnvironment;
};

class TDocumentSource : public IPackSource {
public:
  // Makes the source folder of request.Src, telling listener as it goes.
  // Raises for options that do not fit the document ("--dpi is for a PDF
  // …", "--pages "x": …") and the import's errors (subject first), with
  // nothing left behind.
  TDocumentSource(const TDocumentRequest& request, IImportListener& listener);
  ~TDocumentSource() override;
  TDocumentSource(const TDocumentSource&) = delete;
  TDocumentSource& operator=(const TDocumentSource&) = delete;

  const TImported& Imported() const { return FImported; }
  // The source folder made, with a trailing "/".
  const std::string& MadeFolder() const { return FFolder; }

  void ReadDocuments(pugi::xml_document& project, pugi::xml_document& book) override;
  std::optional<std::string> File(const std::string& relative) const override;
  std::optional<std::string> Folder(const std::string& relative) const override;
  std::vector<TFile> Files() const override;

private:
  std::string FFolder;
  TImported FImported;
  std::unique_ptr<TSourceFolder> FSource;
};

} // namespace ldk
