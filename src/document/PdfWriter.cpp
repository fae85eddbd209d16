#include "document/PdfWriter.h"

#include "document/PdfLanguage.h"
#include "document/TextLayer.h"
#include "text/Errors.h"

#include <cairo-pdf.h>
#include <cerrno>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace ldk {

namespace {

constexpr double Degrees = std::numbers::pi / 180.0;

// A page's destination, named so that links and outline entries may point
// to pages not written yet: cairo resolves names when the document ends,
// while its page links only reach pages already begun.
std::string DestinationName(int page) { return "p" + std::to_string(page); }

// Neither hinted outlines nor metrics rounded to device pixels: the PDF has
// no pixels, and the words should stand where Pango measured them.
void UnhintedFonts(PangoLayout* layout) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  PangoContext* context = pango_layout_get_context(layout);
  pango_cairo_context_set_font_options(context, options);
  pango_context_set_round_glyph_positions(context, FALSE);
  cairo_font_options_destroy(options);
  pango_layout_context_changed(layout);
}

struct TLayout {
  PangoLayout* Layout;
  explicit TLayout(cairo_t* cr) : Layout(pango_cairo_create_layout(cr)) { UnhintedFonts(Layout); }
  ~TLayout() { g_object_unref(Layout); }
  TLayout(const TLayout&) = delete;
  TLayout& operator=(const TLayout&) = delete;
};

struct TFontDescription {
  PangoFontDescription* Font = pango_font_description_new();
  ~TFontDescription() { pango_font_description_free(Font); }
};

struct TSurface {
  cairo_surface_t* Surface;
  explicit TSurface(cairo_surface_t* surface) : Surface(surface) {}
  ~TSurface() { cairo_surface_destroy(Surface); }
  TSurface(const TSurface&) = delete;
  TSurface& operator=(const TSurface&) = delete;
};

// The one pixel of a surface that stands for a picture whose own encoding
// cairo writes (the JPEG's bytes) or for a plain colour: painted scaled to
// its box, it never holds the picture's pixels in memory.
cairo_surface_t* OnePixel(TRgb colour) {
  cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_surface_flush(pixel);
  auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(pixel));
  if (data != nullptr) *data = (uint32_t(colour.Red) << 16) | (uint32_t(colour.Green) << 8) | colour.Blue;
  cairo_surface_mark_dirty(pixel);
  return pixel;
}

} // namespace

// The document's file: cairo's output, buffered, with the system's reason
// for the first write that failed.
struct TPdfWriter::TCairo {
  cairo_surface_t* Surface = nullptr;
  cairo_t* Context = nullptr;
  int File = -1;
  std::string Buffer;
  // Bytes in the file so far.
  uint64_t Written = 0;
  int Error = 0;
  ~TCairo() {
    if (Context != nullptr) cairo_destroy(Context);
    if (Surface != nullptr) cairo_surface_destroy(Surface);
    if (File >= 0) ::close(File);
  }

  static constexpr size_t BufferSize = size_t(1) << 20;

  bool Flush() {
    size_t done = 0;
    while (Error == 0 && done < Buffer.size()) {
      const ssize_t n = ::write(File, Buffer.data() + done, Buffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Error = n < 0 ? errno : EIO;
      else done += size_t(n);
    }
    Written += done;
    Buffer.clear();
    return Error == 0;
  }

  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<TCairo*>(closure);
    if (self->Error != 0) return CAIRO_STATUS_WRITE_ERROR;
    self->Buffer.append(reinterpret_cast<const char*>(data), length);
    if (self->Buffer.size() >= BufferSize && !self->Flush()) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
  }
};

TPlace BoundsOf(const TPlace& place) {
  const double w = place.Width * place.ScaleX, h = place.Height * place.ScaleY;
  const double c = std::cos(place.Rotation * Degrees), s = std::sin(place.Rotation * Degrees);
  const double xs[] = {0, w * c, w * c - h * s, -h * s};
  const double ys[] = {0, w * s, w * s + h * c, h * c};
  const auto [minX, maxX] = std::minmax_element(std::begin(xs), std::end(xs));
  const auto [minY, maxY] = std::minmax_element(std::begin(ys), std::end(ys));
  TPlace bounds;
  bounds.Left = place.Left + *minX;
  bounds.Top = place.Top + *minY;
  bounds.Width = *maxX - *minX;
  bounds.Height = *maxY - *minY;
  return bounds;
}

