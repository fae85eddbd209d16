#pragma once
// Pictures of the sample book, drawn with libvips: page pictures with text
// columns and a leaf illustration, the navigation buttons and bars, the
// background and the logo.
#include <vips/vips8>

#include <string>
#include <vector>

namespace ldk::sample {

struct TColour {
  double R = 0;
  double G = 0;
  double B = 0;
  std::vector<double> Bands() const { return {R, G, B}; }
};

// How a leaf is drawn: its outline family, the angle of its main axis in
// degrees (0 points right, 90 down) and its colour.
struct TLeafSpec {
  std::string Shape = "simple"; // simple, narrow, lobed, palmate, compound, pinnate, fan, heart
  double Angle = -60;
  TColour Colour{96, 140, 64};
};

struct TPageContent {
  std::string Kind = "text"; // cover, text, back
  std::string Title;
  std::string Subtitle;
  std::string Caption;
  std::vector<std::string> Paragraphs;
  TLeafSpec Leaf;
};

// A leaf on paper, w x h, three bands.
vips::VImage DrawLeafPicture(int width, int height, const TLeafSpec& leaf, const TColour& paper);

// A leaf alone on a transparent ground, four bands.
vips::VImage DrawLeafCutout(int width, int height, const TLeafSpec& leaf);

// One page of the book: running head, title, picture, caption, two text
// columns and the page number (pageNumber counts from 1).
vips::VImage RenderPage(const TPageContent& page, int pageNumber, int width, int height,
                        const std::string& runningHead);

// A square navigation button with a glyph, four bands.
vips::VImage RenderButton(const std::string& glyph, int size);

// The navigation bar's background strip, four bands; the top bar is shaded
// downwards, the bottom bar upwards.
vips::VImage RenderBar(int width, int height, bool top);

// The book's background, three bands.
vips::VImage RenderBackground(int width, int height);

// The logo: a small leaf and the word "Leafdeck", four bands.
vips::VImage RenderLogo();

// The text field picture of the engine (input.png), four bands.
vips::VImage RenderInputField(int width, int height);

// Text in Pango markup: characters that markup would read are escaped.
std::string EscapeMarkup(const std::string& text);

} // namespace ldk::sample
