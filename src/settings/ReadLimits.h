#pragma once
// How much of a book Leafdeck reads. A container states its own lengths and
// counts, and a hostile one can claim gigabytes; each figure is checked
// against these limits before anything is allocated for it.
//
// The limits sit far above any real book: the sample's book XML is under
// 6 KiB for twelve pages, and a page with ten elements and five links comes
// to about 2 KiB and 28 XML elements, so a book of 10000 such pages fits.
// At the limits, `leafdeck extract` peaks at 127 MiB (2000000 attributes),
// 90 MiB (500000 bookmarks or links) and 86 MiB (a 16 MiB document), and
// near 130 MiB for the sample book crowded with 99000 text elements or
// 400000 bookmarks (docs/MEMORY.md); without the limits a 7 MB book XML of
// a million empty pages peaked near 600 MiB.
#include "text/Errors.h"

#include <cstdint>

namespace ldk {

struct TReadLimits {
  // Each XML document (project and book), in bytes.
  static constexpr uint64_t XmlDocumentBytes = uint64_t(16) << 20;
  // Elements in each XML document, whatever their names: this bounds the
  // parsed tree and the objects loaded from it.
  static constexpr uint64_t XmlElements = 500000;
  // Attributes in each XML document.
  static constexpr uint64_t XmlAttributes = 2000000;
  // Chapters of a book, pages over all its chapters, page elements over all
  // its pages.
  static constexpr uint64_t Chapters = 1000;
  static constexpr uint64_t Pages = 10000;
  static constexpr uint64_t PageElements = 100000;
  // Records of one group blob (navigation buttons, navigation bar).
  static constexpr uint64_t GroupRecords = 1000;
};

// A figure of a document or container beyond what Leafdeck reads. The
// message names the figure and the limit; the container opener puts
// "Invalid container: " in front of it.
class TLimitError : public Exception {
public:
  using Exception::Exception;
};

} // namespace ldk
