#pragma once
// Where a document's page stands on the book's page. Every page of a book
// has the book's page size; a page of another size (a fold-out, a page
// turned on its side) is drawn as large as fits it, centred, and what it
// carries (its words, its links) moves with it.
#include <cstdint>

#include "pdf/PdfModel.h"

namespace ldk {

// A picture of Width x Height pixels, drawn for a page of Shape, on a book
// page of PageWidth x PageHeight pixels.
struct TPagePlace {
  int32_t PageWidth = 0, PageHeight = 0;
  int32_t X = 0, Y = 0;          // the picture's top-left corner on the book's page
  int32_t Width = 0, Height = 0; // the picture's size
  // Pixels of the picture per point of the page, across and down (alike
  // but for the rounding of the picture's sides).
  double ScaleX = 1, ScaleY = 1;

  bool Fills() const { return X == 0 && Y == 0 && Width == PageWidth && Height == PageHeight; }
  // A box of the upright page (points) in the book page's pixels.
  TPdfBox ToBook(const TPdfBox& box) const;
};

// The picture centred on the book's page; a picture larger than the page
// (which the reading does not make) is centred too, and cut.
TPagePlace PlacePicture(const TPdfPageShape& shape, int32_t width, int32_t height, int32_t pageWidth,
                        int32_t pageHeight);

// page's words on the book's page: the page becomes the book's page, in
// points at the picture's scale (a page that fills it keeps its own size),
// each box moved with the picture; what else the page holds is left out.
TPdfPage WordsOnBookPage(const TPdfPage& page, const TPagePlace& place);

} // namespace ldk
