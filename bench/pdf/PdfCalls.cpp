// leafdeck-pdf-calls: what the PDF worker's calls into Qt's PDF module cost
// a page, timed one by one (the module is stripped, so a profiler sees one
// library): the drawing at a size, the page's text, one search per distinct
// character (how the worker places words, src/pdfreader/PdfPages.cpp) and a
// selection call. A program, not a test:
//
//   QT_QPA_PLATFORM=offscreen build/bench/leafdeck-pdf-calls DOC.pdf [pages] [height]
#include <QGuiApplication>
#include <QImage>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QPdfSelection>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::time_point since) { return std::chrono::duration<double, std::milli>(TClock::now() - since).count(); }

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: leafdeck-pdf-calls DOC.pdf [pages] [height]\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  // The search model warns of every hit whose context it cannot find.
  qInstallMessageHandler(Quiet);
  QPdfDocument document;
  if (document.load(QString::fromLocal8Bit(argv[1])) != QPdfDocument::Error::None) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  QPdfSearchModel search;
  search.setDocument(&document);
  const int pages = std::min(argc > 2 ? std::atoi(argv[2]) : 20, document.pageCount());
  const int height = argc > 3 ? std::atoi(argv[3]) : 1650;
  double draw = 0, text = 0, searches = 0, selections = 0;
  long searchCalls = 0, selectionCalls = 0, words = 0;
  for (int p = 0; p < pages; ++p) {
    const QSizeF points = document.pagePointSize(p);
    auto start = TClock::now();
    const QImage image = document.render(p, QSize(int(points.width() * height / points.height()), height));
    draw += Ms(start);
    start = TClock::now();
    const QString all = document.getAllText(p).text();
    text += Ms(start);
    std::set<char16_t> distinct;
    for (QChar c : all)
      if (!c.isSpace())
        distinct.insert(c.toCaseFolded().unicode());
    start = TClock::now();
    for (char16_t c : distinct) {
      search.setSearchString(QString(QChar(c)));
      (void)search.resultsOnPage(p);
      ++searchCalls;
    }
    searches += Ms(start);
    search.setSearchString(QString());
    start = TClock::now();
    for (int k = 0; k < 10 && k * 20 < all.size(); ++k, ++selectionCalls)
      (void)document.getSelectionAtIndex(p, k * 20, 5);
    selections += Ms(start);
    words += all.split(QChar(' '), Qt::SkipEmptyParts).size();
  }
  std::printf("%d pages, a page %d pixels high:\n", pages, height);
  std::printf("  render                 %6.1f ms a page\n", draw / pages);
  std::printf("  getAllText             %6.1f ms a page\n", text / pages);
  std::printf("  a search a character   %6.1f ms a page (%.1f searches of %.2f ms)\n", searches / pages,
              double(searchCalls) / pages, searches / double(searchCalls));
  std::printf("  getSelectionAtIndex    %6.2f ms a call (a call a word: %.0f words a page)\n",
              selections / double(std::max(1L, selectionCalls)), double(words) / pages);
}
