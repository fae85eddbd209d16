/*
 * Paints leaves, pages and theme pictures with libvips, from formulas and Pango text instead of
 * image files. A shape name becomes a list of simple leaflets, LeafMasks turns the list into one
 * mask for the whole leaf and one for its veins, and the drawing functions lay colours through
 * these masks. RenderPage stacks text and leaf pictures on a paper canvas from top to bottom and
 * carries the next free row along in y. Shading works on fractional values, and Srgb brings the
 * result back to 8 bits at the end. Pictures with transparent parts get their alpha band only
 * after that step.
 */
#include "SamplePictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace ldk::sample {

using vips::VImage;

namespace {

constexpr const char* SerifFont = "DejaVu Serif";
constexpr const char* SansFont = "DejaVu Sans";
const TColour Ink{38, 36, 32};
const TColour Paper{250, 247, 240};
const TColour Accent{120, 96, 48};

// One part of a leaf outline, in the leaf's own frame: u runs along the
// leaf's axis from the stem's base, v across it; lengths in units of the
// picture's smaller side.
struct TLeaflet {
  // ShapeOf fills these fields by position, so their order matters. Entries that stop before Round
  // get a pointed blade.
  double BaseU = 0;
  double BaseV = 0;
  double Angle = 0; // degrees, relative to the leaf's axis
  double Length = 0.5;
  // The full width; LeafMasks halves it to measure from the leaflet's own axis to either side.
  double Width = 0.3;
  bool Round = false; // an ellipse instead of a pointed blade
};

struct TLeafShape {
  double StemLength = 0.1; // the stalk, or the whole rachis of a pinnate leaf
  double Centre = 0.45;    // distance from the base to the middle of the leaf
  std::vector<TLeaflet> Leaflets;
};

// Lists the parts of a shape, which may overlap because LeafMasks merges them into one outline.
// Shapes that set only the leaflets keep the default stem length and centre.
TLeafShape ShapeOf(const std::string& name) {
  TLeafShape s;
  if (name == "simple") {
    // Starts at 0.1, where the default stem ends, and has its tip at 0.1 + 0.72 = 0.82.
    s.Leaflets = {{0.1, 0, 0, 0.72, 0.42}};
  } else if (name == "narrow") {
    s.Leaflets = {{0.06, 0, 0, 0.84, 0.16}};
  } else if (name == "lobed") {
    s.Leaflets = {{0.08, 0, 0, 0.74, 0.26}};
    for (int k = 0; k < 4; ++k) {
      const double u = 0.16 + 0.13 * k;
      // Lobes sit in pairs at u = 0.16, 0.29, 0.42 and 0.55. The two middle pairs are a little
      // longer, 0.19 against 0.17 for the outer ones.
      const double len = 0.2 - 0.02 * std::abs(k - 1.5);
      s.Leaflets.push_back({u, 0, 58, len, 0.12, true});
      s.Leaflets.push_back({u, 0, -58, len, 0.12, true});
    }
    // Reaches from 0.62 to 0.84 and so covers the pointed tip of the middle blade at 0.82 with a
    // round lobe.
    s.Leaflets.push_back({0.62, 0, 0, 0.22, 0.2, true});
  } else if (name == "palmate") {
    s.StemLength = 0.16;
    s.Centre = 0.42;
    // Five blades spread from the end of the stem at 0.16; the ellipse, from 0.1 to 0.4, closes
    // the gaps between them near the base.
    s.Leaflets = {{0.16, 0, 0, 0.56, 0.26},   {0.16, 0, 42, 0.5, 0.24},  {0.16, 0, -42, 0.5, 0.24},
                  {0.16, 0, 84, 0.32, 0.18},  {0.16, 0, -84, 0.32, 0.18}, {0.1, 0, 0, 0.3, 0.36, true}};
  } else if (name == "compound") {
    s.StemLength = 0.18;
    s.Centre = 0.45;
    // Read in parallel with lengths: entry k of both describes one leaflet. The loop's 7 has to
    // follow when entries are added or removed.
    const double angles[] = {0, 28, -28, 58, -58, 88, -88};
    const double lengths[] = {0.54, 0.5, 0.5, 0.4, 0.4, 0.26, 0.26};
    for (int k = 0; k < 7; ++k) s.Leaflets.push_back({0.18, 0, angles[k], lengths[k], 0.15});
  } else if (name == "pinnate") {
    s.StemLength = 0.8;
    s.Centre = 0.48;
    for (int k = 0; k < 4; ++k) {
      const double u = 0.18 + 0.16 * k;
      s.Leaflets.push_back({u, 0, 62, 0.22, 0.08});
      s.Leaflets.push_back({u, 0, -62, 0.22, 0.08});
    }
    // The end leaflet starts at 0.78, just before the rachis ends at 0.8, so no gap shows between
    // them.
    s.Leaflets.push_back({0.78, 0, 0, 0.2, 0.08});
  } else if (name == "fan") {
    s.StemLength = 0.34;
    s.Centre = 0.5;
    // Eleven blades from -50 to 50 degrees in steps of 10. They are much wider than the space
    // between neighbours, so they merge into one fan.
    for (int k = -5; k <= 5; ++k) s.Leaflets.push_back({0.3, 0, 10.0 * k, 0.46, 0.16});
  } else if (name == "heart") {
    s.Leaflets = {{0.1, 0, 24, 0.5, 0.4, true}, {0.1, 0, -24, 0.5, 0.4, true}, {0.1, 0, 0, 0.74, 0.4}};
  } else {
    // Names from pages.txt arrive here unchecked, so a misspelt shape ends the run with this
    // message.
    throw std::invalid_argument("Unknown leaf shape \"" + name + "\"");
  }
  return s;
}

struct TLeafMasks {
  VImage Blade; // 0 or 255
  VImage Veins; // 0 or 255
};

// Sets negative values to 0. LeafMasks needs that before a fractional power, which has no real
// result below zero, and RoundedBox needs it for pixels inside its straight part.
VImage Positive(const VImage& image) { return (image > 0).ifthenelse(image, std::vector<double>{0}); }

// The leaf's outline and its veins on a w x h canvas.
TLeafMasks LeafMasks(int width, int height, const TLeafSpec& leaf) {
  const TLeafShape shape = ShapeOf(leaf.Shape);
  const double size = std::min(width, height) * 0.98;
  // Rows count downwards, so positive angles turn clockwise on the picture and -58 points to the
  // upper right.
  const double axis = leaf.Angle * std::numbers::pi / 180.0;
  // The base of the stem, so that the middle of the leaf sits in the middle.
  const double baseX = width / 2.0 - shape.Centre * size * std::cos(axis);
  // Example: "lobed" at -58 degrees on 240 x 240 has size 235.2 and centre 0.45, so the base lies
  // near (64, 210), at the lower left.
  const double baseY = height / 2.0 - shape.Centre * size * std::sin(axis);

  // Each pixel holds its own column in band 0 and its row in band 1. The formulas below therefore
  // work on the whole picture at once, without a loop over pixels.
  const VImage xy = VImage::xyz(width, height).cast(VIPS_FORMAT_FLOAT);
  const VImage x = xy[0];
  const VImage y = xy[1];

  // u along and v across a line through (px, py) at angle a.
  auto frame = [&](double px, double py, double a, VImage& u, VImage& v) {
    const double c = std::cos(a);
    const double s = std::sin(a);
    // Moves the origin to (px, py) and turns the axes by a. At angle 0 this is simply u = x - px
    // and v = y - py.
    u = (x - px) * c + (y - py) * s;
    v = (y - py) * c - (x - px) * s;
  };

  VImage u, v;
  frame(baseX, baseY, axis, u, v);
  const double stemWidth = std::max(2.0, size * 0.012);
  // Comparisons give 0 or 255 per pixel, so & and | on these images work as "and" and "or" of
  // areas.
  VImage blade = (u >= 0) & (u <= shape.StemLength * size) & (v.abs() <= stemWidth / 2);
  // Starting from the stem puts it into both masks, so it is painted in the darker vein colour.
  VImage veins = blade;

  for (const TLeaflet& l : shape.Leaflets) {
    const double a = axis + l.Angle * std::numbers::pi / 180.0;
    // BaseU and BaseV are given in the leaf's frame; turning them by the leaf's angle gives the
    // leaflet's base in pixels.
    const double px = baseX + (l.BaseU * std::cos(axis) - l.BaseV * std::sin(axis)) * size;
    const double py = baseY + (l.BaseU * std::sin(axis) + l.BaseV * std::cos(axis)) * size;
    VImage lu, lv;
    frame(px, py, a, lu, lv);
    const double length = l.Length * size;
    const double half = l.Width * size / 2;
    // Runs from 0 at the base of the leaflet to 1 at its tip; values outside that range lie beyond
    // its ends.
    const VImage t = lu / length;
    VImage part;
    if (l.Round) {
      // Moves the centre of the ellipse to half the length, so du and dv both run from -1 to 1
      // across it.
      const VImage du = (t - 0.5) * 2;
      const VImage dv = lv / half;
      part = (du * du + dv * dv) <= 1;
    } else {
      // Widest a little below the middle, pointed at the tip.
      const VImage profile = Positive(t * (1 - t) * 4).pow(0.75) * half;
      // The profile is the full half width at t = 0.5 and 0 at both ends. The power 0.75 fills out
      // the flanks: at t = 0.1 the width is 0.46 of the largest instead of 0.36.
      part = (t >= 0) & (t <= 1) & (lv.abs() <= profile);
    }
    blade = blade | part;
    // The midrib, and a few side veins running towards the tip.
    VImage rib = (t >= 0) & (t <= 0.9) & (lv.abs() <= std::max(1.0, size * 0.0035));
    // Narrow leaflets would be smeared by side veins. On a 240 x 240 canvas "simple" is 0.42 *
    // 235.2 = 99 pixels wide and gets them, while "narrow" has 38 and does not.
    if (!l.Round && l.Width * size > 40) {
      for (int k = 1; k <= 4; ++k) {
        const double start = 0.14 * k;
        const VImage along = lu - start * length;
        // The absolute value of lv draws a vein and its mirror image at once. Each pair leaves the
        // midrib at 0.14, 0.28, 0.42 or 0.56 of the length and moves 0.9 pixels outwards for each
        // pixel along it.
        const VImage side = (along >= 0) & (along <= length * 0.22) &
                            ((lv.abs() - along * 0.9).abs() <= std::max(0.8, size * 0.0022));
        rib = rib | side;
      }
    }
    // Cut to the leaflet, since side veins starting near the tip could otherwise stick out of the
    // blade.
    veins = veins | (rib & part);
  }
  return {blade, veins};
}

// The result has 8 bits per band like the black image it is derived from; callers that multiply it
// by a shade get fractional values from there on.
VImage Solid(int width, int height, const TColour& colour) {
  return VImage::black(width, height, VImage::option()->set("bands", 3)).new_from_image(colour.Bands());
}

// The cast limits values to 0..255, so shades that go beyond white cannot wrap around. The copy
// changes only the colour space label, not the pixels.
VImage Srgb(const VImage& image) {
  return image.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Paints colour over base where mask (0..255) says, as coverage.
VImage Paint(const VImage& base, const VImage& mask, const std::vector<double>& colour) {
  return mask.ifthenelse(colour, base, VImage::option()->set("blend", true));
}

VImage PaintAt(const VImage& base, const VImage& mask, int left, int top, const TColour& colour) {
  // The mask is padded with 0 to the size of the base, so nothing outside it is painted, and what
  // would stick out over the edge is cut off.
  return Paint(base, mask.embed(left, top, base.width(), base.height()), colour.Bands());
}

// Pango markup rendered as a coverage mask.
VImage Text(const std::string& markup, const std::string& font, int width, const char* align = "low",
            bool justify = false) {
  VipsAlign a = VIPS_ALIGN_LOW;
  if (std::string(align) == "centre") a = VIPS_ALIGN_CENTRE;
  if (std::string(align) == "high") a = VIPS_ALIGN_HIGH;
  // At 72 dpi a point is a pixel, so font sizes are pixel sizes. The width only limits the lines:
  // the image returned is as large as the text itself, which is why callers centre it by its own
  // width. The text is read as markup and must be escaped before.
  return VImage::text(markup.c_str(), VImage::option()
                                          ->set("font", font.c_str())
                                          ->set("width", width)
                                          ->set("dpi", 72)
                                          ->set("align", a)
                                          ->set("justify", justify));
}

// Takes the paragraphs from from up to but not including to, with an empty line between them; an
// empty range gives an empty text.
std::string Join(const std::vector<std::string>& paragraphs, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i) {
    if (!text.empty()) text += "\n\n";
    text += EscapeMarkup(paragraphs[i]);
  }
  return text;
}

// Splits paragraphs into two columns of about the same length.
size_t ColumnBreak(const std::vector<std::string>& paragraphs) {
  size_t total = 0;
  for (const auto& p : paragraphs) total += p.size();
  size_t sum = 0;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    // A paragraph goes left while its middle lies before the middle of the whole text. Lengths
    // 100, 200 and 300 have the half 300: the tests see 50, 200 and 450, so the break is at 2 and
    // both columns hold 300. With two or more paragraphs, neither column is left without one.
    if (sum + paragraphs[i].size() / 2 >= total / 2) return std::max<size_t>(i, 1);
    sum += paragraphs[i].size();
  }
  return paragraphs.size();
}

