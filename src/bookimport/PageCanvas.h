#pragma once
// Pictures of a book's pages made to the book's page size: a page's own
// picture laid centred on a page in the book's background colour, a
// picture file fitted into the page, a blank page for one that could not
// be read. Every one a JPEG.
#include <cstdint>
#include <string>

#include "bookimport/PagePlace.h"

namespace ldk {

// The JPEG picture of place laid on its book page, the rest of the page in
// background (0xRRGGBB). Raises Exception("what: …").
std::string PictureOnPage(const std::string& jpeg, const TPagePlace& place, uint32_t background, int32_t quality,
                          const std::string& what);

// The picture in file (any kind libvips reads), turned upright as its
// EXIF orientation says, as large as fits pageWidth x pageHeight, centred,
// on background; transparency is laid on background too. Raises
// Exception("FILE: …") for a file that does not read as a picture.
std::string FittedPicture(const std::string& file, int32_t pageWidth, int32_t pageHeight, uint32_t background,
                          int32_t quality);

// A white page.
std::string BlankPage(int32_t width, int32_t height, int32_t quality);

} // namespace ldk
