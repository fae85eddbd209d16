/*
 * Assembles SWF tags into byte buffers and joins them into a complete movie. A sprite and a movie
 * each append finished tags to their own FTags in call order, and ShowFrame closes the frame whose
 * placements and actions came before it. Character ids come from the movie; DefineSprite copies a
 * sprite's tags, so the sprite must be filled first. Bytes puts the header and End tag around the
 * gathered tags.
 */
#include "SwfMovie.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace ldk::swf {

// The header word holds the code in its upper ten bits, hence the 0x3FF limit. Code 9 with a
// 3-byte body gives (9 << 6) | 3 = 0x0243, stored as 43 02.
TBytes TagBytes(TTagCode code, const TBytes& body) {
  TSwfWriter w;
  const auto c = static_cast<uint16_t>(code);
  if (c > 0x3FF) throw std::invalid_argument("SWF tag code out of range");
  if (body.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("SWF tag too long");
  // Short tags keep the length in the low six bits; 63 there means a
  // 32-bit length follows.
  if (body.size() < 0x3F) {
    w.U16(static_cast<uint16_t>((c << 6) | body.size()));
  } else {
    w.U16(static_cast<uint16_t>((c << 6) | 0x3F));
    w.U32(static_cast<uint32_t>(body.size()));
  }
  w.Append(body);
  return w.Bytes();
}

// compressBound gives the worst-case size for the buffer; compress2 then sets size to the bytes
// really used, and the resize cuts off the rest.
TBytes Deflate(const TBytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  TBytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("zlib could not compress the movie");
  out.resize(size);
  return out;
}

namespace {

TBytes PlaceObjectBody(uint16_t characterId, uint16_t depth, int32_t xPx, int32_t yPx, const std::string& name) {
  TSwfWriter w;
  // Flags: has name, has matrix, has character.
  w.U8(static_cast<uint8_t>((name.empty() ? 0 : 0x20) | 0x04 | 0x02));
  w.U16(depth);
  w.U16(characterId);
  // Matrix: no scale, no rotation, a translation.
  const int32_t tx = xPx * TwipsPerPixel;
  const int32_t ty = yPx * TwipsPerPixel;
  // Both offsets share one width, so the wider decides. For (10, 0) pixels tx is 200, which needs
  // 9 bits with its sign, and ty takes 9 bits too.
  const unsigned bits = std::max(TSwfWriter::SignedBitsFor(tx), TSwfWriter::SignedBitsFor(ty));
  w.Bits(0, 1);
  w.Bits(0, 1);
  w.Bits(bits, 5);
  w.SignedBits(tx, bits);
  w.SignedBits(ty, bits);
  w.Align();
  if (!name.empty()) w.String(name);
  return w.Bytes();
}

void AppendTag(TBytes& tags, TTagCode code, const TBytes& body) {
  const TBytes tag = TagBytes(code, body);
  tags.insert(tags.end(), tag.begin(), tag.end());
}

} // namespace

void TSwfSprite::PlaceObject(uint16_t characterId, uint16_t depth, int32_t xPx, int32_t yPx,
                             const std::string& name) {
  AppendTag(FTags, TTagCode::PlaceObject2, PlaceObjectBody(characterId, depth, xPx, yPx, name));
}

void TSwfSprite::DoAction(const TActions& actions) { AppendTag(FTags, TTagCode::DoAction, actions.Bytes()); }

void TSwfSprite::ShowFrame() {
  // Tested before the tag is appended, so the count keeps matching the ShowFrame tags and fits its
  // 16-bit field in DefineSprite.
  if (FFrameCount == 0xFFFF) throw std::length_error("Too many SWF frames");
  AppendTag(FTags, TTagCode::ShowFrame, {});
  ++FFrameCount;
}

TSwfMovie::TSwfMovie(int32_t widthPx, int32_t heightPx, double frameRate, uint8_t version)
    : FVersion(version), FFrame{0, widthPx * TwipsPerPixel, 0, heightPx * TwipsPerPixel},
      FFrameRate(frameRate) {
  if (widthPx <= 0 || heightPx <= 0 || widthPx > 8191 || heightPx > 8191)
    throw std::invalid_argument("SWF frame size out of range");
  // Added in the constructor so that it precedes every other tag, as the format asks from version
  // 8 on.
  if (version >= 8) AddTag(TTagCode::FileAttributes, {0, 0, 0, 0}); // AS2, no network use
}

uint16_t TSwfMovie::NewCharacterId() {
  // Ids run from 1 to 65534; stopping here keeps the counter from wrapping and repeating ids.
  if (FNextCharacterId == 0xFFFF) throw std::length_error("Too many SWF characters");
  return FNextCharacterId++;
}

void TSwfMovie::AddTag(TTagCode code, const TBytes& body) {
  const TBytes tag = TagBytes(code, body);
  FTags.insert(FTags.end(), tag.begin(), tag.end());
}

void TSwfMovie::SetBackground(const TRgb& colour) {
  TSwfWriter w;
  w.Rgb(colour);
  AddTag(TTagCode::SetBackgroundColor, w.Bytes());
}

uint16_t TSwfMovie::DefineRectangle(int32_t widthPx, int32_t heightPx, const TRgb& fill) {
  const int32_t w = widthPx * TwipsPerPixel;
  const int32_t h = heightPx * TwipsPerPixel;
  if (widthPx <= 0 || heightPx <= 0 || widthPx > 8191 || heightPx > 8191)
    throw std::invalid_argument("SWF rectangle size out of range");
  const uint16_t id = NewCharacterId();
  TSwfWriter s;
  s.U16(id);
  s.Rect({0, w, 0, h});
  s.U8(1); // one fill style: solid
  s.U8(0x00);
  s.Rgb(fill);
  s.U8(0); // no line styles
  s.Bits(1, 4); // fill style index bits
  // With a width of 0, the style change below carries no line style index.
  s.Bits(0, 4); // line style index bits
  // Style change: move to (0, 0) and fill the right-hand side with style 1.
  s.Bits(0, 1);                          // non-edge record
  s.Bits(0b00101, 5);                    // flags: fill style 1, move to
  s.Bits(1, 5);                          // move bits
  s.SignedBits(0, 1);
  s.SignedBits(0, 1);
  s.Bits(1, 1);                          // fill style 1 := 1
  // Four straight edges, clockwise in screen coordinates.
  const auto edge = [&s](int32_t dx, int32_t dy) {
    const bool vertical = dx == 0;
    const int32_t delta = vertical ? dy : dx;
    const unsigned bits = std::max(2u, TSwfWriter::SignedBitsFor(delta));
    s.Bits(1, 1); // edge record
    s.Bits(1, 1); // straight
    // The width is stored less 2, hence the minimum above. A 100-pixel edge is 2000 twips, needs
    // 12 bits and stores 10.
    s.Bits(bits - 2, 4);
    s.Bits(0, 1); // not a general line
    s.Bits(vertical ? 1 : 0, 1);
    s.SignedBits(delta, bits);
  };
  // The four edges add up to zero, so the outline closes at its start. With y pointing down, this
  // direction keeps the interior on the right, the side that fill style 1 paints.
  edge(w, 0);
  edge(0, h);
  edge(-w, 0);
  edge(0, -h);
  s.Bits(0, 6); // end of shape
  AddTag(TTagCode::DefineShape, s.Bytes());
  return id;
}

void TSwfMovie::PlaceObject(uint16_t characterId, uint16_t depth, int32_t xPx, int32_t yPx,
                            const std::string& name) {
  AddTag(TTagCode::PlaceObject2, PlaceObjectBody(characterId, depth, xPx, yPx, name));
}

void TSwfMovie::DoAction(const TActions& actions) { AddTag(TTagCode::DoAction, actions.Bytes()); }

uint16_t TSwfMovie::DefineSprite(const TSwfSprite& sprite) {
  if (sprite.FrameCount() == 0) throw std::invalid_argument("A sprite needs at least one frame");
  const uint16_t id = NewCharacterId();
  TSwfWriter w;
  w.U16(id);
  w.U16(sprite.FrameCount());
  w.Append(sprite.Tags());
  // Ends the sprite's own timeline; the movie gets a separate End tag in Bytes.
  w.Append(TagBytes(TTagCode::End, {}));
  AddTag(TTagCode::DefineSprite, w.Bytes());
  return id;
}

void TSwfMovie::ShowFrame() {
  if (FFrameCount == 0xFFFF) throw std::length_error("Too many SWF frames");
  AddTag(TTagCode::ShowFrame, {});
  ++FFrameCount;
}

TBytes TSwfMovie::Bytes(TCompression compression) const {
  TSwfWriter body;
  body.Rect(FFrame);
  body.Fixed8(FFrameRate);
  body.U16(FFrameCount);
  body.Append(FTags);
  body.Append(TagBytes(TTagCode::End, {}));
  const TBytes& plain = body.Bytes();
  // The 8 bytes are signature (3), version (1) and this length field (4), which stay uncompressed
  // in both forms.
  const uint64_t length = 8 + plain.size();
  if (length > std::numeric_limits<uint32_t>::max()) throw std::length_error("SWF movie too long");

  TSwfWriter file;
  file.U8(compression == TCompression::Zlib ? 'C' : 'F');
  file.U8('W');
  file.U8('S');
  file.U8(FVersion);
  file.U32(static_cast<uint32_t>(length)); // always the uncompressed length
  file.Append(compression == TCompression::Zlib ? Deflate(plain) : plain);
  return file.Bytes();
}

void TSwfMovie::Save(const std::string& path, TCompression compression) const {
  // Built before the file is opened, so a failed assembly leaves an existing file untouched.
  const TBytes bytes = Bytes(compression);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered data, so the test below also catches a late write error.
  out.close();
  if (!out) throw std::runtime_error("Cannot write movie \"" + path + "\"");
}

} // namespace ldk::swf
