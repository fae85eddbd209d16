// A PDF's pages into a source folder: read by the PDF workers in page
// order, each page's picture, text, words and links written as it comes
// (PdfBook.h), so that memory stays that of a few pages whatever the
// document's length.
#include "bookimport/BookImport.h"

#include "bookimport/PdfBook.h"
#include "pdf/PdfSource.h"

#include <filesystem>

namespace ldk {

TImported ImportPdf(const std::string& path, const std::string& out, const TImportOptions& options,
                    IImportListener& listener) {
  TImportOptions named = options;
  if (named.DisplayName.empty()) named.DisplayName = path;
  TPdfSourceOptions reading;
  reading.Password = options.Password;
  reading.DisplayName = named.DisplayName;
  reading.Workers = options.Workers;
  reading.Environment = options.ReaderEnvironment;
  reading.Waiting = [&listener] { listener.Waiting(); };
  TPdfSource source(path, reading);
  TPdfBook book(source.Document(), named, std::filesystem::path(path).stem().string(), out, listener);
  const TPageSpan span = book.Span();
  source.ReadPages(
      book.Render(),
      [&](TPdfPageResult& result) {
        book.AddPage(result);
        listener.Progress(result.Page.Index - span.First + 1, span.Count);
      },
      span.First, span.Count);
  return book.Finish();
}

} // namespace ldk
