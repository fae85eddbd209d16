/*
 * Turns the messages into bytes and back. The Encode functions fill a TWriter, whose Frame sets
 * the length in front; on the other side PdfFrameLength tells when a frame is whole and
 * DecodePdfMessage reads its payload through a TReader. The Put and Get helpers are pairs that
 * must name the same fields in the same order, as the bytes carry no field names. A change to one
 * of a pair, or to a smallest size used in a count's check, needs the same change in the other.
 */
#include "pdf/PdfProtocol.h"

#include <cmath>
#include <cstring>

#include "text/Errors.h"

namespace ldk {

namespace {

// Deeper outlines are cut by the worker; a frame with more is refused.
constexpr uint32_t MaxOutlineDepth = 64;

[[noreturn]] void Refuse(const std::string& what) { throw Exception("PDF worker message: " + what); }

// Builds one frame. The first 4 bytes are held free for the length, which is known only once the
// payload is complete.
class TWriter {
public:
  explicit TWriter(TPdfMessageKind kind) {
    Bytes.assign(4, '\0');
    U8(uint8_t(kind));
  }
  void U8(uint8_t value) { Bytes.push_back(char(value)); }
  // Lowest byte first, by shifts, so the result does not depend on the machine's byte order: 258
  // is written 02 01 00 00.
  void U32(uint32_t value) {
    for (int i = 0; i < 4; ++i)
      Bytes.push_back(char(value >> (8 * i)));
  }
  void I32(int32_t value) { U32(uint32_t(value)); }
  void I64(int64_t value) {
    U32(uint32_t(uint64_t(value)));
    U32(uint32_t(uint64_t(value) >> 32));
  }
  // The bits are copied with memcpy because reading a double through an integer pointer is
  // undefined behaviour.
  void F64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    I64(int64_t(bits));
  }
  // The length is cut to 32 bits, but a text too long for that also makes the frame too long, so
  // Frame refuses it before the wrong length can be sent.
  void Str(const std::string& text) {
    U32(uint32_t(text.size()));
    Bytes += text;
  }
  void Count(size_t count) { U32(uint32_t(count)); }
  // Moves the bytes out, so a writer gives its frame once. The length leaves out its own 4 bytes.
  std::string Frame() {
    const size_t length = Bytes.size() - 4;
    if (length > MaxPdfFrameBytes)
      Refuse("a frame of " + std::to_string(length) + " bytes exceeds the " + std::to_string(MaxPdfFrameBytes) +
             " a frame may hold");
    for (int i = 0; i < 4; ++i)
      Bytes[size_t(i)] = char(uint32_t(length) >> (8 * i));
    return std::move(Bytes);
  }

private:
  std::string Bytes;
};

// Reads a payload from front to back without owning it, so the bytes must outlive the reader. Pos
// stays at or below the size, which is why the subtractions in Need and Count cannot wrap round.
class TReader {
public:
  explicit TReader(std::string_view bytes) : Bytes(bytes) {}

  uint8_t U8() {
    Need(1, "a byte");
    return uint8_t(Bytes[Pos++]);
  }
  uint32_t U32() {
    Need(4, "a number");
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      value |= uint32_t(uint8_t(Bytes[Pos++])) << (8 * i);
    return value;
  }
  int32_t I32() { return int32_t(U32()); }
  // The low half comes first, as TWriter writes it.
  int64_t I64() {
    const uint64_t low = U32();
    const uint64_t high = U32();
    return int64_t(low | (high << 32));
  }
  double F64(const char* what) {
    const uint64_t bits = uint64_t(I64());
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // NaN must go here: it compares false with everything, so later checks such as Width <= 0
    // would let it pass.
    if (!std::isfinite(value))
      Refuse(std::string(what) + " is not a finite number");
    return value;
  }
  std::string Str(const char* what) {
    const uint32_t length = U32();
    Need(length, what);
    std::string text(Bytes.substr(Pos, length));
    Pos += length;
    return text;
  }
  // A count of items of at least itemBytes each, checked against the bytes
  // left before the caller reserves room for them.
  uint32_t Count(size_t itemBytes, const char* what) {
    const uint32_t count = U32();
    // Multiplied in 64 bits, so a huge count cannot wrap to a small product. With 100 bytes left
    // and words of at least 36 bytes, 2 words pass (72) and 3 are refused (108).
    if (uint64_t(count) * itemBytes > Bytes.size() - Pos)
      Refuse(std::to_string(count) + " " + what + " do not fit in the " + std::to_string(Bytes.size() - Pos) +
             " bytes left");
    return count;
  }
  // Lets -1 through as "no page"; callers that need a real page refuse it themselves.
  int32_t Index(const char* what) {
    const int32_t value = I32();
    if (value < -1)
      Refuse(std::string(what) + " " + std::to_string(value) + " is not a page");
    return value;
  }
  void End() {
    if (Pos != Bytes.size())
      Refuse(std::to_string(Bytes.size() - Pos) + " bytes after the message's end");
  }

private:
  void Need(size_t count, const char* what) {
    // Compares with the bytes left rather than adding count to Pos, a sum that could overflow.
    if (count > Bytes.size() - Pos)
      Refuse(std::string(what) + " of " + std::to_string(count) + " bytes is cut off at byte " +
             std::to_string(Pos) + " of " + std::to_string(Bytes.size()));
  }

