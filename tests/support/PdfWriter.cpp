/*
 * Composes a whole PDF file as a string. Build reserves object numbers for the catalog, the page
 * tree and each page before it writes bodies, so that links, outline entries and named
 * destinations can refer to pages in either direction. It then adds fonts, page contents and
 * navigation to a TObjects, whose Write lays the bodies out and derives the cross-reference table
 * from their offsets. The helpers in front turn numbers and UTF-8 text into PDF syntax. Characters
 * set in DejaVu Sans are gathered from all pages first, because the font's widths and its map back
 * to Unicode are made from that set.
 */
#include "support/PdfWriter.h"
#include "support/TrueTypeFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <iterator>
#include <set>
#include <stdexcept>

#include <zlib.h>

namespace ldk::test {

namespace {

// Read only when some text asks for DejaVuSans; other fixtures do not depend on this file.
const char* const DejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Decodes UTF-8 by the lead byte, which tells how many bytes follow, each adding six bits: C3 A9
// gives 3, then 3 * 64 + 0x29 = 0xE9. The input has to be valid UTF-8; the inner loop merely stops
// at the end of the string if a sequence is cut short.
std::u32string Utf32(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k <= extra && i + size_t(k) < text.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
    out.push_back(code);
    i += size_t(extra) + 1;
  }
  return out;
}

// Uses fixed notation because PDF numbers have no exponent. The three decimals guarantee a point,
// so stripping zeros cannot eat into the whole part: 100 becomes 100.000, then 100.
std::string Number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  std::string text(buffer);
  for (char& c : text)
    if (c == ',')
      c = '.'; // whatever the test's locale
  while (text.back() == '0')
    text.pop_back();
  if (text.back() == '.')
    text.pop_back();
  return text;
}

std::string Hex4(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04X", value & 0xFFFF);
  return buffer;
}

// A text string: PDFDocEncoding for ASCII, else UTF-16BE with its mark.
std::string TextString(const std::string& utf8) {
  const std::u32string text = Utf32(utf8);
  bool ascii = true;
  for (char32_t c : text)
    ascii = ascii && c < 0x80;
  if (ascii) {
    std::string out = "(";
    for (char c : utf8) {
      if (c == '(' || c == ')' || c == '\\')
        out += '\\';
      out += c;
    }
    return out + ")";
  }
  std::string out = "<FEFF";
  for (char32_t c : text) {
    // Beyond U+FFFF, UTF-16 needs a surrogate pair: U+1F600 leaves v = 0xF600, which gives D83D
    // and DE00.
    if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      out += Hex4(0xD800 + (v >> 10)) + Hex4(0xDC00 + (v & 0x3FF));
    } else {
      out += Hex4(unsigned(c));
    }
  }
  return out + ">";
}

// Writes one byte per character, for the fonts with WinAnsiEncoding and for URIs. Characters above
// U+00FF become a question mark.
std::string Latin1String(const std::string& utf8) {
  std::string out = "(";
  for (char32_t c : Utf32(utf8)) {
    const char byte = c < 0x100 ? char(c) : '?';
    if (byte == '(' || byte == ')' || byte == '\\')
      out += '\\';
    out += byte;
  }
  return out + ")";
}

std::string Deflated(const std::string& data) {
  // compressBound is the worst case; compress2 replaces size with the length really used, and the
  // string is cut to it afterwards.
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                uLong(data.size()), 6) != Z_OK)
    throw std::runtime_error("cannot compress a fixture stream");
  out.resize(size);
  return out;
}