// A rounded rectangle as a coverage mask.
VImage RoundedBox(int width, int height, double radius) {
  const VImage xy = VImage::xyz(width, height).cast(VIPS_FORMAT_FLOAT);
  // Distance to an inner box without the rounded border, 0 inside it. For 40 x 40 and radius 8.8,
  // an edge pixel at mid-height is 19.5 - 11.2 = 8.3 away and stays inside; the corner pixel has
  // 8.3 in both directions, 11.7 in all, and falls outside.
  const VImage dx = Positive((xy[0] - (width - 1) / 2.0).abs() - (width / 2.0 - radius));
  const VImage dy = Positive((xy[1] - (height - 1) / 2.0).abs() - (height / 2.0 - radius));
  return ((dx * dx + dy * dy) <= radius * radius).gaussblur(0.6);
}

} // namespace

// Pango would read a bare "&" or "<" as markup and reject the text. Quotes can stay, since the
// texts stand between tags and not in attributes. Other bytes pass unchanged, so UTF-8 is kept.
std::string EscapeMarkup(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

VImage DrawLeafPicture(int width, int height, const TLeafSpec& leaf, const TColour& paper) {
  const TLeafMasks masks = LeafMasks(width, height, leaf);
  // Paper a little darker towards the corners.
  const VImage xy = VImage::xyz(width, height).cast(VIPS_FORMAT_FLOAT);
  const VImage dx = (xy[0] - width / 2.0) / (width / 2.0);
  const VImage dy = (xy[1] - height / 2.0) / (height / 2.0);
  // Brightness is 1 in the middle, 0.95 at the middle of an edge and 0.9 in the corners.
  const VImage shade = 1.0 - (dx * dx + dy * dy) * 0.05;
  VImage picture = Solid(width, height, paper) * shade;
  // A soft shadow below and to the right.
  const VImage shadow = masks.Blade.gaussblur(7).embed(9, 12, width, height);
  // Where the shadow mask is full, 255, the paper keeps 1 - 0.3 = 0.7 of its brightness. This has
  // to come before the blade, which then covers most of the shadow.
  picture = picture * (1.0 - shadow * (0.3 / 255.0));
  // The blade, lighter towards the top of the picture.
  const VImage light = 1.12 - xy[1] * (0.24 / height);
  // The factor falls from 1.12 in the top row to about 0.88 in the bottom one.
  const VImage blade = Solid(width, height, leaf.Colour) * light;
  // The slight blur gives the mask soft edges, and blending turns them into a smooth outline.
  picture = masks.Blade.gaussblur(0.7).ifthenelse(blade, picture, VImage::option()->set("blend", true));
  const TColour vein{leaf.Colour.R * 0.62, leaf.Colour.G * 0.62, leaf.Colour.B * 0.58};
  picture = Paint(picture, masks.Veins.gaussblur(0.5), vein.Bands());
  return Srgb(picture);
}

VImage DrawLeafCutout(int width, int height, const TLeafSpec& leaf) {
  const TLeafMasks masks = LeafMasks(width, height, leaf);
  // The colour fills the whole canvas and only the alpha band cuts out the leaf, so its soft edge
  // shows no fringe of another colour.
  VImage colour = Solid(width, height, leaf.Colour);
  const TColour vein{leaf.Colour.R * 0.62, leaf.Colour.G * 0.62, leaf.Colour.B * 0.58};
  colour = Paint(colour, masks.Veins.gaussblur(0.5), vein.Bands());
  return Srgb(colour).bandjoin(masks.Blade.gaussblur(0.7).cast(VIPS_FORMAT_UCHAR));
}

VImage RenderPage(const TPageContent& page, int pageNumber, int width, int height,
                  const std::string& runningHead) {
  // For a page 1130 wide the margin is 94 and the inner width 942; the element positions in
  // book.xml rely on these.
  const int margin = width / 12;
  const int inner = width - 2 * margin;
  VImage canvas = Solid(width, height, Paper);

  // The number of the page at its foot.
  const VImage folio = Text(std::to_string(pageNumber), std::string(SerifFont) + " 24", inner, "centre");
  canvas = PaintAt(canvas, folio, margin + (inner - folio.width()) / 2, height - margin + 10, Ink);

  if (page.Kind == "cover") {
    const VImage title = Text("<b>" + EscapeMarkup(page.Title) + "</b>", std::string(SerifFont) + " 78", inner,
                              "centre");
    canvas = PaintAt(canvas, title, margin + (inner - title.width()) / 2, margin + 60, Ink);
    int y = margin + 80 + title.height();
    if (!page.Subtitle.empty()) {
      const VImage subtitle = Text("<i>" + EscapeMarkup(page.Subtitle) + "</i>", std::string(SerifFont) + " 34",
                                   inner, "centre");
      canvas = PaintAt(canvas, subtitle, margin + (inner - subtitle.width()) / 2, y, Accent);
      y += subtitle.height();
    }
    const int pictureTop = y + 60;
    // The picture takes the height that title and subtitle leave over, and keeps 260 pixels above
    // the bottom margin free for the line of text at the foot.
    const int pictureHeight = height - margin - 260 - pictureTop;
    const VImage leaf = DrawLeafPicture(inner, pictureHeight, page.Leaf, Paper);
    canvas = canvas.insert(leaf, margin, pictureTop);
    // A cover shows only its first paragraph. It returns below, before the running head and the
    // columns.
    const std::string foot = page.Paragraphs.empty() ? std::string() : page.Paragraphs.front();
    if (!foot.empty()) {
      const VImage line = Text(EscapeMarkup(foot), std::string(SansFont) + " 26", inner, "centre");
      canvas = PaintAt(canvas, line, margin + (inner - line.width()) / 2, height - margin - 170, Ink);
    }
    return Srgb(canvas);
  }

  // Running head and a rule under it.
  const VImage head = Text(EscapeMarkup(runningHead), std::string(SansFont) + " 18", inner, "centre");
  canvas = PaintAt(canvas, head, margin + (inner - head.width()) / 2, margin - 40, Accent);
  // Draws into canvas itself, unlike PaintAt, which returns a new image.
  canvas.draw_rect(Accent.Bands(), margin, margin - 8, inner, 2, VImage::option()->set("fill", true));

  const VImage title = Text("<b>" + EscapeMarkup(page.Title) + "</b>", std::string(SerifFont) + " 54", inner);
  canvas = PaintAt(canvas, title, margin, margin + 24, Ink);
  int y = margin + 24 + title.height() + 8;
  if (!page.Subtitle.empty()) {
    const VImage subtitle = Text("<i>" + EscapeMarkup(page.Subtitle) + "</i>", std::string(SerifFont) + " 28",
                                 inner);
    canvas = PaintAt(canvas, subtitle, margin, y, Accent);
    y += subtitle.height();
  }
  y += 28;

  // Any kind but "back" gets the picture here; "cover" has already returned.
  const bool withPicture = page.Kind != "back";
  if (withPicture) {
    const int pictureHeight = height * 33 / 100;
    const VImage leaf = DrawLeafPicture(inner, pictureHeight, page.Leaf, {243, 238, 226});
    canvas = canvas.insert(leaf, margin, y);
    canvas.draw_rect(std::vector<double>{200, 190, 170}, margin, y, inner, pictureHeight);
    y += pictureHeight + 12;
    if (!page.Caption.empty()) {
      const VImage caption = Text("<i>" + EscapeMarkup(page.Caption) + "</i>", std::string(SerifFont) + " 20",
                                  inner);
      canvas = PaintAt(canvas, caption, margin, y, Accent);
      y += caption.height();
    }
    y += 34;
  }

  // Body text: two columns on pages with a picture, one on the last page;
  // the size comes down until the text fits above the page number.
  const int bottom = height - margin - 30;
  const int gutter = 48;
  const bool twoColumns = withPicture && page.Paragraphs.size() > 1;
  // On an inner width of 942 two columns are (942 - 48) / 2 = 447 wide each.
  const int columnWidth = twoColumns ? (inner - gutter) / 2 : inner;
  const size_t split = twoColumns ? ColumnBreak(page.Paragraphs) : page.Paragraphs.size();
  for (int size = 30; size >= 16; --size) {
    const std::string font = std::string(SerifFont) + " " + std::to_string(size);
    const VImage left = Text(Join(page.Paragraphs, 0, split), font, columnWidth);
    VImage right;
    // Without a second column this image stays empty and must not be asked for its height, hence
    // the condition in the next step.
    if (twoColumns) right = Text(Join(page.Paragraphs, split, page.Paragraphs.size()), font, columnWidth);
    const int tallest = std::max(left.height(), twoColumns ? right.height() : 0);
    // Too tall means trying one size smaller, with both columns set again. Size 16 is accepted
    // whatever its height, so the text is drawn in any case.
    if (y + tallest > bottom && size > 16) continue;
    canvas = PaintAt(canvas, left, margin, y, Ink);
    if (twoColumns) canvas = PaintAt(canvas, right, margin + columnWidth + gutter, y, Ink);
    y += tallest;
    break;
  }
  if (!withPicture) {
    // Uses the room left under the text, at most half the inner width. When little or nothing is
    // left, the size is small or negative and the leaf is omitted.
    const int leafSize = std::min(inner / 2, bottom - y - 40);
    if (leafSize > 120) {
      const VImage leaf = DrawLeafPicture(leafSize, leafSize, page.Leaf, Paper);
      canvas = canvas.insert(leaf, margin + (inner - leafSize) / 2, y + 30);
    }
  }
  return Srgb(canvas);
}

VImage RenderButton(const std::string& glyph, int size) {
  const VImage box = RoundedBox(size, size, size * 0.22);
  VImage face = Solid(size, size, {58, 70, 60});
  const VImage xy = VImage::xyz(size, size).cast(VIPS_FORMAT_FLOAT);
  // Brightness falls from 1.25 at the top to about 0.9 at the bottom, which makes the face look
  // raised.
  face = face * (1.25 - xy[1] * (0.35 / size));
  const VImage mark = Text("<b>" + EscapeMarkup(glyph) + "</b>", std::string(SansFont) + " " +
                                                                      std::to_string(size * 2 / 5),
                           size, "centre");
  // A glyph larger than the button would give a negative position; it starts at 0 instead and is
  // cropped to the button below.
  const int left = std::max(0, (size - mark.width()) / 2);
  const int top = std::max(0, (size - mark.height()) / 2);
  face = PaintAt(face, mark.crop(0, 0, std::min(mark.width(), size), std::min(mark.height(), size)), left, top,
                 {244, 236, 210});
  return Srgb(face).bandjoin(box.cast(VIPS_FORMAT_UCHAR));
}

VImage RenderBar(int width, int height, bool top) {
  const VImage xy = VImage::xyz(width, height).cast(VIPS_FORMAT_FLOAT);
  // Both bars are brightest at their outer edge and fall to about 0.65 towards the pages: the top
  // bar downwards, the bottom bar upwards. The coloured line lies on that inner edge.
  const VImage along = top ? xy[1] / height : (1.0 - xy[1] / height);
  const VImage shade = 1.0 - along * 0.35;
  VImage bar = Solid(width, height, {64, 76, 66}) * shade;
  bar.draw_rect(std::vector<double>{150, 124, 60}, 0, top ? height - 2 : 0, width, 2,
                VImage::option()->set("fill", true));
  // One value for the whole bar: 235 of 255, so a little of the ground shows through.
  const VImage alpha = VImage::black(width, height).new_from_image(std::vector<double>{235});
  return Srgb(bar).bandjoin(alpha.cast(VIPS_FORMAT_UCHAR));
}

VImage RenderBackground(int width, int height) {
  const VImage xy = VImage::xyz(width, height).cast(VIPS_FORMAT_FLOAT);
  const VImage dx = (xy[0] - width / 2.0) / width;
  const VImage dy = (xy[1] - height * 0.4) / height;
  const VImage glow = 1.0 - (dx * dx + dy * dy) * 1.6;
  // The glow is added to a dark base colour. At its centre, 40 percent down, the sum is 80, 100,
  // 84; in the bottom corners almost only the base is left.
  VImage ground = Solid(width, height, {58, 72, 60}) * Positive(glow) + Solid(width, height, {22, 28, 24});
  // Faint leaves scattered over the ground.
  const struct {
    // X and Y are the middle of the leaf as fractions of the stage, and Size is a fraction of its
    // smaller side.
    double X, Y, Size, Angle;
    const char* Shape;
  } leaves[] = {{0.12, 0.2, 0.22, -30, "simple"}, {0.88, 0.15, 0.2, 200, "palmate"},
                {0.1, 0.82, 0.24, 40, "lobed"},  {0.9, 0.78, 0.22, 150, "fan"}};
  for (const auto& l : leaves) {
    const int s = static_cast<int>(l.Size * std::min(width, height));
    const TLeafMasks m = LeafMasks(s, s, {l.Shape, l.Angle, {}});
    // A full mask value of 255 becomes about 41, so the leaf colour covers the ground by only 16
    // percent. The position is the middle less half the size.
    const VImage mask = (m.Blade.gaussblur(1.2) * 0.16).embed(static_cast<int>(l.X * width - s / 2.0),
                                                              static_cast<int>(l.Y * height - s / 2.0), width, height);
    ground = Paint(ground, mask, {120, 140, 110});
  }
  return Srgb(ground);
}

VImage RenderLogo() {
  const int height = 52;
  const VImage word = Text("<b>Leafdeck</b>", std::string(SansFont) + " 28", 400);
  // The leaf takes a square of 52 pixels, followed by a gap of 12, the word and 8 pixels at the
  // end.
  const int width = height + 12 + word.width() + 8;
  const VImage leaf = DrawLeafCutout(height, height, {"simple", -55, {150, 190, 90}});
  VImage colour = Solid(width, height, {244, 236, 210});
  VImage alpha = VImage::black(width, height);
  alpha = alpha.insert(leaf[3], 0, 0);
  colour = colour.insert(leaf.extract_band(0, VImage::option()->set("n", 3)), 0, 0);
  // The word starts at column 64, right of the leaf, so joining the two masks changes neither. The
  // word's colour is the fill of the canvas, which shows only where alpha lets it.
  alpha = alpha | word.embed(height + 12, (height - word.height()) / 2, width, height);
  return Srgb(colour).bandjoin(alpha.cast(VIPS_FORMAT_UCHAR));
}

VImage RenderInputField(int width, int height) {
  const VImage box = RoundedBox(width, height, height * 0.3);
  VImage face = Solid(width, height, {252, 250, 244});
  // The outline is a plain rectangle one pixel wide; the rounded mask then takes away its corners.
  face.draw_rect(std::vector<double>{150, 140, 120}, 0, 0, width, height);
  return Srgb(face).bandjoin(box.cast(VIPS_FORMAT_UCHAR));
}

} // namespace ldk::sample