std::string QuotedTagValue(const std::string& value) {
  std::string quoted = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

TPdfWriter::TPdfWriter(const std::string& path, const TPdfMetadata& metadata)
    : FCairo(std::make_unique<TCairo>()), FPath(path), FLanguage(LanguageTag(metadata.Language)) {
  // Read and write: the language's update reads back what cairo wrote.
  FCairo->File = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (FCairo->File < 0) throw Exception("Cannot write \"" + path + "\": " + std::strerror(errno));
  FCairo->Buffer.reserve(TCairo::BufferSize);
  FCairo->Surface = cairo_pdf_surface_create_for_stream(&TCairo::Write, FCairo.get(), 1, 1);
  Check("the document");
  const struct {
    cairo_pdf_metadata_t Key;
    const std::string& Value;
  } fields[] = {{CAIRO_PDF_METADATA_TITLE, metadata.Title},
                {CAIRO_PDF_METADATA_AUTHOR, metadata.Author},
                {CAIRO_PDF_METADATA_SUBJECT, metadata.Subject},
                {CAIRO_PDF_METADATA_KEYWORDS, metadata.Keywords},
                {CAIRO_PDF_METADATA_CREATOR, metadata.Creator}};
  for (const auto& field : fields)
    if (!field.Value.empty()) cairo_pdf_surface_set_metadata(FCairo->Surface, field.Key, ValidUtf8(field.Value).c_str());
  FCairo->Context = cairo_create(FCairo->Surface);
  Check("the document");
}

TPdfWriter::~TPdfWriter() = default;

void TPdfWriter::Check(const char* what) const {
  if (FCairo->Error != 0) throw Exception("Cannot write \"" + FPath + "\": " + std::strerror(FCairo->Error));
  cairo_status_t status = cairo_surface_status(FCairo->Surface);
  if (status == CAIRO_STATUS_SUCCESS && FCairo->Context != nullptr) status = cairo_status(FCairo->Context);
  if (status != CAIRO_STATUS_SUCCESS)
    throw Exception("Cannot write \"" + FPath + "\": " + what + ": " + cairo_status_to_string(status));
}

int TPdfWriter::AddOutline(int parent, const std::string& title, int page, bool open) {
  const std::string link = "dest=" + QuotedTagValue(DestinationName(page));
  const int id = cairo_pdf_surface_add_outline(
      FCairo->Surface, parent, ValidUtf8(title).c_str(), link.c_str(),
      open ? CAIRO_PDF_OUTLINE_FLAG_OPEN : static_cast<cairo_pdf_outline_flags_t>(0));
  Check("the outline");
  return id;
}

void TPdfWriter::BeginPage(double widthPt, double heightPt, double unit, TRgb ground,
                           const std::vector<TTextRun>& words) {
  if (FInPage) EndPage();
  cairo_pdf_surface_set_size(FCairo->Surface, widthPt, heightPt);
  ++FPages;
  cairo_t* cr = FCairo->Context;
  cairo_save(cr);
  cairo_scale(cr, unit, unit);
  FUnit = unit;
  FWidth = widthPt / unit;
  FHeight = heightPt / unit;
  FInPage = true;
  DrawHiddenText(words);
  CoverPage(ground);
  // Tags only now: cairo drops what a page holds when the first thing drawn
  // on it is a paint over all of it (as the ground is on a page without
  // words), its tags too. cairo 1.16 writes a link's annotation whole only
  // inside a structure element: without one it points at a structure tree
  // it never writes; it is begun on the first page, once that has its size,
  // as cairo forgets what came before a page's size too.
  if (FPages == 1) cairo_tag_begin(cr, "Document", "");
  const std::string name = "name=" + QuotedTagValue(DestinationName(FPages)) + " x=0 y=0";
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_tag_begin(cr, CAIRO_TAG_DEST, name.c_str());
  cairo_tag_end(cr, CAIRO_TAG_DEST);
  cairo_restore(cr);
  Check("a page");
}

void TPdfWriter::SetPageLabel(const std::string& label) {
  cairo_pdf_surface_set_page_label(FCairo->Surface, ValidUtf8(label).c_str());
  Check("a page label");
}

void TPdfWriter::Place(const TPlace& place) {
  cairo_t* cr = FCairo->Context;
  cairo_translate(cr, place.Left, place.Top);
  if (place.Rotation != 0) cairo_rotate(cr, place.Rotation * Degrees);
  if (place.ScaleX != 1 || place.ScaleY != 1) cairo_scale(cr, place.ScaleX, place.ScaleY);
}

namespace {

// The glyphs of text in cairo's font of the moment, at the origin, with
// the clusters that map them back to the text; false when the font lacks a
// glyph (which Pango's fallback fonts then draw).
struct TGlyphs {
  cairo_glyph_t* Glyphs = nullptr;
  int GlyphCount = 0;
  cairo_text_cluster_t* Clusters = nullptr;
  int ClusterCount = 0;
  cairo_text_cluster_flags_t Flags = cairo_text_cluster_flags_t(0);
  ~TGlyphs() {
    cairo_glyph_free(Glyphs);
    cairo_text_cluster_free(Clusters);
  }
};

bool FontGlyphs(cairo_scaled_font_t* font, const std::string& text, double baseline, TGlyphs& out) {
  if (cairo_scaled_font_text_to_glyphs(font, 0, baseline, text.data(), static_cast<int>(text.size()), &out.Glyphs,
                                       &out.GlyphCount, &out.Clusters, &out.ClusterCount,
                                       &out.Flags) != CAIRO_STATUS_SUCCESS)
    return false;
  for (int i = 0; i < out.GlyphCount; ++i)
    if (out.Glyphs[i].index == 0) return false;
  return true;
}

} // namespace

void TPdfWriter::DrawHiddenText(const std::vector<TTextRun>& runs) {
  if (runs.empty()) return;
  cairo_t* cr = FCairo->Context;
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // The words are mapped to their glyphs by cairo itself, without shaping:
  // nobody sees them, and a page's hundreds of words cost a tenth of Pango's
  // time. Words the font has no glyphs for go through Pango and its fallback
  // fonts.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // The size sets the glyphs' own detail only: each run is then scaled to
  // its box, so that a search hit is marked where it stands.
  constexpr double Size = 10;
  cairo_set_font_size(cr, Size);
  cairo_font_extents_t metrics;
  cairo_font_extents(cr, &metrics);
  std::unique_ptr<TLayout> layout;
  TFontDescription font;
  pango_font_description_set_family(font.Font, "DejaVu Sans, Liberation Sans, sans-serif");
  pango_font_description_set_absolute_size(font.Font, Size * PANGO_SCALE);
  for (const TTextRun& run : runs) {
    if (run.Text.empty() || !(run.Width > 0 && run.Height > 0)) continue;
    const std::string text = ValidUtf8(run.Text);
    TGlyphs glyphs;
    double width = 0, height = 0;
    const bool own = FontGlyphs(cairo_get_scaled_font(cr), text, metrics.ascent, glyphs);
    if (own) {
      cairo_text_extents_t extents;
      cairo_glyph_extents(cr, glyphs.Glyphs, glyphs.GlyphCount, &extents);
      width = extents.x_advance;
      height = metrics.ascent + metrics.descent;
    } else {
      if (!layout) {
        layout = std::make_unique<TLayout>(cr);
        pango_layout_set_font_description(layout->Layout, font.Font);
      }
      pango_layout_set_text(layout->Layout, text.data(), static_cast<int>(text.size()));
      PangoRectangle logical;
      pango_layout_get_extents(layout->Layout, nullptr, &logical);
      width = logical.width / double(PANGO_SCALE);
      height = logical.height / double(PANGO_SCALE);
    }
    if (width <= 0 || height <= 0) continue;
    cairo_save(cr);
    cairo_translate(cr, run.Left, run.Top);
    // One scale both ways: cairo writes a stretched run glyph by glyph, whose
    // gaps text extraction takes for word breaks. The run fits its box.
    const double scale = std::min(run.Width / width, run.Height / height);
    cairo_scale(cr, scale, scale);
    if (own) {
      cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs.Glyphs, glyphs.GlyphCount,
                             glyphs.Clusters, glyphs.ClusterCount, glyphs.Flags);
    } else {
      cairo_move_to(cr, 0, 0);
      pango_cairo_update_layout(cr, layout->Layout);
      pango_cairo_show_layout(cr, layout->Layout);
    }
    cairo_restore(cr);
  }
  cairo_restore(cr);
  Check("the page's text");
}

