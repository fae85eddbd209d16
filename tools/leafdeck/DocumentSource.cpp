/*
 * Tells documents from source folders and turns a document into a temporary source folder for
 * packing. The constructor settles the import options and refuses unsuitable ones before it
 * creates anything, then makes a folder beside the output and has the import fill it. The folder
 * is removed with the object, so its path must not be used after that.
 */
#include "DocumentSource.h"

#include "ImportProgress.h"
#include "Tool.h"

#include "bookimport/BookImport.h"
#include "text/Errors.h"
#include "text/Text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <stdlib.h>

namespace ldk::tool {

namespace fs = std::filesystem;

std::string TDocumentOptions::Given() const {
  // An option left at its default counts as not given; a Dpi of 150 with RightToLeft set gives
  // "--dpi, --rtl".
  std::vector<std::string> given;
  if (Height > 0) given.push_back("--height");
  if (Dpi > 0) given.push_back("--dpi");
  if (Quality > 0) given.push_back("--quality");
  if (!Title.empty()) given.push_back("--title");
  if (!Pages.empty()) given.push_back("--pages");
  if (RightToLeft) given.push_back("--rtl");
  if (!Password.empty()) given.push_back("--password");
  std::string text;
  for (const std::string& option : given) text += (text.empty() ? "" : ", ") + option;
  return text;
}

bool IsDocument(const std::string& src) {
  std::error_code ec;
  const fs::file_status status = fs::status(src, ec);
  if (fs::is_regular_file(status)) return true;
  if (fs::is_directory(status)) return !IsSourceFolder(src);
  // A path that does not exist, or whose status cannot be read, is judged by its name: a missing
  // "Book.PDF" is a document, a missing "Book" is not.
  return !fs::exists(status) && LowerAscii(ExtractFileExt(src)) == ".pdf";
}

std::string TemplateFolder() {
  const std::vector<std::string> candidates = {ToolFolder() + "leafdeck-template/",
                                               ToolFolder() + "../share/leafdeck/template/"};
  for (const std::string& folder : candidates)
    if (fs::is_regular_file(folder + "project.xml") && fs::is_regular_file(folder + "book.xml")) return folder;
  throw Exception("The template of a book made from a document is missing: neither \"" + candidates[0] +
                  "\" nor \"" + candidates[1] + "\" holds project.xml and book.xml");
}

TDocumentSource::TDocumentSource(const std::string& src, const std::string& out, const TDocumentOptions& options,
                                 bool bar) {
  TImportOptions import;
  import.DisplayName = src;
  import.Height = options.Height;
  import.Dpi = options.Dpi;
  // Zero leaves the import's own default in place, whereas height and resolution are passed on
  // even when zero.
  if (options.Quality > 0) import.Quality = options.Quality;
  import.Title = options.Title;
  if (!options.Pages.empty()) import.Pages = ParsePageRange(options.Pages);
  import.RightToLeft = options.RightToLeft;
  import.Password = options.Password;
  import.Template = TemplateFolder();
  std::error_code ec;
  const bool pictures = fs::is_directory(src, ec);
  if (pictures && options.Dpi > 0) throw Exception("--dpi is for a PDF; the pages of a folder of pictures take --height");
  if (pictures && !options.Password.empty()) throw Exception("--password is for a PDF, not a folder of pictures");

  // mkdtemp replaces the six X in place, so pattern holds the real name afterwards; the folder it
  // creates is open to its owner only.
  std::string pattern = out + ".source-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw Exception("Cannot create a folder next to \"" + out + "\": " + std::strerror(errno));
  FFolder = pattern + "/";
  try {
    const TInterruptRequest interrupt;
    TImportProgress progress(bar);
    if (pictures)
      ImportPictures(src, FFolder, import, progress);
    else
      ImportPdf(src, FFolder, import, progress);
    progress.EndBar();
    FWarnings = progress.Warnings();
  } catch (...) {
    // An object whose constructor throws gets no destructor call, so the folder has to be removed
    // here.
    fs::remove_all(pattern, ec);
    throw;
  }
}

TDocumentSource::~TDocumentSource() {
  std::error_code ec;
  fs::remove_all(FFolder, ec);
}

} // namespace ldk::tool