  std::string_view Bytes;
  size_t Pos = 0;
};

// Smallest encodings, for the counts' checks.
constexpr size_t BoxBytes = 32;
// An empty text still takes its 4-byte length.
constexpr size_t StrBytes = 4;

void PutBox(TWriter& out, const TPdfBox& box) {
  out.F64(box.X);
  out.F64(box.Y);
  out.F64(box.Width);
  out.F64(box.Height);
}

TPdfBox GetBox(TReader& in) {
  TPdfBox box;
  box.X = in.F64("a box's x");
  box.Y = in.F64("a box's y");
  box.Width = in.F64("a box's width");
  box.Height = in.F64("a box's height");
  return box;
}

void PutShape(TWriter& out, const TPdfPageShape& shape) {
  out.F64(shape.Width);
  out.F64(shape.Height);
  out.I32(shape.Rotation);
}

TPdfPageShape GetShape(TReader& in) {
  TPdfPageShape shape;
  shape.Width = in.F64("a page's width");
  shape.Height = in.F64("a page's height");
  shape.Rotation = in.I32();
  // Checked here so that code using a decoded shape can rely on one of four rotations and on a
  // positive area.
  if (shape.Rotation != 0 && shape.Rotation != 90 && shape.Rotation != 180 && shape.Rotation != 270)
    Refuse("a rotation of " + std::to_string(shape.Rotation) + " degrees");
  if (shape.Width <= 0 || shape.Height <= 0)
    Refuse("a page without an area");
  return shape;
}

void PutStrings(TWriter& out, const std::vector<std::string>& list) {
  out.Count(list.size());
  for (const auto& text : list)
    out.Str(text);
}

std::vector<std::string> GetStrings(TReader& in, const char* what) {
  // Count has checked the number against the bytes left before the vector is made.
  std::vector<std::string> list(in.Count(StrBytes, what));
  for (auto& text : list)
    text = in.Str(what);
  return list;
}

// Writes an entry, then its children, depth first; the top level is depth 1. The depth check
// passes over empty lists, because an entry at level 64 still writes its empty list of children at
// depth 65.
void PutOutline(TWriter& out, const std::vector<TPdfOutlineItem>& items, uint32_t depth) {
  if (!items.empty() && depth > MaxOutlineDepth)
    Refuse("an outline deeper than " + std::to_string(MaxOutlineDepth) + " levels");
  out.Count(items.size());
  for (const auto& item : items) {
    out.Str(item.Title);
    out.I32(item.TargetPage);
    PutOutline(out, item.Children, depth + 1);
  }
}

std::vector<TPdfOutlineItem> GetOutline(TReader& in, uint32_t depth) {
  // The smallest entry is 12 bytes: the title's length, the target page and the count of children,
  // 4 each.
  std::vector<TPdfOutlineItem> items(in.Count(StrBytes + 8, "outline entries"));
  // Bounds the recursion, which the incoming bytes would otherwise control.
  if (!items.empty() && depth > MaxOutlineDepth)
    Refuse("an outline deeper than " + std::to_string(MaxOutlineDepth) + " levels");
  for (auto& item : items) {
    item.Title = in.Str("an outline title");
    item.TargetPage = in.Index("an outline entry's page");
    item.Children = GetOutline(in, depth + 1);
  }
  return items;
}

void PutRender(TWriter& out, const TPdfRender& render) {
  // Bit 0 asks for the picture and bit 1 for the words, so both together are 3.
  out.U8(uint8_t((render.Picture ? 1 : 0) | (render.Words ? 2 : 0)));
  out.I32(render.Width);
  out.I32(render.Height);
  out.F64(render.Dpi);
  out.I32(render.Quality);
  out.I32(render.MaxSide);
  out.I64(render.MaxPixels);
}

TPdfRender GetRender(TReader& in) {
  TPdfRender render;
  const uint8_t flags = in.U8();
  render.Picture = (flags & 1) != 0;
  render.Words = (flags & 2) != 0;
  render.Width = in.I32();
  render.Height = in.I32();
  render.Dpi = in.F64("the resolution");
  render.Quality = in.I32();
  render.MaxSide = in.I32();
  render.MaxPixels = in.I64();
  // Width and Height may be 0, which means that size was not asked for. The other settings need a
  // positive value, and the quality lies between 1 and 100.
  if (render.Width < 0 || render.Height < 0 || render.Dpi <= 0 || render.Quality < 1 || render.Quality > 100 || render.MaxSide < 1 ||
      render.MaxPixels < 1)
    Refuse("a picture's settings out of range");
  return render;
}

void PutPage(TWriter& out, const TPdfPage& page) {
  out.I32(page.Index);
  PutShape(out, page.Shape);
  out.Str(page.Text);
  out.Count(page.Words.size());
  for (const auto& word : page.Words) {
    out.Str(word.Text);
    PutBox(out, word.Box);
  }
  out.Count(page.Links.size());
  for (const auto& link : page.Links) {
    PutBox(out, link.Box);
    out.I32(link.TargetPage);
    out.Str(link.Url);
  }
  out.I32(page.Picture.Width);
  out.I32(page.Picture.Height);
  out.Str(page.Picture.Jpeg);
  PutStrings(out, page.Warnings);
}

TPdfPage GetPage(TReader& in) {
  TPdfPage page;
  page.Index = in.Index("a page");
  // Index accepts -1, but a page that was read must say which one it is.
  if (page.Index < 0)
    Refuse("a page without an index");
  page.Shape = GetShape(in);
  page.Text = in.Str("a page's text");
  page.Words.resize(in.Count(StrBytes + BoxBytes, "words"));
  for (auto& word : page.Words) {
    word.Text = in.Str("a word");
    word.Box = GetBox(in);
  }
  // At least 40 bytes a link: the box 32, the target page 4 and the address's length 4.
  page.Links.resize(in.Count(BoxBytes + 4 + StrBytes, "links"));
  for (auto& link : page.Links) {
    link.Box = GetBox(in);
    link.TargetPage = in.Index("a link's page");
    link.Url = in.Str("a link's address");
  }
  page.Picture.Width = in.I32();
  page.Picture.Height = in.I32();
  page.Picture.Jpeg = in.Str("a page's picture");
  // A picture is there as a whole or not at all; bytes without a size, or a size without bytes,
  // are refused.
  const bool none = page.Picture.Jpeg.empty() && page.Picture.Width == 0 && page.Picture.Height == 0;
  const bool some = !page.Picture.Jpeg.empty() && page.Picture.Width > 0 && page.Picture.Height > 0;
  if (!none && !some)
    Refuse("a picture of " + std::to_string(page.Picture.Width) + " x " + std::to_string(page.Picture.Height) +
           " pixels in " + std::to_string(page.Picture.Jpeg.size()) + " bytes");
  page.Warnings = GetStrings(in, "warnings");
  return page;
}

} // namespace

