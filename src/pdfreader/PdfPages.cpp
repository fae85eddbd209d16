#include "pdfreader/PdfPages.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QPdfSelection>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/mman.h>
#include <unistd.h>

#include "pictures/PictureEncoders.h"
#include "pdfreader/PdfStructure.h"
#include "text/Errors.h"

namespace ldk {

namespace {

// The text calls of Qt's PDF module reload the page for every call (about
// 1 ms for a page of a novel), and none gives the boxes of more than one
// word at a time. What a page's whole text brings anyway is one box per
// run of characters drawn by one text object (a line, or a word, or a
// change of font), and one search for " " gives every space drawn as a
// glyph, with its box; a space that pdfium made up where the PDF left a gap
// comes without one. From these two the words of most pages follow (the
// lines' way, LinesWay below). A word they cannot settle takes the older
// ways, whichever needs fewer calls: one call per word, or one search per
// distinct character of those words, whose results are every place of that
// character on the page. Past this many calls a page's remaining words go
// without boxes.
constexpr int MaxTextCalls = 600;
// A search costs about as much as a call for one word, and a sixtieth of
// one more for each place it finds (two lookups of the character at a
// point over the whole page, and its context): 1.1 ms for a character
// that is not on the page, 4.9 ms for the 226 places of "e" on a page of
// 2000 characters, against 1.0 ms for a word's call.
constexpr double SearchCalls = 1.1;
constexpr double SearchCallsAPlace = 1.0 / 60;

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
  double Width() const { return Right - Left; }
  double Height() const { return Top - Bottom; }
};

// Qt gives a rectangle as pdfium's user-space one with y turned over at
// the height of the page as drawn (DrawnHeight): undone here, and the
// enlarged copy's scale (see TEnlarged) with it.
struct TUserSpace {
  double DrawnHeight = 0;
  double Scale = 1;
};

TSpan SpanOf(const QRectF& rect, const TUserSpace& space) {
  if (rect.isNull() || rect.width() <= 0 || rect.height() <= 0)
    return {};
  const double s = space.Scale, h = space.DrawnHeight;
  return {rect.left() / s, (h - rect.bottom()) / s, rect.right() / s, (h - rect.top()) / s, true};
}

TSpan SpanOf(const QList<QRectF>& rects, const TUserSpace& space) {
  TSpan span;
  for (const auto& rect : rects)
    span.Add(SpanOf(rect, space));
  return span;
}

bool IsIdeograph(char16_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

struct TRange {
  qsizetype Start = 0;
  qsizetype Length = 0;
  qsizetype End() const { return Start + Length; }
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

// The runs' boxes of one line of the page, left to right.
struct TLineRuns {
  std::vector<TSpan> Runs;
  TSpan All;
};

// Runs one after the other on one line: they share most of their height
// and the later one starts where the earlier ends or further right.
bool SameLine(const TLineRuns& line, const TSpan& run) {
  const TSpan& last = line.Runs.back();
  const double shared = std::min(last.Top, run.Top) - std::max(last.Bottom, run.Bottom);
  const double height = std::min(last.Height(), run.Height());
  return shared >= 0.5 * height && run.Left >= last.Right - 0.5 * height;
}

// The lines' way. text is the page's text (lines ended by "\r\n"), runs
// the boxes of its runs in text order, spaces the box of each ' ' in text
// order (unset for a space pdfium made up). It fills the box of each word
// it can settle and leaves the others unset:
//  - the page's runs are grouped into lines, which must be as many as the
//    text's lines with words, else nothing is settled;
//  - a word's left edge is the right edge of the space before it, or the
//    start of its line or run; its right edge the left edge of the space
//    after it, or the end of its line or run;
//  - words parted by made-up spaces are settled only when those spaces are
//    exactly the boundaries of the line's runs (a word or a phrase drawn
//    on its own), checked against the spaces drawn within each run;
//  - a word's height is that of the runs it overlaps: the line's, for a
//    line in one font;
//  - a line whose spaces are not a left-to-right row within its runs (text
//    turned within the page, right-to-left scripts) is left to the calls;
//  - with edges (the boxes of some characters of text, from their
//    searches), a word's edge that no space or run gives is its first or
//    last character's, when those characters stand upright in a row along
//    the line.
// grouped tells whether the runs made as many lines as the text has.
std::vector<TSpan> LinesWay(const QString& text, const std::vector<TRange>& words, const std::vector<TSpan>& runs,
                            const std::vector<TSpan>& spaces, const std::vector<TSpan>* edges, bool& grouped) {
  std::vector<TSpan> boxes(words.size());
  grouped = false;
  std::vector<TLineRuns> lines;
  for (const TSpan& run : runs) {
    if (!run.Set)
      return boxes;
    if (lines.empty() || !SameLine(lines.back(), run))
      lines.emplace_back();
    lines.back().Runs.push_back(run);
    lines.back().All.Add(run);
  }
  // Each space's box by its place in the text.
  std::vector<const TSpan*> spaceAt(size_t(text.size()), nullptr);
  for (qsizetype i = 0, k = 0; i < text.size(); ++i)
    if (text[i] == QChar(' '))
      spaceAt[size_t(i)] = &spaces[size_t(k++)];
  // The words of each line of the text.
  std::vector<std::vector<size_t>> lineWords;
  qsizetype scanned = 0;
  bool broken = true;
  for (size_t w = 0; w < words.size(); ++w) {
    for (; scanned < words[w].Start; ++scanned)
      broken = broken || text[scanned] == QChar('\n');
    if (broken)
      lineWords.emplace_back();
    broken = false;
    lineWords.back().push_back(w);
  }
  if (lineWords.size() != lines.size())
    return boxes;
  grouped = true;
  const auto real = [&](qsizetype i) { return spaceAt[size_t(i)] != nullptr && spaceAt[size_t(i)]->Set; };
  for (size_t l = 0; l < lines.size(); ++l) {
    const TLineRuns& line = lines[l];
    const std::vector<size_t>& in = lineWords[l];
    const double height = line.All.Height();
    const double slack = 0.25 * height;
    // Between two words: drawn spaces only, made-up spaces only, or
    // something else (a tab, a no-break space, nothing between two
    // ideographs), which settles nothing.
    enum class TGap { Drawn, MadeUp, Other };
    std::vector<TGap> gaps;
    size_t madeUp = 0;
    for (size_t k = 0; k + 1 < in.size(); ++k) {
      const qsizetype from = words[in[k]].End(), to = words[in[k + 1]].Start;
      bool drawn = to > from, made = to > from;
      for (qsizetype i = from; i < to; ++i) {
        drawn = drawn && text[i] == QChar(' ') && real(i);
        made = made && text[i] == QChar(' ') && !real(i);
      }
      gaps.push_back(drawn ? TGap::Drawn : made ? TGap::MadeUp : TGap::Other);
      madeUp += made ? 1 : 0;
    }
    // Which run each word stands in: the made-up spaces part the runs, or
    // the runs are only the line's extent.
    bool byRuns = madeUp > 0 && madeUp + 1 == line.Runs.size();
    for (size_t r = 1; r < line.Runs.size() && byRuns; ++r)
      byRuns = line.Runs[r].Left > line.Runs[r - 1].Right;
    std::vector<size_t> runOf(in.size(), 0);
    for (size_t k = 1; k < in.size(); ++k)
      runOf[k] = runOf[k - 1] + (byRuns && gaps[k - 1] == TGap::MadeUp ? 1 : 0);
    const auto extent = [&](size_t k) { return byRuns ? line.Runs[runOf[k]] : line.All; };
    // Every drawn space of the line lies flat within its run, in a row
    // from left to right.
    bool upright = true;
    double reached = line.All.Left - slack;
    for (size_t k = 0; k < in.size() && upright; ++k) {
      const TSpan run = extent(k);
      const qsizetype from = words[in[k]].End();
      const qsizetype to = k + 1 < in.size() ? words[in[k + 1]].Start : text.indexOf(QChar('\n'), from);
      for (qsizetype i = from; i < (to < 0 ? text.size() : to) && upright; ++i) {
        if (!real(i))
          continue;
        const TSpan& space = *spaceAt[size_t(i)];
        upright = space.Width() > space.Height() && space.Left >= reached && space.Left >= run.Left - slack &&
                  space.Right <= run.Right + slack && space.Top >= run.Bottom - slack &&
                  space.Bottom <= run.Top + slack;
        reached = space.Right - 0.1 * slack;
      }
    }
    if (!upright)
      continue;
    // The characters' boxes from their searches, where they stand upright
    // on the line: the tallest of the words' edges is a good part of the
    // line's height (not so for a line turned within the page, whose box
    // is the length of its text tall), and each lies within its run.
    double tallest = 0;
    for (size_t k = 0; k < in.size() && edges != nullptr; ++k)
      for (const qsizetype i : {words[in[k]].Start, words[in[k]].End() - 1})
        if ((*edges)[size_t(i)].Set)
          tallest = std::max(tallest, (*edges)[size_t(i)].Height());
    const bool rowOfCharacters = tallest >= 0.4 * height;
    const auto edge = [&](qsizetype i, const TSpan& run) -> const TSpan* {
      if (edges == nullptr || !rowOfCharacters || !(*edges)[size_t(i)].Set)
        return nullptr;
      const TSpan& c = (*edges)[size_t(i)];
      const bool within = c.Height() <= run.Height() + slack && c.Left >= run.Left - slack &&
                          c.Right <= run.Right + slack && c.Bottom >= run.Bottom - slack && c.Top <= run.Top + slack;
      return within ? &c : nullptr;
    };
    double edgeReached = line.All.Left - slack;
    for (size_t k = 0; k < in.size(); ++k) {
      const TRange& word = words[in[k]];
      const TSpan run = extent(k);
      const bool startsRun = k == 0 || (byRuns && runOf[k] != runOf[k - 1]);
      const bool endsRun = k + 1 == in.size() || (byRuns && runOf[k] != runOf[k + 1]);
      const bool spaceBefore = word.Start > 0 && real(word.Start - 1);
      const bool spaceAfter = word.End() < text.size() && real(word.End());
      const TSpan* first = startsRun || gaps[k - 1] == TGap::Drawn ? nullptr : edge(word.Start, run);
      const TSpan* last = endsRun || gaps[k] == TGap::Drawn ? nullptr : edge(word.End() - 1, run);
      if ((!startsRun && gaps[k - 1] != TGap::Drawn && first == nullptr) ||
          (!endsRun && gaps[k] != TGap::Drawn && last == nullptr))
        continue;
      TSpan box;
      box.Left = spaceBefore ? spaceAt[size_t(word.Start - 1)]->Right : run.Left;
      box.Right = spaceAfter ? spaceAt[size_t(word.End())]->Left : run.Right;
      if (startsRun && !spaceBefore)
        box.Left = run.Left;
      if (endsRun && !spaceAfter)
        box.Right = run.Right;
      if (first != nullptr)
        box.Left = first->Left;
      if (last != nullptr)
        box.Right = last->Right;
      // Characters' edges keep to a row from left to right, word after
      // word: else the line is not what it seems (turned text).
      if (first != nullptr || last != nullptr) {
        if (box.Left < edgeReached)
          continue;
        edgeReached = box.Right - 0.1 * slack;
      } else {
        edgeReached = std::max(edgeReached, box.Right - 0.1 * slack);
      }
      if (box.Right - box.Left <= 0 || box.Left < run.Left - slack || box.Right > run.Right + slack)
        continue;
      // As tall as the runs it overlaps.
      TSpan tall;
      for (const TSpan& part : line.Runs)
        if (std::min(part.Right, box.Right) - std::max(part.Left, box.Left) > 0.05 * height)
          tall.Add(part);
      if (!tall.Set)
        tall = run;
      box.Bottom = tall.Bottom;
      box.Top = tall.Top;
      box.Set = true;
      boxes[in[k]] = box;
    }
  }
  return boxes;
}

// pdfium gives a space glyph (no ink) a box 1/1000 of the text's size
// tall and keeps no box under 0.01 units of user space: below 10 points a
// drawn space comes back as if pdfium had made it up, and the lines' way
// cannot part the words. A copy of the document with every page drawn
// EnlargedScale times larger (its content under a scaling, its boxes
// scaled alike) keeps them down to a size of 1 point; it serves the text
// calls alone, their boxes scaled back. Made once, when a page shows such
// spaces, in memory (a memfd: no file of a decrypted copy on disk), for a
// file of at most MaxEnlargedBytes.
constexpr double EnlargedScale = 10;
constexpr uintmax_t MaxEnlargedBytes = uintmax_t(256) << 20;

struct TEnlarged {
  QPdfDocument Document;
  QPdfSearchModel Search;
};

std::unique_ptr<TEnlarged> Enlarge(const std::string& path, const std::string& password, int pageCount) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > MaxEnlargedBytes)
    return nullptr;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str(), password.empty() ? nullptr : password.c_str());
    const std::string scale = std::to_string(EnlargedScale);
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      // The boxes first: addPageContents may turn /Contents into an array.
      for (const char* key : {"/MediaBox", "/CropBox"}) {
        QPDFObjectHandle box = page.getAttribute(key, false);
        if (!box.isArray() || box.getArrayNItems() != 4)
          continue;
        std::vector<QPDFObjectHandle> scaled;
        for (QPDFObjectHandle& item : box.getArrayAsVector()) {
          if (!item.isNumber())
            return nullptr;
          scaled.push_back(QPDFObjectHandle::newReal(item.getNumericValue() * EnlargedScale, 4));
        }
        page.getObjectHandle().replaceKey(key, QPDFObjectHandle::newArray(scaled));
      }
      page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q " + scale + " 0 0 " + scale + " 0 0 cm\n"), true);
      page.addPageContents(QPDFObjectHandle::newStream(&pdf, "\nQ\n"), false);
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setPreserveEncryption(false);
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
    const std::shared_ptr<Buffer> bytes = writer.getBufferSharedPointer();
    const int fd = ::memfd_create("leafdeck-enlarged", MFD_CLOEXEC);
    if (fd < 0)
      return nullptr;
    size_t written = 0;
    while (written < bytes->getSize()) {
      const ssize_t n = ::write(fd, bytes->getBuffer() + written, bytes->getSize() - written);
      if (n <= 0)
        break;
      written += size_t(n);
    }
    auto enlarged = std::make_unique<TEnlarged>();
    const bool loaded = written == bytes->getSize() &&
                        enlarged->Document.load(QStringLiteral("/proc/self/fd/%1").arg(fd)) ==
                            QPdfDocument::Error::None &&
                        enlarged->Document.pageCount() == pageCount;
    ::close(fd);
    if (!loaded)
      return nullptr;
    enlarged->Search.setDocument(&enlarged->Document);
    return enlarged;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Where a page's text calls go: the document itself or its enlarged copy.
struct TTextSource {
  QPdfDocument* Document = nullptr;
  QPdfSearchModel* Search = nullptr;
  double Scale = 1;
};

} // namespace

