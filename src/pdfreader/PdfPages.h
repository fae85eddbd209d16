#pragma once
// A PDF's pages drawn and read with Qt's PDF module (pdfium): each page's
// picture, upright, as a JPEG, its text in reading order and its words with
// their boxes. One per process: the library is not thread-safe.
#include <memory>
#include <string>

#include "pdf/PdfGeometry.h"
#include "pdf/PdfModel.h"

namespace ldk {

// How a page's words find their boxes (PdfPages.cpp): by the page's runs
// and its spaces first, then by their characters' searches or one call a
// word (the usual way); without the runs and spaces; or one call a word
// alone, the slowest and plainest, the others' yardstick. The worker
// reads LEAFDECK_PDF_WORDS ("characters", "per-word", or "lines": the
// usual way without the enlarged copy of the document) for tests and
// benches; the usual way without it.
enum class TPdfWordsWay { Lines, Characters, PerWord };

class TPdfPages {
public:
  // Raises TPdfOpenFailed (PdfStructure.h) when the file does not open.
  TPdfPages(const std::string& path, const std::string& password);
  ~TPdfPages();
  TPdfPages(const TPdfPages&) = delete;
  TPdfPages& operator=(const TPdfPages&) = delete;

  int32_t PageCount() const;

  // Fills page's text, words and picture for the page of the frame, as
  // render asks. Raises Exception when the page cannot be drawn.
  void Read(int32_t index, const TPdfFrame& frame, const TPdfRender& render, TPdfPage& page);

private:
  struct TState;
  std::unique_ptr<TState> State;
};

} // namespace ldk