std::string EncodePdfOpen(const TPdfOpenRequest& request) {
  TWriter out(TPdfMessageKind::Open);
  out.Str(request.Path);
  out.Str(request.Password);
  return out.Frame();
}

std::string EncodePdfPageRequest(const TPdfPageRequest& request) {
  TWriter out(TPdfMessageKind::Page);
  out.I32(request.Index);
  PutRender(out, request.Render);
  return out.Frame();
}

std::string EncodePdfOpened(const TPdfDocument& document) {
  TWriter out(TPdfMessageKind::Opened);
  out.Str(document.Title);
  out.Str(document.Author);
  out.Str(document.Language);
  out.Count(document.Pages.size());
  for (const auto& shape : document.Pages)
    PutShape(out, shape);
  PutStrings(out, document.PageLabels);
  PutOutline(out, document.Outline, 1);
  PutStrings(out, document.Warnings);
  return out.Frame();
}

std::string EncodePdfOpenFailed(const TPdfOpenFailure& failure) {
  TWriter out(TPdfMessageKind::OpenFailed);
  out.U8(uint8_t(failure.Reason));
  out.Str(failure.Detail);
  return out.Frame();
}

std::string EncodePdfPageDone(const TPdfPage& page) {
  TWriter out(TPdfMessageKind::PageDone);
  PutPage(out, page);
  return out.Frame();
}