struct TPdfPages::TState {
  QPdfDocument Document;
  QPdfSearchModel Search;
  TPdfWordsWay Way = TPdfWordsWay::Lines;
  std::string Path, Password;
  std::unique_ptr<TEnlarged> Enlarged;
  bool EnlargedTried = false, EnlargedProven = false;
  int EnlargedMisses = 0;

  // The boxes of every character of text the searches for the characters
  // of wanted could place: a search for a character finds every place of
  // it, in text order; a character whose count of finds differs from its
  // count in text is left to the word calls.
  static std::vector<TSpan> CharacterBoxes(const TTextSource& source, int32_t index, const QString& text,
                                           const std::vector<char16_t>& wanted, const TUserSpace& space,
                                           int& calls) {
    QPdfSearchModel& Search = *source.Search;
    std::vector<TSpan> boxes(size_t(text.size()));
    std::map<char16_t, std::vector<qsizetype>> places;
    for (qsizetype i = 0; i < text.size(); ++i)
      if (!text[i].isSpace() && !text[i].isSurrogate())
        places[Folded(text[i]).unicode()].push_back(i);
    for (char16_t c : wanted) {
      const auto at = places.find(c);
      if (at == places.end())
        continue;
      if (calls >= MaxTextCalls)
        break;
      ++calls;
      Search.setSearchString(QString(QChar(c)));
      const QList<QPdfLink> found = Search.resultsOnPage(index);
      if (size_t(found.size()) != at->second.size())
        continue;
      for (size_t k = 0; k < at->second.size(); ++k)
        boxes[size_t(at->second[k])] = SpanOf(found[qsizetype(k)].rectangles(), space);
    }
    Search.setSearchString(QString());
    return boxes;
  }

