/*
 * Ties a page's points to the book page's pixels: PlacePicture fixes one offset and scale, which
 * ToBook and WordsOnBookPage both apply, so links and words stay over the picture.
 */
#include "bookimport/PagePlace.h"

namespace ldk {

TPdfBox TPagePlace::ToBook(const TPdfBox& box) const {
  return {X + box.X * ScaleX, Y + box.Y * ScaleY, box.Width * ScaleX, box.Height * ScaleY};
}

TPagePlace PlacePicture(const TPdfPageShape& shape, int32_t width, int32_t height, int32_t pageWidth,
                        int32_t pageHeight) {
  TPagePlace place;
  place.PageWidth = pageWidth;
  place.PageHeight = pageHeight;
  place.Width = width;
  place.Height = height;
  // The odd pixel of a centred picture goes right and down.
  place.X = (pageWidth - width) / 2;
  place.Y = (pageHeight - height) / 2;
  // A side of zero or less gets scale 1 instead of a division by zero.
  place.ScaleX = shape.Width > 0 ? width / shape.Width : 1;
  place.ScaleY = shape.Height > 0 ? height / shape.Height : 1;
  return place;
}

TPdfPage WordsOnBookPage(const TPdfPage& page, const TPagePlace& place) {
  TPdfPage out;
  out.Index = page.Index;
  // With ScaleX 2, X 100 and PageWidth 1000, the page is 500 points wide and its words move right
  // by 50.
  out.Shape = {place.PageWidth / place.ScaleX, place.PageHeight / place.ScaleY, 0};
  out.Words.reserve(page.Words.size());
  const double dx = place.X / place.ScaleX, dy = place.Y / place.ScaleY;
  for (const TPdfWord& word : page.Words)
    out.Words.push_back({word.Text, {word.Box.X + dx, word.Box.Y + dy, word.Box.Width, word.Box.Height}});
  return out;
}

} // namespace ldk
