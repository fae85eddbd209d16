#pragma once
// A PDF document written page by page with cairo's PDF surface: each page is
// written out when the next one starts, so memory stays the same however
// many pages there are. Pictures keep their encoding where PDF has it (a
// JPEG's bytes become the image's DCT stream as they are); decoded pixels go
// in losslessly (Flate). Texts are laid out by Pango, their fonts embedded as
// subsets with a Unicode map, so that viewers find and copy their words.
//
// Coordinates are a page's own units (the book's page coordinates, y down),
// mapped to points by the unit given to BeginPage.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Whole, for the default of BeginPage's words (clang wants the type complete).
#include "document/TextLayer.h"

namespace ldk {

struct TPdfMetadata {
  std::string Title;
  std::string Author;
  std::string Subject;
  std::string Keywords;
  std::string Creator;
  // The catalog's /Lang, a language tag (PdfLanguage.h); none when empty.
  std::string Language;
};

// An element's place as the page view draws it: a box in page units, scaled
// and then turned (degrees, clockwise) about its top-left corner.
struct TPlace {
  double Left = 0, Top = 0, Width = 0, Height = 0;
  double Rotation = 0;
  double ScaleX = 1, ScaleY = 1;
};

struct TRgb {
  uint8_t Red = 0, Green = 0, Blue = 0;
};

// Pixels decoded for the page: 8-bit RGBA rows, not premultiplied.
struct TRgbaPixels {
  int Width = 0, Height = 0;
  bool HasAlpha = false;
  std::vector<uint8_t> Rgba;
};

// A text element's look.
struct TTextStyle {
  std::string Families; // comma-separated, the first preferred
  double Size = 12;     // page units
  TRgb Colour;
  std::string Align = "left"; // left, center, right, justify
  bool Bold = false, Italic = false, Underline = false;
};

// The axis-aligned bounds of place once scaled and turned, in page units.
TPlace BoundsOf(const TPlace& place);

// Attribute text for a cairo tag: value in single quotes, its quotes and
// backslashes escaped.
std::string QuotedTagValue(const std::string& value);

class TPdfWriter {
public:
  // Creates path (replacing a file there); raises when it cannot.
  TPdfWriter(const std::string& path, const TPdfMetadata& metadata);
  ~TPdfWriter();
  TPdfWriter(const TPdfWriter&) = delete;
  TPdfWriter& operator=(const TPdfWriter&) = delete;

  // An outline entry below parent (0 for the top) that opens page (from 1;
  // pages may come later); returns its id for entries below it.
  int AddOutline(int parent, const std::string& title, int page, bool open);

  // Starts the next page of widthPt x heightPt points, one page unit being
  // unit points, painted opaque in ground. words are the page's words where
  // viewers search and copy them but nobody sees them: drawn first, under
  // the ground.
  void BeginPage(double widthPt, double heightPt, double unit, TRgb ground, const std::vector<TTextRun>& words = {});
  // Paints the whole page opaque in colour.
  void CoverPage(TRgb colour);
  // A JPEG (its bytes passed through) of width x height pixels in place.
  void DrawJpeg(const std::string& bytes, int width, int height, const TPlace& place);
  void DrawPixels(const TRgbaPixels& pixels, const TPlace& place);
  // A box of colour at alpha (0 to 1).
  void FillBox(const TPlace& place, TRgb colour, double alpha);
  void DrawText(const std::string& text, const TTextStyle& style, const TPlace& place);
  // A link over box (page units, axis-aligned) to page (from 1) or to uri
  // (its backslashes written %5C, which cairo would take for escapes).
  void LinkToPage(const TPlace& box, int page);
  void LinkToUri(const TPlace& box, const std::string& uri);
  // The current page's label, as viewers show its number ("iv").
  void SetPageLabel(const std::string& label);
  void EndPage();

  // Writes what is left (the outline, the names, the trailer) and, for a
  // language, the update that names it; closes the file. Raises when any of
  // it failed.
  void Finish();

  int Pages() const { return FPages; }
  // Whether Finish named the metadata's language (a language tag): false
  // for none, and when cairo's file was not as the update expects.
  bool LanguageWritten() const { return FLanguageWritten; }

private:
  struct TCairo;
  std::unique_ptr<TCairo> FCairo;
  std::string FPath;
  std::string FLanguage;
  bool FLanguageWritten = false;
  int FPages = 0;
  double FUnit = 1;
  double FWidth = 0, FHeight = 0; // the page's, in page units
  bool FInPage = false;
  void Check(const char* what) const;
  // Appends the update that names FLanguage to the finished file.
  void AddLanguage();
  void DrawHiddenText(const std::vector<TTextRun>& runs);
  void Place(const TPlace& place);
};

} // namespace ldk