  // The box of every ' ' of text, unset for those pdfium made up; none
  // when the search does not find them one for one.
  static std::optional<std::vector<TSpan>> SpaceBoxes(const TTextSource& source, int32_t index,
                                                      const QString& text, const TUserSpace& space, int& calls) {
    QPdfSearchModel& Search = *source.Search;
    const qsizetype count = text.count(QChar(' '));
    if (count == 0)
      return std::vector<TSpan>();
    ++calls;
    Search.setSearchString(QStringLiteral(" "));
    const QList<QPdfLink> found = Search.resultsOnPage(index);
    Search.setSearchString(QString());
    if (found.size() != count)
      return std::nullopt;
    std::vector<TSpan> boxes;
    boxes.reserve(size_t(count));
    for (const QPdfLink& link : found)
      boxes.push_back(SpanOf(link.rectangles(), space));
    return boxes;
  }

  // The lines' way's first step on a page, from one source.
  struct TLinesStep {
    std::vector<TSpan> Runs;
    std::optional<std::vector<TSpan>> Spaces;
    std::vector<TSpan> Spans;
    bool Grouped = false;
    size_t Settled = 0;
    bool Unboxed = false; // a space without a box
  };

  static TLinesStep LinesStep(const TTextSource& source, int32_t index, const QPdfSelection& all,
                              const std::vector<TRange>& words, int& calls) {
    const QString text = all.text();
    const TUserSpace space{source.Document->pagePointSize(index).height(), source.Scale};
    TLinesStep step;
    step.Spans.resize(words.size());
    for (const QPolygonF& polygon : all.bounds())
      step.Runs.push_back(SpanOf(polygon.boundingRect(), space));
    step.Spaces = SpaceBoxes(source, index, text, space, calls);
    if (!step.Spaces)
      return step;
    step.Spans = LinesWay(text, words, step.Runs, *step.Spaces, nullptr, step.Grouped);
    for (const TSpan& span : step.Spans)
      step.Settled += span.Set ? 1 : 0;
    for (const TSpan& box : *step.Spaces)
      step.Unboxed = step.Unboxed || !box.Set;
    return step;
  }

