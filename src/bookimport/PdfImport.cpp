// A PDF's pages into a source folder: read by the PDF workers in page
// order, each page's picture, text, words and links written as it comes,
// so that memory stays that of a few pages whatever the document's length.
#include "bookimport/BookImport.h"

#include "bookimport/PageCanvas.h"
#include "bookimport/PagePlace.h"
#include "bookimport/SourceWriter.h"
#include "pdf/PageWords.h"
#include "pdf/PdfGeometry.h"
#include "pdf/PdfSource.h"
#include "text/Errors.h"
#include "text/Text.h"

#include <filesystem>

namespace ldk {

namespace {

namespace fs = std::filesystem;

// The outline's entries within span, pages counted from the span's first.
std::vector<TSourceEntry> Entries(const std::vector<TPdfOutlineItem>& items, const TPageSpan& span) {
  std::vector<TSourceEntry> entries;
  for (const TPdfOutlineItem& item : items) {
    TSourceEntry entry;
    entry.Title = item.Title;
    if (item.TargetPage >= span.First && item.TargetPage < span.First + span.Count)
      entry.Page = item.TargetPage - span.First + 1;
    entry.Children = Entries(item.Children, span);
    entries.push_back(std::move(entry));
  }
  return entries;
}

} // namespace

TImported ImportPdf(const std::string& path, const std::string& out, const TImportOptions& options,
                    IImportListener& listener) {
  TPdfSourceOptions reading;
  reading.Password = options.Password;
  reading.DisplayName = options.DisplayName.empty() ? path : options.DisplayName;
  reading.Workers = options.Workers;
  reading.Environment = options.ReaderEnvironment;
  const std::string subject = reading.DisplayName + ": ";
  TPdfSource source(path, reading);
  const TPdfDocument& document = source.Document();
  for (const std::string& warning : document.Warnings) listener.Warning(warning);
  const TPageSpan span = SpanOf(options.Pages, int64_t(document.Pages.size()), subject);

  // The book's page is the first page's, drawn as asked; every page is then
  // drawn as large as fits it.
  TPdfRender render;
  render.Quality = options.Quality;
  if (options.Dpi > 0)
    render.Dpi = options.Dpi;
  else
    render.Height = options.Height > 0 ? options.Height : DefaultPageHeight;
  const TPictureSize size = PictureSizeOf(document.Pages[size_t(span.First)], render);
  if (!size.Warning.empty())
    listener.Warning(subject + "page " + std::to_string(span.First + 1) + ": " + size.Warning +
                     ", and so are the book's pages");
  render.Width = size.Width;
  render.Height = size.Height;

  TImported imported;
  imported.PageWidth = size.Width;
  imported.PageHeight = size.Height;
  imported.Title = TrimBlanks(options.Title);
  if (imported.Title.empty()) imported.Title = TrimBlanks(document.Title);
  if (imported.Title.empty()) imported.Title = fs::path(path).stem().string();

  TSourceWriter writer(options.Template, out);
  writer.SetBook({imported.Title, document.Author, document.Language, options.RightToLeft, size.Width, size.Height});
  const uint32_t background = writer.BackgroundColour();
  source.ReadPages(
      render,
      [&](TPdfPageResult& result) {
        const int32_t index = result.Page.Index;
        const std::string page = subject + "page " + std::to_string(index + 1);
        TSourcePage made;
        made.Extension = ".jpg";
        if (size_t(index) < document.PageLabels.size()) made.Label = document.PageLabels[size_t(index)];
        if (result.Failed()) {
          listener.Warning(result.Failure + "; the page is left blank");
          made.Picture = BlankPage(size.Width, size.Height, options.Quality);
        } else {
          TPdfPage& read = result.Page;
          for (const std::string& warning : read.Warnings) listener.Warning(warning);
          const TPagePlace place =
              PlacePicture(read.Shape, read.Picture.Width, read.Picture.Height, size.Width, size.Height);
          made.Picture = place.Fills() ? std::move(read.Picture.Jpeg)
                                       : PictureOnPage(read.Picture.Jpeg, place, background, options.Quality, page);
          if (!IsBlank(read.Text)) made.Text = std::move(read.Text);
          size_t dropped = 0;
          const TPageWords words = PlaceWords(WordsOnBookPage(read, place), &dropped);
          if (dropped > 0)
            listener.Warning(page + ": " + std::to_string(dropped) + " of its " + std::to_string(read.Words.size()) +
                             " words are left out of its words file or cut");
          if (!words.Words.empty()) made.Words = EncodePageWords(words);
          for (const TPdfLink& link : read.Links) {
            TSourceLink kept;
            kept.Box = place.ToBook(link.Box);
            if (link.TargetPage >= 0) {
              // A link to a page the book leaves out leads nowhere.
              if (link.TargetPage < span.First || link.TargetPage >= span.First + span.Count) continue;
              kept.Page = link.TargetPage - span.First + 1;
            } else if (!link.Url.empty()) {
              kept.Url = link.Url;
            } else {
              continue;
            }
            made.Links.push_back(std::move(kept));
          }
        }
        writer.AddPage(made);
        listener.Progress(index - span.First + 1, span.Count);
      },
      span.First, span.Count);
  if (writer.LinksLeftOut() > 0)
    listener.Warning(subject + std::to_string(writer.LinksLeftOut()) + " links beyond the " +
                     std::to_string(MaxSourceLinks) + " a book keeps are left out");
  writer.SetContents(Entries(document.Outline, span));
  writer.Finish();
  imported.Pages = span.Count;
  return imported;
}

} // namespace ldk
