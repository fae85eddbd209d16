#pragma once
// What a PDF's reading gives (pdf/PdfModel.h: the document, then each page
// as the workers read it) made into a book's source folder: the book's page
// size from the first page taken, each page's picture fitted on a page of
// that size, its text, words, links and label, the outline as bookmarks and
// nested contents, the title, author and language. It knows nothing of the
// reading itself, so that what a hostile file may make the library give
// can be fed to it directly (fuzz/pdf_book_fuzzer.cpp).
#include "bookimport/BookImport.h"
#include "bookimport/PageRange.h"
#include "bookimport/SourceWriter.h"
#include "pdf/PdfModel.h"

#include <memory>
#include <string>

namespace ldk {

class TPdfBook {
public:
  // Raises Exception("NAME: --pages …") for a range beyond the document;
  // the document's warnings go to listener. fileName is the title when
  // neither options nor the document give one (the file's name without
  // its extension). out is an empty folder.
  TPdfBook(const TPdfDocument& document, const TImportOptions& options, const std::string& fileName,
           const std::string& out, IImportListener& listener);
  ~TPdfBook();
  TPdfBook(const TPdfBook&) = delete;
  TPdfBook& operator=(const TPdfBook&) = delete;

  // How every page is to be drawn: as large as fits the book's page.
  const TPdfRender& Render() const { return FRender; }
  // The document's pages the book takes.
  const TPageSpan& Span() const { return FSpan; }

  // The next page of the span, read or failed: a page that failed, or whose
  // picture does not read, is left blank with a warning; a page out of turn
  // raises.
  void AddPage(TPdfPageResult& result);
  // Writes the documents, the search index and the contents, once every
  // page of the span is in.
  TImported Finish();

private:
  const TPdfDocument& FDocument;
  const TImportOptions& FOptions;
  IImportListener& FListener;
  std::string FSubject; // "NAME: "
  TPageSpan FSpan;
  TPdfRender FRender;
  TImported FImported;
  std::unique_ptr<TSourceWriter> FWriter;
  int32_t FNext = 0;
};

} // namespace ldk
