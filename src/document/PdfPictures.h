#pragma once
// Pictures as the PDF takes them: a JPEG is read only as far as its header
// (its bytes go into the document as they are), every other picture is
// decoded by libvips to 8-bit RGBA (a GIF's first frame).
#include "document/PdfWriter.h"

#include <optional>
#include <string>

namespace ldk {

struct TJpegHeader {
  int Width = 0, Height = 0;
  int Components = 0;
  double Dpi = 0; // from the JFIF header; 0 when it gives none
};

// The header of a baseline, extended or progressive JPEG whose frame holds 1,
// 3 or 4 components (what a PDF reader decodes); none for anything else,
// also a JPEG cut off before its frame header.
std::optional<TJpegHeader> ReadJpegHeader(const std::string& bytes);

// Decodes a picture that is no JPEG, or that ReadJpegHeader refuses; raises
// "Cannot load picture \"name\": ..." for one that libvips cannot decode or
// that is beyond the pixel limit.
TRgbaPixels DecodePicture(const std::string& bytes, const std::string& name);

} // namespace ldk