void TPdfWriter::CoverPage(TRgb colour) {
  // A solid colour painted over the whole page would let cairo drop every
  // drawing under it, the hidden text too; a pixel's picture is kept.
  TSurface pixel(OnePixel(colour));
  cairo_t* cr = FCairo->Context;
  cairo_save(cr);
  cairo_scale(cr, FWidth, FHeight);
  cairo_set_source_surface(cr, pixel.Surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  Check("the page");
}

void TPdfWriter::DrawJpeg(const std::string& bytes, int width, int height, const TPlace& place) {
  if (width <= 0 || height <= 0) return;
  TSurface pixel(OnePixel({}));
  auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
  if (copy == nullptr) throw Exception("Cannot write \"" + FPath + "\": out of memory for a picture");
  std::memcpy(copy, bytes.data(), bytes.size());
  cairo_surface_set_mime_data(pixel.Surface, CAIRO_MIME_TYPE_JPEG, copy, bytes.size(), std::free, copy);
  cairo_t* cr = FCairo->Context;
  cairo_save(cr);
  Place(place);
  cairo_scale(cr, place.Width, place.Height);
  cairo_set_source_surface(cr, pixel.Surface, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  Check("a picture");
}

void TPdfWriter::DrawPixels(const TRgbaPixels& pixels, const TPlace& place) {
  if (pixels.Width <= 0 || pixels.Height <= 0) return;
  TSurface image(cairo_image_surface_create(pixels.HasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, pixels.Width,
                                            pixels.Height));
  if (cairo_surface_status(image.Surface) != CAIRO_STATUS_SUCCESS)
    throw Exception("Cannot write \"" + FPath + "\": a picture of " + std::to_string(pixels.Width) + " x " +
                    std::to_string(pixels.Height) + ": " + cairo_status_to_string(cairo_surface_status(image.Surface)));
  cairo_surface_flush(image.Surface);
  unsigned char* data = cairo_image_surface_get_data(image.Surface);
  const int stride = cairo_image_surface_get_stride(image.Surface);
  for (int y = 0; y < pixels.Height; ++y) {
    const uint8_t* from = pixels.Rgba.data() + size_t(y) * size_t(pixels.Width) * 4;
    auto* to = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < pixels.Width; ++x, from += 4) {
      const uint32_t a = pixels.HasAlpha ? from[3] : 255;
      // cairo's pixels are premultiplied.
      const auto times = [a](uint8_t v) { return (uint32_t(v) * a + 127) / 255; };
      to[x] = (a << 24) | (times(from[0]) << 16) | (times(from[1]) << 8) | times(from[2]);
    }
  }
  cairo_surface_mark_dirty(image.Surface);
  cairo_t* cr = FCairo->Context;
  cairo_save(cr);
  Place(place);
  cairo_scale(cr, place.Width / pixels.Width, place.Height / pixels.Height);
  cairo_set_source_surface(cr, image.Surface, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  Check("a picture");
}

void TPdfWriter::FillBox(const TPlace& place, TRgb colour, double alpha) {
  cairo_t* cr = FCairo->Context;
  cairo_save(cr);
  Place(place);
  if (alpha >= 1) {
    // Opaque, as a pixel's picture: see CoverPage.
    TSurface pixel(OnePixel(colour));
    cairo_scale(cr, place.Width, place.Height);
    cairo_set_source_surface(cr, pixel.Surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
  } else {
    cairo_rectangle(cr, 0, 0, place.Width, place.Height);
    cairo_set_source_rgba(cr, colour.Red / 255.0, colour.Green / 255.0, colour.Blue / 255.0, std::max(alpha, 0.0));
    cairo_fill(cr);
  }
  cairo_restore(cr);
  Check("an area");
}

void TPdfWriter::DrawText(const std::string& text, const TTextStyle& style, const TPlace& place) {
  cairo_t* cr = FCairo->Context;
  cairo_save(cr);
  Place(place);
  TLayout layout(cr);
  TFontDescription font;
  pango_font_description_set_family(font.Font, style.Families.c_str());
  pango_font_description_set_absolute_size(font.Font, std::max(style.Size, 0.1) * PANGO_SCALE);
  pango_font_description_set_weight(font.Font, style.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(font.Font, style.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout.Layout, font.Font);
  if (place.Width > 0) {
    pango_layout_set_width(layout.Layout, static_cast<int>(place.Width * PANGO_SCALE));
    pango_layout_set_wrap(layout.Layout, PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_alignment(layout.Layout, style.Align == "center"  ? PANGO_ALIGN_CENTER
                                            : style.Align == "right" ? PANGO_ALIGN_RIGHT
                                                                     : PANGO_ALIGN_LEFT);
  pango_layout_set_justify(layout.Layout, style.Align == "justify");
  if (style.Underline) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout.Layout, attributes);
    pango_attr_list_unref(attributes);
  }
  const std::string valid = ValidUtf8(text);
  pango_layout_set_text(layout.Layout, valid.data(), static_cast<int>(valid.size()));
  cairo_set_source_rgb(cr, style.Colour.Red / 255.0, style.Colour.Green / 255.0, style.Colour.Blue / 255.0);
  cairo_move_to(cr, 0, 0);
  pango_cairo_update_layout(cr, layout.Layout);
  pango_cairo_show_layout(cr, layout.Layout);
  cairo_restore(cr);
  Check("a text");
}

namespace {

// The link's rectangle in points, as cairo's tag wants it.
std::string RectAttribute(const TPlace& box, double unit) {
  char rect[160];
  std::snprintf(rect, sizeof rect, "rect=[%.3f %.3f %.3f %.3f]", box.Left * unit, box.Top * unit, box.Width * unit,
                box.Height * unit);
  return rect;
}

} // namespace

void TPdfWriter::LinkToPage(const TPlace& box, int page) {
  cairo_t* cr = FCairo->Context;
  const std::string attributes = RectAttribute(box, FUnit) + " dest=" + QuotedTagValue(DestinationName(page));
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_tag_begin(cr, CAIRO_TAG_LINK, attributes.c_str());
  cairo_tag_end(cr, CAIRO_TAG_LINK);
  cairo_restore(cr);
  Check("a link");
}

void TPdfWriter::LinkToUri(const TPlace& box, const std::string& uri) {
  cairo_t* cr = FCairo->Context;
  std::string escaped;
  for (char c : uri) escaped += c == '\\' ? std::string("%5C") : std::string(1, c);
  const std::string attributes = RectAttribute(box, FUnit) + " uri=" + QuotedTagValue(escaped);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_tag_begin(cr, CAIRO_TAG_LINK, attributes.c_str());
  cairo_tag_end(cr, CAIRO_TAG_LINK);
  cairo_restore(cr);
  Check("a link");
}

void TPdfWriter::EndPage() {
  if (!FInPage) return;
  cairo_restore(FCairo->Context);
  cairo_show_page(FCairo->Context);
  FInPage = false;
  Check("a page");
}

void TPdfWriter::Finish() {
  if (FPages == 0) throw Exception("Cannot write \"" + FPath + "\": a document needs a page");
  EndPage();
  cairo_tag_end(FCairo->Context, "Document");
  Check("the document");
  cairo_destroy(FCairo->Context);
  FCairo->Context = nullptr;
  cairo_surface_finish(FCairo->Surface);
  Check("the end of the document");
  FCairo->Flush();
  if (FCairo->Error == 0 && !FLanguage.empty()) AddLanguage();
  if (FCairo->Error == 0 && ::close(FCairo->File) != 0) FCairo->Error = errno;
  FCairo->File = -1;
  Check("the end of the document");
}

void TPdfWriter::AddLanguage() {
  const int file = FCairo->File;
  int error = 0;
  const TPdfRead read = [file, &error](uint64_t offset, size_t length) {
    std::string bytes(length, '\0');
    size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(file, bytes.data() + done, length - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
  };
  const std::optional<std::string> update = LanguageUpdate(read, FCairo->Written, FLanguage);
  if (error != 0) FCairo->Error = error;
  if (!update || error != 0) return;
  FCairo->Buffer = *update;
  if (FCairo->Flush()) FLanguageWritten = true;
}

} // namespace ldk
