/*
 * Builds a book's source folder from a PDF that is read page by page. The constructor settles what
 * holds for the whole book: the span of pages, the page size, the title and the writer. AddPage
 * then takes the pages of the span strictly in order, fits picture, words and links to the book's
 * page and hands them to the writer; a page it cannot use becomes a blank one, so numbering stays
 * intact. Finish comes last, once the span is complete, and adds the contents. Page numbers in
 * links and contents are counted from the span's first page.
 */
#include "bookimport/PdfBook.h"

#include "bookimport/PageCanvas.h"
#include "bookimport/PagePlace.h"
#include "pdf/PageWords.h"
#include "pdf/PdfGeometry.h"
#include "settings/ReadLimits.h"
#include "text/Errors.h"
#include "text/Text.h"

#include <cmath>

namespace ldk {

namespace {

// The outline's entries within span, pages counted from the span's first.
std::vector<TSourceEntry> Entries(const std::vector<TPdfOutlineItem>& items, const TPageSpan& span) {
  std::vector<TSourceEntry> entries;
  for (const TPdfOutlineItem& item : items) {
    TSourceEntry entry;
    entry.Title = item.Title;
    // For pages 3-10 (First 2, Count 8) a target of 4 becomes page 3. An entry pointing outside
    // the span keeps its title and children and gets no page set.
    if (item.TargetPage >= span.First && item.TargetPage < span.First + span.Count)
      entry.Page = item.TargetPage - span.First + 1;
    entry.Children = Entries(item.Children, span);
    entries.push_back(std::move(entry));
  }
  return entries;
}

} // namespace

TPdfBook::TPdfBook(const TPdfDocument& document, const TImportOptions& options, const std::string& fileName,
                   const std::string& out, IImportListener& listener)
    : FDocument(document), FOptions(options), FListener(listener) {
  FSubject = options.DisplayName + ": ";
  // As the reading refuses them (pdf/PdfSource.h), whose warnings name the
  // file and the page already.
  if (document.Pages.empty()) throw Exception(FSubject + "the PDF file has no pages");
  if (document.Pages.size() > TReadLimits::Pages)
    throw Exception(FSubject + "the PDF file has " + std::to_string(document.Pages.size()) +
                    " pages, more than the " + std::to_string(TReadLimits::Pages) + " a book holds");
  for (const std::string& warning : document.Warnings) listener.Warning(warning);
  // This raises when the range starts beyond the document, so FSpan.First is a valid index below.
  // FNext is the index the next AddPage must bring.
  FSpan = SpanOf(options.Pages, int64_t(document.Pages.size()), FSubject);
  FNext = FSpan.First;

  // The book's page is the first page's, drawn as asked; every page is then
  // drawn as large as fits it.
  FRender.Quality = options.Quality;
  // Dpi wins when both Dpi and Height are given.
  if (options.Dpi > 0)
    FRender.Dpi = options.Dpi;
  else
    FRender.Height = options.Height > 0 ? options.Height : DefaultPageHeight;
  const TPdfPageShape& first = document.Pages[size_t(FSpan.First)];
  const TPictureSize size = PictureSizeOf(first, FRender);
  if (size.Width < 1 || size.Height < 1)
    throw Exception(FSubject + "page " + std::to_string(FSpan.First + 1) + ": a page of " +
                    std::to_string(first.Width) + " x " + std::to_string(first.Height) +
                    " points cannot be drawn, so it makes no book's page");
  if (!size.Warning.empty())
    listener.Warning(FSubject + "page " + std::to_string(FSpan.First + 1) + ": " + size.Warning +
                     ", and so are the book's pages");
  // Both sides now come from the first page of the span, which need not be the document's first;
  // the writer gets the same two numbers.
  FRender.Width = size.Width;
  FRender.Height = size.Height;

  FImported.PageWidth = size.Width;
  FImported.PageHeight = size.Height;
  // A title of blanks alone counts as none, and the PDF's own title is tried next.
  FImported.Title = TrimBlanks(options.Title);
  if (FImported.Title.empty()) FImported.Title = AttributeText(document.Title);
  if (FImported.Title.empty()) FImported.Title = fileName;
  // Made only after the checks, so a document refused above leaves out untouched.
  FWriter = std::make_unique<TSourceWriter>(options.Template, out);
  FWriter->SetBook(
      {FImported.Title, document.Author, document.Language, options.RightToLeft, size.Width, size.Height});
}

TPdfBook::~TPdfBook() = default;

// Moves the picture and text out of result, so the caller cannot use them afterwards. Every return
// follows exactly one page added to the writer, which keeps the book's pages in step with FNext.
void TPdfBook::AddPage(TPdfPageResult& result) {
  TPdfPage& read = result.Page;
  // A skipped, repeated or surplus page would shift the numbers that links and contents rely on.
  // The message widens Index before adding 1, as an unexpected value could overflow.
  if (read.Index != FNext || FNext >= FSpan.First + FSpan.Count)
    throw Exception(FSubject + "page " + std::to_string(int64_t(read.Index) + 1) + " came out of turn");
  ++FNext;
  const int32_t width = FImported.PageWidth, height = FImported.PageHeight;
  const std::string page = FSubject + "page " + std::to_string(read.Index + 1);
  TSourcePage made;
  made.Extension = ".jpg";
  // A document may have fewer labels than pages.
  if (size_t(read.Index) < FDocument.PageLabels.size()) made.Label = FDocument.PageLabels[size_t(read.Index)];
  // Replaces all that made holds except its label. Its callers add the page and return at once, so
  // a blank page carries no text, words or links.
  const auto blank = [&](const std::string& why) {
    FListener.Warning(page + ": " + why + "; the page is left blank");
    TSourcePage empty;
    empty.Picture = BlankPage(width, height, FOptions.Quality);
    empty.Extension = ".jpg";
    empty.Label = std::move(made.Label);
    made = std::move(empty);
  };
  if (result.Failed()) {
    // The reading's failures name the file and the page already.
    FListener.Warning(result.Failure + "; the page is left blank");
    made.Picture = BlankPage(width, height, FOptions.Quality);
    FWriter->AddPage(made);
    return;
  }
  for (const std::string& warning : read.Warnings) FListener.Warning(warning);
  const TPagePlace place = PlacePicture(read.Shape, read.Picture.Width, read.Picture.Height, width, height);
  // The book's page in the page's points, which its words and links are
  // placed on: a size the reading cannot have given makes it no place.
  const double pointsWide = width / place.ScaleX, pointsHigh = height / place.ScaleY;
  // Written as a negated "all good" so that NaN, which fails every comparison, is caught too. A
  // picture 0 pixels wide for a page with a width gives scale 0 and an infinite pointsWide. The
  // test has to precede WordsOnBookPage, which divides by the same scales.
  if (!(std::isfinite(pointsWide) && std::isfinite(pointsHigh) && pointsWide > 0 && pointsHigh > 0)) {
    blank("a page of " + std::to_string(read.Shape.Width) + " x " + std::to_string(read.Shape.Height) +
          " points drawn at " + std::to_string(read.Picture.Width) + " x " + std::to_string(read.Picture.Height) +
          " pixels has no place on the book's page");
    FWriter->AddPage(made);
    return;
  }
  try {
    // Thrown to reach the catch below, so a missing picture ends like one that cannot be decoded.
    if (read.Picture.Jpeg.empty()) throw Exception("no picture");
    // A picture that fills the page is passed on as it is, which spares it a second lossy
    // encoding.
    made.Picture = place.Fills() ? std::move(read.Picture.Jpeg)
                                 : PictureOnPage(read.Picture.Jpeg, place, FWriter->BackgroundColour(),
                                                 FOptions.Quality, "its picture");
  } catch (const std::exception& e) {
    blank(MessageOf(e));
    FWriter->AddPage(made);
    return;
  }
  if (!IsBlank(read.Text)) made.Text = std::move(read.Text);
  size_t dropped = 0;
  // Words are moved in points, on a page enlarged to the book's shape, while links below go
  // straight to pixels through ToBook.
  const TPageWords words = PlaceWords(WordsOnBookPage(read, place), &dropped);
  if (dropped > 0)
    FListener.Warning(page + ": " + std::to_string(dropped) + " of its " + std::to_string(read.Words.size()) +
                      " words are left out of its words file or cut");
  if (!words.Words.empty()) made.Words = EncodePageWords(words);
  for (const TPdfLink& link : read.Links) {
    TSourceLink kept;
    kept.Box = place.ToBook(link.Box);
    // A page target wins over a Url; a negative one means the link has no page.
    if (link.TargetPage >= 0) {
      // A link to a page the book leaves out leads nowhere.
      if (link.TargetPage < FSpan.First || link.TargetPage >= FSpan.First + FSpan.Count) continue;
      // With First 2 and Count 8, target 9 becomes page 8, the last one, and target 10 has been
      // passed over.
      kept.Page = link.TargetPage - FSpan.First + 1;
    } else if (!link.Url.empty()) {
      kept.Url = link.Url;
    } else {
      continue;
    }
    made.Links.push_back(std::move(kept));
  }
  FWriter->AddPage(made);
}

TImported TPdfBook::Finish() {
  // Fewer pages than the span promises would leave links and contents pointing at pages the book
  // lacks.
  if (FNext != FSpan.First + FSpan.Count)
    throw Exception(FSubject + "the book has " + std::to_string(FNext - FSpan.First) + " of its " +
                    std::to_string(FSpan.Count) + " pages");
  // Read after the last AddPage, so the count covers the whole book.
  if (FWriter->LinksLeftOut() > 0)
    FListener.Warning(FSubject + std::to_string(FWriter->LinksLeftOut()) + " links beyond the " +
                      std::to_string(MaxSourceLinks) + " a book keeps are left out");
  // The contents have to be set before the writer finishes.
  FWriter->SetContents(Entries(FDocument.Outline, FSpan));
  FWriter->Finish();
  FImported.Pages = FSpan.Count;
  return FImported;
}

} // namespace ldk
