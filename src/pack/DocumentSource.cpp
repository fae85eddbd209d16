/*
 * Turns a PDF or a folder of pictures into a temporary source folder and answers the packer from
 * it. The constructor checks the options, makes the folder, runs the import and opens the result;
 * the other calls pass straight to that inner source. The destructor deletes the folder, so the
 * object must live until packing is done.
 */
#include "pack/DocumentSource.h"

#include "text/Errors.h"
#include "text/Text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace ldk {

// A number counts as given only above 0. The password is listed by its option name, never its
// value.
std::string TDocumentOptions::Given() const {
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
  // Only a path not found to exist is judged by its name: a missing "Book.PDF" is a document, a
  // missing "book" is not.
  return !fs::exists(status) && LowerAscii(ExtractFileExt(src)) == ".pdf";
}

TDocumentSource::TDocumentSource(const TDocumentRequest& request, IImportListener& listener) {
  const TDocumentOptions& options = request.Options;
  std::error_code ec;
  // A missing path gives false here rather than raising, so it goes on to the PDF import.
  const bool pictures = fs::is_directory(request.Src, ec);
  if (pictures && options.Dpi > 0)
    throw Exception("--dpi is for a PDF; the pages of a folder of pictures take --height");
  if (pictures && !options.Password.empty()) throw Exception("--password is for a PDF, not a folder of pictures");
  TImportOptions import;
  import.DisplayName = request.Src;
  import.Height = options.Height;
  import.Dpi = options.Dpi;
  if (options.Quality > 0) import.Quality = options.Quality;
  import.Title = options.Title;
  // Parsed before the folder is made, so a range that raises leaves nothing to clear.
  if (!options.Pages.empty()) import.Pages = ParsePageRange(options.Pages);
  import.RightToLeft = options.RightToLeft;
  import.Password = options.Password;
  import.Template = request.Template;
  import.Workers = request.Workers;
  import.ReaderEnvironment = request.ReaderEnvironment;

  // mkdtemp makes it the user's alone.
  std::string pattern = request.Out + ".source-XXXXXX";
  // Replaces the six X's in pattern itself, which from here on holds the real folder name.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw Exception("Cannot create a folder next to \"" + request.Out + "\": " + std::strerror(errno));
  FFolder = pattern + "/";
  try {
    FImported = pictures ? ImportPictures(request.Src, FFolder, import, listener)
                         : ImportPdf(request.Src, FFolder, import, listener);
    FSource = std::make_unique<TSourceFolder>(FFolder);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the folder is removed here; ec
    // keeps a failed removal from replacing the import's error.
    fs::remove_all(pattern, ec);
    throw;
  }
}

TDocumentSource::~TDocumentSource() {
  std::error_code ec;
  // Runs before the members are destroyed; a failure is ignored, as a destructor must not throw.
  fs::remove_all(FFolder, ec);
}

void TDocumentSource::ReadDocuments(pugi::xml_document& project, pugi::xml_document& book) {
  // FSource is set by the constructor's last step, so it is never null in these calls.
  FSource->ReadDocuments(project, book);
}

std::optional<std::string> TDocumentSource::File(const std::string& relative) const { return FSource->File(relative); }

std::optional<std::string> TDocumentSource::Folder(const std::string& relative) const {
  return FSource->Folder(relative);
}

std::vector<IPackSource::TFile> TDocumentSource::Files() const { return FSource->Files(); }

} // namespace ldk
