#include "pdfreader/PdfPages.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QImage>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QPdfSelection>

#include "pictures/PictureEncoders.h"
#include "pdfreader/PdfStructure.h"
#include "text/Errors.h"

namespace ldk {

namespace {

// The text calls of Qt's PDF module reload the page for every call (2 to
// 3 ms for a page of a manual), and none gives the boxes of more than one
// word at a time. Two ways are open, and a page takes the one with fewer
// calls: one call per word, or one search per distinct character, whose
// results are every place of that character on the page. Past this many
// calls a page's remaining words go without boxes.
constexpr int MaxTextCalls = 600;

// A box in user space (y upwards).
struct TSpan {
  double Left = 0, Bottom = 0, Right = 0, Top = 0;
  bool Set = false;
  void Add(const TSpan& other) {
    if (!other.Set)
      return;
    if (!Set) {
      *this = other;
      return;
    }
    Left = std::min(Left, other.Left);
    Bottom = std::min(Bottom, other.Bottom);
    Right = std::max(Right, other.Right);
    Top = std::max(Top, other.Top);
  }
};

// Qt gives a rectangle as pdfium's user-space one with y turned over at
// the height of the page as drawn: undone here.
TSpan SpanOf(const QRectF& rect, double drawnHeight) {
  if (rect.isNull() || rect.width() <= 0 || rect.height() <= 0)
    return {};
  return {rect.left(), drawnHeight - rect.bottom(), rect.right(), drawnHeight - rect.top(), true};
}

TSpan SpanOf(const QList<QRectF>& rects, double drawnHeight) {
  TSpan span;
  for (const auto& rect : rects)
    span.Add(SpanOf(rect, drawnHeight));
  return span;
}

bool IsIdeograph(char16_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

struct TRange {
  qsizetype Start = 0;
  qsizetype Length = 0;
};

// Words: runs of characters between spaces; in scripts written without
// spaces each ideograph is a word of its own.
std::vector<TRange> WordsOf(const QString& text) {
  std::vector<TRange> words;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    while (i < n && text[i].isSpace())
      ++i;
    const qsizetype start = i;
    while (i < n && !text[i].isSpace()) {
      if (IsIdeograph(text[i].unicode())) {
        if (i == start)
          ++i;
        break;
      }
      ++i;
    }
    if (i > start)
      words.push_back({start, i - start});
  }
  return words;
}

QChar Folded(QChar c) { return c.toCaseFolded(); }

} // namespace

struct TPdfPages::TState {
  QPdfDocument Document;
  QPdfSearchModel Search;

  // The boxes of every character of text the searches could place: a
  // search for a character finds every place of it, in text order; a
  // character whose count of finds differs from its count in text is left
  // to the word calls.
  std::vector<TSpan> CharacterBoxes(int32_t index, const QString& text, double drawnHeight, int& calls) {
    std::vector<TSpan> boxes(size_t(text.size()));
    std::map<char16_t, std::vector<qsizetype>> places;
    for (qsizetype i = 0; i < text.size(); ++i)
      if (!text[i].isSpace() && !text[i].isSurrogate())
        places[Folded(text[i]).unicode()].push_back(i);
    for (const auto& [c, at] : places) {
      if (calls >= MaxTextCalls)
        break;
      ++calls;
      Search.setSearchString(QString(QChar(c)));
      const QList<QPdfLink> found = Search.resultsOnPage(index);
      if (size_t(found.size()) != at.size())
        continue;
      for (size_t k = 0; k < at.size(); ++k)
        boxes[size_t(at[k])] = SpanOf(found[qsizetype(k)].rectangles(), drawnHeight);
    }
    Search.setSearchString(QString());
    return boxes;
  }