// The failure must not be empty: DecodePdfMessage refuses an empty one, since an empty Failure
// marks a page that was read.
std::string EncodePdfPageFailed(int32_t index, const std::string& failure) {
  TWriter out(TPdfMessageKind::PageFailed);
  out.I32(index);
  out.Str(failure);
  return out.Frame();
}

// Meant for a buffer that is still filling: no value means "wait for more", while a bad length
// raises at once, before the payload is awaited. The bytes 05 01 00 00 give 261.
std::optional<uint32_t> PdfFrameLength(std::string_view bytes) {
  if (bytes.size() < 4)
    return std::nullopt;
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i)
    length |= uint32_t(uint8_t(bytes[size_t(i)])) << (8 * i);
  if (length > MaxPdfFrameBytes)
    Refuse("a frame of " + std::to_string(length) + " bytes exceeds the " + std::to_string(MaxPdfFrameBytes) +
           " a frame may hold");
  // The smallest payload is 1 byte, the message's kind.
  if (length == 0)
    Refuse("an empty frame");
  return length;
}

TPdfMessage DecodePdfMessage(std::string_view payload) {
  TReader in(payload);
  TPdfMessage message;
  const uint8_t kind = in.U8();
  // The enum's underlying type is uint8_t, so any byte may be cast to it; values without a name
  // reach the default branch and are refused.
  message.Kind = TPdfMessageKind(kind);
  switch (message.Kind) {
  case TPdfMessageKind::Open:
    message.Open.Path = in.Str("a path");
    message.Open.Password = in.Str("a password");
    break;
  case TPdfMessageKind::Page:
    message.PageRequest.Index = in.Index("a page");
    if (message.PageRequest.Index < 0)
      Refuse("a request without a page");
    message.PageRequest.Render = GetRender(in);
    break;
  case TPdfMessageKind::Opened: {
    TPdfDocument& document = message.Document;
    document.Title = in.Str("a title");
    document.Author = in.Str("an author");
    document.Language = in.Str("a language");
    // A shape takes 20 bytes: two doubles of 8 and a rotation of 4.
    document.Pages.resize(in.Count(20, "pages"));
    for (auto& shape : document.Pages)
      shape = GetShape(in);
    document.PageLabels = GetStrings(in, "page labels");
    // Labels come for all pages or for none, so a page's index can be used in both lists.
    if (!document.PageLabels.empty() && document.PageLabels.size() != document.Pages.size())
      Refuse(std::to_string(document.PageLabels.size()) + " page labels for " +
             std::to_string(document.Pages.size()) + " pages");
    document.Outline = GetOutline(in, 1);
    document.Warnings = GetStrings(in, "warnings");
    break;
  }
  case TPdfMessageKind::OpenFailed: {
    const uint8_t reason = in.U8();
    // A check of both ends is enough because the reasons run without a gap from 1 to 7. A reason
    // added after NoPages needs this bound moved.
    if (reason < uint8_t(TPdfOpenError::Unreadable) || reason > uint8_t(TPdfOpenError::NoPages))
      Refuse("an unknown reason " + std::to_string(reason));
    message.OpenFailure.Reason = TPdfOpenError(reason);
    message.OpenFailure.Detail = in.Str("a reason's detail");
    break;
  }
  case TPdfMessageKind::PageDone:
    message.Page.Page = GetPage(in);
    break;
  case TPdfMessageKind::PageFailed:
    message.Page.Page.Index = in.Index("a page");
    if (message.Page.Page.Index < 0)
      Refuse("a failure without a page");
    message.Page.Failure = in.Str("a failure");
    if (message.Page.Failure.empty())
      Refuse("a failure without a message");
    break;
  default:
    Refuse("an unknown kind " + std::to_string(kind));
  }
  // Bytes left over mean that the two sides disagree on the layout, so the message is refused even
  // though its fields could be read.
  in.End();
  return message;
}

} // namespace ldk
