#pragma once
// The pack bench's document: a PDF of N US Letter pages, each with a
// heading, body text in DejaVu Serif (embedded, so that every renderer
// draws the same glyphs), a photograph (three pages in four; a JPEG of its
// own among 64) or a bar chart drawn as paths (every fourth), a caption
// and the page number. Written straight to a file, page by page, so that a
// long document costs no more memory than a short one. A page's figure
// stands at FigureTop(page) points from the page's top, 260 high.
#include <string>

namespace ldk::bench {

// Bump when the document changes, so that old caches are not used.
constexpr int BenchPdfVersion = 2;

// Writes the document of pages pages to path; photos is a folder for the
// photographs' JPEGs (made once, kept).
inline double FigureTop(int page) { return page % 2 == 0 ? 792 - 690 : 792 - 352; }
inline constexpr double FigureHeightPt = 260;
inline bool IsChartPage(int page) { return page % 4 == 3; }

void WriteBenchPdf(const std::string& path, int pages, const std::string& photos);

} // namespace ldk::bench