  void ReadWords(int32_t index, const TPdfFrame& frame, TPdfPage& page) {
    const QPdfSelection all = Document.getAllText(index);
    const QString text = all.text();
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    page.Text = plain.toStdString();
    if (text.isEmpty())
      return;
    const double drawnHeight = Document.pagePointSize(index).height();
    const std::vector<TRange> words = WordsOf(text);
    std::vector<char16_t> distinct;
    for (QChar c : text)
      if (!c.isSpace())
        distinct.push_back(Folded(c).unicode());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    int calls = 0;
    std::vector<TSpan> boxes;
    if (distinct.size() < words.size())
      boxes = CharacterBoxes(index, text, drawnHeight, calls);
    size_t unplaced = 0;
    for (const auto& word : words) {
      TSpan span;
      bool whole = !boxes.empty();
      for (qsizetype i = word.Start; i < word.Start + word.Length && whole; ++i) {
        whole = boxes[size_t(i)].Set;
        span.Add(boxes[size_t(i)]);
      }
      if (!whole) {
        if (calls >= MaxTextCalls) {
          ++unplaced;
          continue;
        }
        ++calls;
        span = TSpan();
        const QPdfSelection selection = Document.getSelectionAtIndex(index, int(word.Start), int(word.Length));
        for (const QPolygonF& polygon : selection.bounds())
          span.Add(SpanOf(polygon.boundingRect(), drawnHeight));
      }
      if (!span.Set) {
        ++unplaced;
        continue;
      }
      TPdfWord out;
      out.Text = text.mid(word.Start, word.Length).toStdString();
      out.Box = ToUpright(frame, span.Left, span.Bottom, span.Right, span.Top);
      page.Words.push_back(std::move(out));
    }
    if (unplaced > 0)
      page.Warnings.push_back(std::to_string(unplaced) + " of its " + std::to_string(words.size()) +
                              " words could not be placed");
  }

  void Draw(int32_t index, const TPdfRender& render, TPdfPage& page) {
    const TPictureSize size = PictureSizeOf(page.Shape, render);
    if (!size.Warning.empty())
      page.Warnings.push_back(size.Warning);
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    QImage image = Document.render(index, QSize(size.Width, size.Height), options);
    if (image.isNull() || image.width() != size.Width || image.height() != size.Height)
      throw Exception("cannot be drawn at " + std::to_string(size.Width) + " x " + std::to_string(size.Height) +
                      " pixels");
    image.convertTo(QImage::Format_ARGB32);
    // The page is drawn on nothing: laid on white, as a viewer shows it.
    const TRowSource rows = [&](int32_t y, uint8_t* row) {
      const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int32_t x = 0; x < size.Width; ++x) {
        const QRgb pixel = pixels[x];
        const int alpha = qAlpha(pixel);
        const auto over = [alpha](int value) { return uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255); };
        row[3 * x] = over(qRed(pixel));
        row[3 * x + 1] = over(qGreen(pixel));
        row[3 * x + 2] = over(qBlue(pixel));
      }
    };
    page.Picture.Jpeg = EncodeJpeg(size.Width, size.Height, TJpegRows::Rgb, rows, {},
                                   "page " + std::to_string(index + 1), render.Quality);
    page.Picture.Width = size.Width;
    page.Picture.Height = size.Height;
  }
};

TPdfPages::TPdfPages(const std::string& path, const std::string& password) : State(std::make_unique<TState>()) {
  State->Document.setPassword(QString::fromStdString(password));
  const QPdfDocument::Error error = State->Document.load(QString::fromStdString(path));
  switch (error) {
  case QPdfDocument::Error::None:
    break;
  case QPdfDocument::Error::IncorrectPassword:
    throw TPdfOpenFailed({password.empty() ? TPdfOpenError::NeedsPassword : TPdfOpenError::WrongPassword, {}});
  case QPdfDocument::Error::UnsupportedSecurityScheme:
    throw TPdfOpenFailed({TPdfOpenError::UnsupportedEncryption, {}});
  case QPdfDocument::Error::FileNotFound:
    throw TPdfOpenFailed({TPdfOpenError::Unreadable, "No such file or directory"});
  default:
    throw TPdfOpenFailed({TPdfOpenError::Damaged, {}});
  }
  State->Search.setDocument(&State->Document);
}

TPdfPages::~TPdfPages() = default;

int32_t TPdfPages::PageCount() const { return State->Document.pageCount(); }

void TPdfPages::Read(int32_t index, const TPdfFrame& frame, const TPdfRender& render, TPdfPage& page) {
  if (index < 0 || index >= PageCount())
    throw Exception("no such page in the file");
  if (render.Words)
    State->ReadWords(index, frame, page);
  if (render.Picture)
    State->Draw(index, render, page);
}

} // namespace ldk