  void ReadWords(int32_t index, const TPdfFrame& frame, TPdfPage& page) {
    const QPdfSelection all = Document.getAllText(index);
    const QString text = all.text();
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    page.Text = plain.toStdString();
    if (text.isEmpty())
      return;
    const std::vector<TRange> words = WordsOf(text);
    int calls = 0;
    TTextSource source{&Document, &Search, 1};
    TLinesStep step;
    step.Spans.resize(words.size());
    if (Way == TPdfWordsWay::Lines) {
      // The enlarged copy once it has placed more words on a page than
      // the document itself, where it has the page's text as it is. Until
      // then a page with spaces without boxes tries both; after three
      // such pages it did not help with, the copy goes.
      QPdfSelection large = all;
      const auto fromCopy = [&](QPdfSelection& into) {
        into = Enlarged->Document.getAllText(index);
        return into.text() == text;
      };
      if (Enlarged && EnlargedProven && fromCopy(large)) {
        source = {&Enlarged->Document, &Enlarged->Search, EnlargedScale};
        step = LinesStep(source, index, large, words, calls);
      } else {
        step = LinesStep(source, index, all, words, calls);
        if (step.Unboxed && step.Settled < words.size() && !EnlargedProven && (Enlarged || !EnlargedTried)) {
          if (!Enlarged) {
            EnlargedTried = true;
            Enlarged = Enlarge(Path, Password, Document.pageCount());
          }
          if (Enlarged && fromCopy(large)) {
            const TTextSource copy{&Enlarged->Document, &Enlarged->Search, EnlargedScale};
            TLinesStep larger = LinesStep(copy, index, large, words, calls);
            if (larger.Settled > step.Settled) {
              source = copy;
              step = std::move(larger);
              EnlargedProven = true;
            } else if (++EnlargedMisses >= 3) {
              Enlarged.reset();
            }
          }
        }
      }
    }
    const TUserSpace space{source.Document->pagePointSize(index).height(), source.Scale};
    std::vector<TSpan>& spans = step.Spans;
    const std::vector<TSpan>& runs = step.Runs;
    const std::optional<std::vector<TSpan>>& spaces = step.Spaces;
    const bool grouped = step.Grouped;
    // The words left: by their characters' searches or one call each,
    // whichever takes fewer calls.
    std::vector<char16_t> distinct;
    size_t left = 0;
    for (size_t w = 0; w < words.size(); ++w) {
      if (spans[w].Set)
        continue;
      ++left;
      for (qsizetype i = words[w].Start; i < words[w].End(); ++i)
        if (!text[i].isSurrogate())
          distinct.push_back(Folded(text[i]).unicode());
    }
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // What a search costs, in calls of one word: a call, and a little more
    // for every place of the character on the page.
    std::map<char16_t, size_t> placesOf;
    for (QChar c : text)
      if (!c.isSpace() && !c.isSurrogate())
        ++placesOf[Folded(c).unicode()];
    const auto searchCost = [&](char16_t c) { return SearchCalls + double(placesOf[c]) * SearchCallsAPlace; };
    double charactersCost = 0;
    for (char16_t c : distinct)
      charactersCost += searchCost(c);
    // Or, where the lines were found, by the searches of only the
    // characters at the words' edges that no drawn space or line end gives
    // (small type in a file without an enlarged copy, see Enlarge), those
    // that settle most words for their cost first, as far as they save
    // calls.
    std::vector<char16_t> edgeCharacters;
    if (grouped && left > 0) {
      std::vector<bool> drawnAt(size_t(text.size()), false);
      for (qsizetype i = 0, k = 0; i < text.size(); ++i)
        if (text[i] == QChar(' '))
          drawnAt[size_t(i)] = (*spaces)[size_t(k++)].Set;
      const auto known = [&](qsizetype i) {
        return i < 0 || i >= text.size() || text[i] == QChar('\r') || text[i] == QChar('\n') || drawnAt[size_t(i)];
      };
      std::map<char16_t, size_t> wordsNeeding;
      std::vector<std::vector<char16_t>> needs;
      for (size_t w = 0; w < words.size(); ++w) {
        if (spans[w].Set)
          continue;
        const TRange& word = words[w];
        std::vector<char16_t> need;
        bool coverable = true;
        for (const qsizetype i : {word.Start, word.End() - 1}) {
          if (known(i == word.Start ? i - 1 : i + 1))
            continue;
          coverable = coverable && !text[i].isSurrogate();
          need.push_back(Folded(text[i]).unicode());
        }
        std::sort(need.begin(), need.end());
        need.erase(std::unique(need.begin(), need.end()), need.end());
        if (!coverable || need.empty())
          continue; // left to one call
        for (char16_t c : need)
          ++wordsNeeding[c];
        needs.push_back(std::move(need));
      }
      std::vector<char16_t> order;
      for (const auto& [c, count] : wordsNeeding)
        order.push_back(c);
      std::stable_sort(order.begin(), order.end(), [&](char16_t a, char16_t b) {
        return double(wordsNeeding[a]) / searchCost(a) > double(wordsNeeding[b]) / searchCost(b);
      });
      std::map<char16_t, size_t> rank;
      for (size_t r = 0; r < order.size(); ++r)
        rank[order[r]] = r + 1;
      // A word is settled once the first k characters hold its edges.
      std::vector<size_t> settledAt(order.size() + 1, 0);
      for (const std::vector<char16_t>& need : needs) {
        size_t at = 0;
        for (char16_t c : need)
          at = std::max(at, rank[c]);
        ++settledAt[at];
      }
      double best = std::min(double(left), charactersCost), searched = 0;
      size_t bestK = 0, settled = 0;
      for (size_t k = 1; k <= order.size(); ++k) {
        settled += settledAt[k];
        searched += searchCost(order[k - 1]);
        if (searched + double(left - settled) < best) {
          best = searched + double(left - settled);
          bestK = k;
        }
      }
      edgeCharacters.assign(order.begin(), order.begin() + qsizetype(bestK));
    }
    std::vector<TSpan> boxes;
    if (!edgeCharacters.empty()) {
      std::sort(edgeCharacters.begin(), edgeCharacters.end());
      const std::vector<TSpan> edges = CharacterBoxes(source, index, text, edgeCharacters, space, calls);
      bool again = false;
      const std::vector<TSpan> more = LinesWay(text, words, runs, *spaces, &edges, again);
      for (size_t w = 0; w < words.size(); ++w)
        if (!spans[w].Set)
          spans[w] = more[w];
    } else if (Way != TPdfWordsWay::PerWord && left > 0 && charactersCost < double(left)) {
      boxes = CharacterBoxes(source, index, text, distinct, space, calls);
    }
    size_t unplaced = 0;
    for (size_t w = 0; w < words.size(); ++w) {
      const TRange& word = words[w];
      TSpan span = spans[w];
      if (!span.Set && !boxes.empty()) {
        bool whole = true;
        TSpan joined;
        for (qsizetype i = word.Start; i < word.End(); ++i) {
          whole = whole && boxes[size_t(i)].Set;
          joined.Add(boxes[size_t(i)]);
        }
        if (whole)
          span = joined;
      }
      if (!span.Set) {
        if (calls >= MaxTextCalls) {
          ++unplaced;
          continue;
        }
        ++calls;
        span = TSpan();
        const QPdfSelection selection =
            source.Document->getSelectionAtIndex(index, int(word.Start), int(word.Length));
        for (const QPolygonF& polygon : selection.bounds())
          span.Add(SpanOf(polygon.boundingRect(), space));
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
    // The page is drawn on nothing: laid on white, as a viewer shows it
    // (most of a page is nothing, and most of the rest opaque).
    const TRowSource rows = [&](int32_t y, uint8_t* row) {
      const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int32_t x = 0; x < size.Width; ++x) {
        const QRgb pixel = pixels[x];
        const int alpha = qAlpha(pixel);
        if (alpha == 0) {
          row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 255;
          continue;
        }
        if (alpha == 255) {
          row[3 * x] = uint8_t(qRed(pixel));
          row[3 * x + 1] = uint8_t(qGreen(pixel));
          row[3 * x + 2] = uint8_t(qBlue(pixel));
          continue;
        }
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
  State->Path = path;
  State->Password = password;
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
  if (const char* way = std::getenv("LEAFDECK_PDF_WORDS")) {
    if (std::string(way) == "characters")
      State->Way = TPdfWordsWay::Characters;
    else if (std::string(way) == "per-word")
      State->Way = TPdfWordsWay::PerWord;
    else if (std::string(way) == "lines")
      State->EnlargedTried = true; // the lines' way on the document alone
  }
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