// Holds object bodies, where object number n is entry n - 1, as number 0 belongs to the free list.
// Reserve gives out a number before its body exists, which lets objects refer to each other in
// cycles; each reserved number needs a Set before Write.
class TObjects {
public:
  int Reserve() {
    Bodies.emplace_back();
    return int(Bodies.size());
  }
  void Set(int id, std::string body) { Bodies[size_t(id - 1)] = std::move(body); }
  int Add(std::string body) {
    const int id = Reserve();
    Set(id, std::move(body));
    return id;
  }
  static std::string Stream(const std::string& dict, const std::string& data) {
    // Length counts the data alone; the line break before endstream is not part of it.
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  }
  std::string Write(int root, int info) const {
    // The comment with four bytes above 127 marks the file as binary for tools that would
    // otherwise treat it as text.
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < Bodies.size(); ++i) {
      // Taken before the object is appended, so it is the byte offset of the object's first digit
      // from the start of the file.
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + Bodies[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // Entry 0 is the head of the free list, hence one entry more than there are bodies.
    out += "xref\n0 " + std::to_string(Bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
      char line[32];
      // Each entry has to be exactly 20 bytes, the space before the line break included, because
      // readers compute an entry's place from its number.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(Bodies.size() + 1) + " /Root " + std::to_string(root) + " 0 R";
    if (info > 0)
      out += " /Info " + std::to_string(info) + " 0 R";
    out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

private:
  std::vector<std::string> Bodies;
};

std::string Ref(int id) { return std::to_string(id) + " 0 R"; }

} // namespace

std::string TPdfFixture::Build() const {
  TObjects objects;
  const int catalog = objects.Reserve();
  const int pagesId = objects.Reserve();
  std::vector<int> pageIds;
  for (size_t i = 0; i < Pages.size(); ++i)
    pageIds.push_back(objects.Reserve());
  // page counts from 0. at throws std::out_of_range for a page that does not exist, including the
  // default -1 of a link without any target. The three nulls leave the reader's position and zoom
  // unchanged.
  auto destination = [&](int page) { return "[" + Ref(pageIds.at(size_t(page))) + " /XYZ null null null]"; };

  // The standard fonts and, when a page uses it, DejaVu Sans with the
  // glyphs of every character the document writes in it.
  const char* const standard[] = {"Helvetica", "Times-Roman", "Courier"};
  // The resource names F1 to F3 follow the order of standard, and the text loop below picks its
  // font by the same index.
  std::string fontResources;
  for (int i = 0; i < 3; ++i)
    fontResources += " /F" + std::to_string(i + 1) + " " +
                     Ref(objects.Add(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + standard[i] +
                                     " /Encoding /WinAnsiEncoding >>"));
  std::set<char32_t> dejaVuChars;
  for (const auto& page : Pages)
    for (const auto& text : page.Texts)
      if (text.Font == "DejaVuSans")
        for (char32_t c : Utf32(text.Text))
          dejaVuChars.insert(c);
  std::unique_ptr<TTrueTypeFont> dejaVu;
  if (!dejaVuChars.empty()) {
    dejaVu = std::make_unique<TTrueTypeFont>(ReadFontFile(DejaVuPath));
    // Length1 is the size of the font before compression, whereas Length, added by Stream, is the
    // compressed size.
    const int file = objects.Add(TObjects::Stream(
        "/Filter /FlateDecode /Length1 " + std::to_string(dejaVu->Data().size()), Deflated(dejaVu->Data())));
    const int descriptor = objects.Add(
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 " +
        Ref(file) + " >>");
    std::string widths, unicode;
    for (char32_t c : dejaVuChars) {
      // Glyph numbers serve as character codes in this font, so widths are listed by glyph, and
      // the unicode lines lead from the glyph back to the character for text extraction.
      const unsigned glyph = dejaVu->Glyph(c);
      widths += std::to_string(glyph) + " [" + std::to_string(dejaVu->Advance(glyph)) + "] ";
      unicode += "<" + Hex4(glyph) + "> <" + Hex4(unsigned(c)) + ">\n";
    }
    // With an Identity CIDToGIDMap here and Identity-H in the Type0 font, the two-byte codes in
    // page contents select glyphs directly.
    const int cidFont = objects.Add(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
        Ref(descriptor) + " /CIDToGIDMap /Identity /DW 1000 /W [" + widths + "] >>");
    const std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                             "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                             "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                             "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                             std::to_string(dejaVuChars.size()) + " beginbfchar\n" + unicode +
                             "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const int toUnicode = objects.Add(TObjects::Stream("", cmap));
    fontResources += " /F4 " + Ref(objects.Add("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding "
                                               "/Identity-H /DescendantFonts [" +
                                               Ref(cidFont) + "] /ToUnicode " + Ref(toUnicode) + " >>"));
  }
  // One font dictionary serves all pages; each page refers to it by number.
  const int fonts = objects.Add("<<" + fontResources + " >>");

  for (size_t i = 0; i < Pages.size(); ++i) {
    const TPdfFixturePage& page = Pages[i];
    // Later operators paint over earlier ones, so the order fills, images, text decides what stays
    // visible.
    std::string content;
    for (const auto& fill : page.Fills)
      content += Number(fill.Grey) + " g " + Number(fill.X) + " " + Number(fill.Y) + " " + Number(fill.Width) +
                 " " + Number(fill.Height) + " re f\n";
    std::string images;
    for (size_t k = 0; k < page.Images.size(); ++k) {
      const TPdfImage& image = page.Images[k];
      std::string rgb = image.Rgb;
      if (rgb.empty()) {
        // The grain depends only on Seed and the position, so a fixture comes out the same on each
        // run. Adding 1 keeps seed 0 from starting at state 0, and unsigned arithmetic wraps by
        // definition.
        unsigned state = image.Seed * 2654435761u + 1u;
        for (int y = 0; y < image.PixelsHigh; ++y)
          for (int x = 0; x < image.PixelsWide; ++x)
            for (int band = 0; band < 3; ++band) {
              state = state * 1103515245u + 12345u;
              // A gradient plus noise of 0 to 39, wrapped to a byte. At x = 32 of 64, y = 10 and
              // band 2 the gradient is 127 + 30 + 120 = 277, so the value lies between 21 and 60.
              rgb += char((x * 255 / std::max(1, image.PixelsWide) + y * 3 + band * 60 + int((state >> 16) % 40)) & 0xFF);
            }
      }
      const int id = objects.Add(TObjects::Stream(
          "/Type /XObject /Subtype /Image /Width " + std::to_string(image.PixelsWide) + " /Height " +
              std::to_string(image.PixelsHigh) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
          Deflated(rgb)));
      // Names restart at Im0 on each page, which is fine as each page has its own XObject
      // dictionary.
      const std::string name = "/Im" + std::to_string(k);
      images += " " + name + " " + Ref(id);
      // An image fills the unit square, so the matrix scales it to its size and moves it to its
      // corner. q and Q confine that matrix to this image.
      content += "q " + Number(image.Width) + " 0 0 " + Number(image.Height) + " " + Number(image.X) + " " +
                 Number(image.Y) + " cm " + name + " Do Q\n";
    }
    // Back to black, since the grey of the last fill would otherwise colour the text.
    content += "0 g\n";
    for (const auto& text : page.Texts) {
      // Stays Helvetica when the font's name matches none of the known ones.
      std::string font = "/F1";
      // The string has to suit the font selected: glyph numbers in hex for DejaVu Sans, single
      // bytes for the others.
      const auto show = [&](const std::string& part) {
        if (text.Font != "DejaVuSans")
          return Latin1String(part);
        std::string hex = "<";
        for (char32_t c : Utf32(part))
          hex += Hex4(dejaVu->Glyph(c));
        return hex + ">";
      };
      if (text.Font == "DejaVuSans")
        font = "/F4";
      for (int k = 0; k < 3; ++k)
        if (text.Font == standard[k])
          font = "/F" + std::to_string(k + 1);
      std::string shown;
      if (text.WordGap > 0) {
        shown = "[";
        size_t from = 0;
        // Numbers in a TJ array are subtracted from the position, so the gap is negated to move
        // right: a b with a gap of 300 becomes [(a) -300 (b)] TJ. Two spaces in a row give an
        // empty string between two gaps.
        for (size_t at = text.Text.find(' '); at != std::string::npos; from = at + 1, at = text.Text.find(' ', from))
          shown += show(text.Text.substr(from, at - from)) + " " + Number(-text.WordGap) + " ";
        shown += show(text.Text.substr(from)) + "] TJ";
      } else {
        shown = show(text.Text) + " Tj";
      }
      // BT resets the text matrix, so this offset from the origin acts as an absolute position.
      std::string place = Number(text.X) + " " + Number(text.Y) + " Td ";
      if (text.Angle != 0) {
        const double turn = text.Angle * 3.14159265358979323846 / 180;
        // A rotation matrix with the baseline's start as its offset; 90 degrees gives 0 1 -1 0 X
        // Y. Tm replaces the matrix, so no Td is needed.
        place = Number(std::cos(turn)) + " " + Number(std::sin(turn)) + " " + Number(-std::sin(turn)) + " " +
                Number(std::cos(turn)) + " " + Number(text.X) + " " + Number(text.Y) + " Tm ";
      }
      content += "BT " + font + " " + Number(text.Size) + " Tf " + place + shown + " ET\n";
    }
    const int contents = objects.Add(TObjects::Stream("/Filter /FlateDecode", Deflated(content)));
    std::string annots;
    for (const auto& link : page.Links) {
      std::string annot = "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" + Number(link.X0) + " " +
                          Number(link.Y0) + " " + Number(link.X1) + " " + Number(link.Y1) + "]";
      // The first target set wins: Uri, then Named, then Page. Goto has no effect on a Uri link.
      if (!link.Uri.empty())
        annot += " /A << /S /URI /URI " + Latin1String(link.Uri) + " >>";
      else if (!link.Named.empty())
        annot += link.Goto ? " /A << /S /GoTo /D " + TextString(link.Named) + " >>" : " /Dest " + TextString(link.Named);
      else if (link.Goto)
        annot += " /A << /S /GoTo /D " + destination(link.Page) + " >>";
      else
        annot += " /Dest " + destination(link.Page);
      annots += Ref(objects.Add(annot + " >>")) + " ";
    }
    std::string dict = "<< /Type /Page /Parent " + Ref(pagesId) + " /MediaBox [0 0 " + Number(page.Width) + " " +
                       Number(page.Height) + "] /Resources << /Font " + Ref(fonts) +
                       (images.empty() ? "" : " /XObject <<" + images + " >>") + " >> /Contents " + Ref(contents);
    if (page.Rotate != 0)
      dict += " /Rotate " + std::to_string(page.Rotate);
    if (!annots.empty())
      dict += " /Annots [" + annots + "]";
    // Set last, as the dictionary needs the numbers of the contents and annotations. For a damaged
    // page those objects are still in the file, but the page no longer refers to them.
    objects.Set(pageIds[i], page.Damaged ? "null" : dict + " >>");
  }
  std::string kids;
  for (int id : pageIds)
    kids += Ref(id) + " ";
  objects.Set(pagesId, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Pages.size()) + " >>");

  std::string catalogDict = "<< /Type /Catalog /Pages " + Ref(pagesId);
  if (!Outline.empty()) {
    // Reserved before the entries are written, because the top level names it as parent.
    const int outlines = objects.Reserve();
    // Each level's entries, linked to their parent and to each other.
    std::function<std::pair<int, int>(const std::vector<TPdfFixtureOutline>&, int)> level =
        [&](const std::vector<TPdfFixtureOutline>& items, int parent) {
          // Numbers for the whole level are reserved before any body is written, since Next points
          // at an entry that comes later. items must not be empty, as front and back are taken at
          // the end; both calls check this first.
          std::vector<int> ids;
          for (size_t k = 0; k < items.size(); ++k)
            ids.push_back(objects.Reserve());
          for (size_t k = 0; k < items.size(); ++k) {
            const auto& item = items[k];
            std::string body = "<< /Title " + TextString(item.Title) + " /Parent " + Ref(parent);
            if (k > 0)
              body += " /Prev " + Ref(ids[k - 1]);
            if (k + 1 < items.size())
              body += " /Next " + Ref(ids[k + 1]);
            // Named takes precedence over Page. An entry with neither gets no destination and
            // serves as a plain heading.
            if (!item.Named.empty())
              body += " /Dest " + TextString(item.Named);
            else if (item.Page >= 0)
              body += " /Dest " + destination(item.Page);
            if (!item.Children.empty()) {
              const auto [first, last] = level(item.Children, ids[k]);
              body += " /First " + Ref(first) + " /Last " + Ref(last) + " /Count " +
                      std::to_string(item.Children.size());
            }
            objects.Set(ids[k], body + " >>");
          }
          return std::make_pair(ids.front(), ids.back());
        };
    const auto [first, last] = level(Outline, outlines);
    objects.Set(outlines, "<< /Type /Outlines /First " + Ref(first) + " /Last " + Ref(last) + " /Count " +
                              std::to_string(Outline.size()) + " >>");
    catalogDict += " /Outlines " + Ref(outlines);
  }
  if (!Labels.empty()) {
    std::string nums;
    // Entries go out in the order given, and the keys of a number tree must rise, so Labels has to
    // be listed by FirstPage. Style r from page 0 without a prefix gives 0 << /S /r >>.
    for (const auto& label : Labels) {
      nums += std::to_string(label.FirstPage) + " <<";
      if (label.Style != 0)
        nums += std::string(" /S /") + label.Style;
      if (!label.Prefix.empty())
        nums += " /P " + TextString(label.Prefix);
      // A range starts at 1 by default, so St is written only for other values.
      if (label.Start != 1)
        nums += " /St " + std::to_string(label.Start);
      nums += " >> ";
    }
    catalogDict += " /PageLabels << /Nums [" + nums + "] >>";
  }
  if (!NamedDestinations.empty()) {
    std::string names;
    for (const auto& [name, page] : NamedDestinations) // sorted, as a name tree must be
      names += TextString(name) + " " + destination(page) + " ";
    catalogDict += " /Names << /Dests << /Names [" + names + "] >> >>";
  }
  if (!Language.empty())
    catalogDict += " /Lang " + TextString(Language);
  // The catalog was reserved first but is set only now, when the optional entries for outline,
  // labels, names and language have been collected.
  objects.Set(catalog, catalogDict + " >>");
  // 0 is no valid object number, so Write takes it to mean that the trailer gets no Info entry.
  int info = 0;
  if (!Title.empty() || !Author.empty()) {
    std::string body = "<<";
    if (!Title.empty())
      body += " /Title " + TextString(Title);
    if (!Author.empty())
      body += " /Author " + TextString(Author);
    info = objects.Add(body + " >>");
  }
  return objects.Write(catalog, info);
}

} // namespace ldk::test
