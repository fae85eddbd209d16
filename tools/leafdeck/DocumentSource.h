#pragma once
// `leafdeck pack DOC.pdf OUT` and `leafdeck pack PICTURES/ OUT`: the
// document made into a source folder of its own (bookimport/BookImport.h)
// that pack then packs like any other. The folder lies beside OUT, private
// to the user (a large PDF's pages take room, which a temporary folder in
// memory may not have), and goes again whatever happens.
#include <cstdint>
#include <string>

namespace ldk::tool {

// What pack's options say of a document.
struct TDocumentOptions {
  int32_t Height = 0;
  double Dpi = 0;
  int32_t Quality = 0; // 0: the default
  std::string Title;
  std::string Pages;
  bool RightToLeft = false;
  std::string Password;
  // The options given, by name ("--dpi"), for a source folder to refuse.
  std::string Given() const;
};

// Whether src names a document rather than a source folder: a file, a
// folder without project.xml or book.xml, or a name ending in ".pdf".
bool IsDocument(const std::string& src);

class TDocumentSource {
public:
  // Makes the source folder of src beside out, a progress bar on standard
  // error when bar; warnings go there as they come. Raises the import's
  // errors (subject first) with nothing left behind.
  TDocumentSource(const std::string& src, const std::string& out, const TDocumentOptions& options, bool bar);
  ~TDocumentSource();
  TDocumentSource(const TDocumentSource&) = delete;
  TDocumentSource& operator=(const TDocumentSource&) = delete;

  // The source folder, with a trailing "/".
  const std::string& Folder() const { return FFolder; }
  size_t Warnings() const { return FWarnings; }

private:
  std::string FFolder;
  size_t FWarnings = 0;
};

// Where the template of a book made from a document is: beside the tool in
// the build tree, under share/ once installed.
std::string TemplateFolder();

} // namespace ldk::tool
