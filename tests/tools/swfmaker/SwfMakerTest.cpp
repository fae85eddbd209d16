/*
 * Checks the SWF writer by building movies and action code in memory and comparing the bytes with
 * tables worked out by hand. Whole movies are taken apart again by Tags, which walks an
 * uncompressed file, and by Inflate, which unpacks the body of a compressed one. One test reads
 * the header through TSWFStreamReader instead, so writer and reader are held to the same format.
 * The tests share helpers but no state; each builds its own movie or actions.
 */
#include "SwfMovie.h"
#include "swf/uSWFStreamReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using namespace ldk;
using namespace ldk::swf;

namespace {

// One tag taken from a file; Body leaves out the short or long tag header.
struct TTag {
  uint16_t Code;
  TBytes Body;
};

// Walks the tags of an uncompressed body (after the frame header).
std::vector<TTag> Tags(const TBytes& file) {
  // Header: 8 bytes, then the RECT (5-bit size field), rate and count.
  const unsigned rectBits = 5 + 4 * (file.at(8) >> 3);
  // The rectangle is rounded up to whole bytes. For a first byte of 0x78 the field size is 15, so
  // 5 + 4 * 15 = 65 bits take 9 bytes, and the first tag starts at 8 + 9 + 4 = 21.
  size_t p = 8 + (rectBits + 7) / 8 + 4;
  std::vector<TTag> tags;
  while (p + 2 <= file.size()) {
    // A little-endian word with the code in the upper ten bits and the length in the lower six:
    // 0x0040 is code 1 with an empty body.
    const uint16_t head = static_cast<uint16_t>(file[p] | (file[p + 1] << 8));
    p += 2;
    size_t length = head & 0x3F;
    // A length of 0x3F is a marker: the real length follows in four bytes. The top byte is widened
    // before its shift, as a value of 0x80 or more would not fit a signed int.
    if (length == 0x3F) {
      length = file.at(p) | (file.at(p + 1) << 8) | (file.at(p + 2) << 16) | (size_t(file.at(p + 3)) << 24);
      p += 4;
    }
    // Must come before the copy below, which would otherwise read beyond the buffer.
    if (p + length > file.size()) throw std::runtime_error("tag runs past the end");
    tags.push_back({static_cast<uint16_t>(head >> 6), TBytes(file.begin() + p, file.begin() + p + length)});
    p += length;
    // Code 0 ends the movie. The End tag of a sprite lies inside that sprite's body, so it does
    // not stop the walk here.
    if (tags.back().Code == 0) break;
  }
  EXPECT_EQ(p, file.size()) << "bytes after the End tag";
  return tags;
}

// The size must be at least that of the unpacked data, or uncompress reports an error. It sets
// outSize to the bytes really written, and the resize lets a short result show up in the caller's
// comparison.
TBytes Inflate(const TBytes& data, size_t size) {
  TBytes out(size);
  uLongf outSize = size;
  EXPECT_EQ(uncompress(out.data(), &outSize, data.data(), data.size()), Z_OK);
  out.resize(outSize);
  return out;
}

// The rate of 12.5 has a fraction on purpose of the header check, which then covers both bytes of
// the rate. The shape is defined before it is placed, as the placement needs its id.
TSwfMovie SampleMovie() {
  TSwfMovie movie(550, 400, 12.5, 8);
  movie.SetBackground({0x20, 0x40, 0x80});
  const uint16_t shape = movie.DefineRectangle(200, 100, {255, 128, 0});
  movie.PlaceObject(shape, 1, 175, 150, "box");
  movie.DoAction(TActions().CallExternal("ping", {"a"}));
  movie.ShowFrame();
  return movie;
}

} // namespace

TEST(SwfMaker, PlainMovieHeaderAndTags) {
  const TBytes file = SampleMovie().Bytes(TCompression::None);
  // An ASSERT, since the slices below need these 21 bytes to exist.
  ASSERT_GE(file.size(), 21u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 3), "FWS");
  EXPECT_EQ(file[3], 8);
  EXPECT_EQ(file[4] | (file[5] << 8) | (file[6] << 16) | (file[7] << 24), static_cast<int>(file.size()));
  // The classic 550 x 400 frame rectangle, then 12.5 frames per second and one frame.
  const TBytes header(file.begin() + 8, file.begin() + 21);
  // The rate is fixed point with eight fraction bits: 12.5 * 256 = 3200 = 0x0C80, stored low byte
  // first as 80 0C.
  EXPECT_EQ(header, (TBytes{0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x80, 0x0C, 0x01, 0x00}));

  std::vector<uint16_t> codes;
  for (const TTag& t : Tags(file)) codes.push_back(t.Code);
  // In order: file attributes, background, shape, placement, actions, frame, end. The attributes
  // come first although SampleMovie never asks for them.
  EXPECT_EQ(codes, (std::vector<uint16_t>{69, 9, 2, 26, 12, 1, 0}));
  EXPECT_EQ(Tags(file)[1].Body, (TBytes{0x20, 0x40, 0x80}));
}

TEST(SwfMaker, CompressedMovieHoldsTheSameBody) {
  const TSwfMovie movie = SampleMovie();
  const TBytes plain = movie.Bytes(TCompression::None);
  const TBytes packed = movie.Bytes(TCompression::Zlib);
  EXPECT_EQ(std::string(packed.begin(), packed.begin() + 3), "CWS");
  // The length field counts the uncompressed file.
  EXPECT_EQ(TBytes(packed.begin() + 3, packed.begin() + 8), TBytes(plain.begin() + 3, plain.begin() + 8));
  // Only what follows the first eight bytes is compressed, so the unpacked size is the plain size
  // less 8.
  const TBytes body = Inflate(TBytes(packed.begin() + 8, packed.end()), plain.size() - 8);
  EXPECT_EQ(body, TBytes(plain.begin() + 8, plain.end()));
}

TEST(SwfMaker, HeaderReaderSeesTheFrameOfBothKinds) {
  // Measured once for both kinds, because the length field gives the uncompressed size even in a
  // compressed file.
  const size_t plainSize = TSwfMovie(901, 37, 30.0, 10).Bytes(TCompression::None).size();
  for (TCompression c : {TCompression::None, TCompression::Zlib}) {
    const TBytes bytes = TSwfMovie(901, 37, 30.0, 10).Bytes(c);
    const std::string text(bytes.begin(), bytes.end());
    TMemoryByteStream stream(text);
    TSWFStreamReader reader;
    reader.ReadFromStream(stream);
    EXPECT_TRUE(reader.IsValid);
    EXPECT_EQ(reader.IsCompressed, c == TCompression::Zlib);
    EXPECT_EQ(reader.Version, 10);
    EXPECT_EQ(reader.FileLength, plainSize);
    EXPECT_EQ(reader.FrameWidth(), 901);
    EXPECT_EQ(reader.FrameHeight(), 37);
    // The reader keeps the raw fixed-point value, 30 * 256 = 7680.
    EXPECT_EQ(reader.FrameRate, 30 * 256);
    // The movie never calls ShowFrame, so it counts no frames.
    EXPECT_EQ(reader.FrameCount, 0);
  }
}

TEST(SwfMaker, ExternalCallByteCode) {
  // Each push is 0x96, a two-byte length and a type byte with its value; "ping" takes 1 + 4 + 1 =
  // 6 bytes. The pushed count is 4, the name and three arguments. Bytes closes the code with a
  // zero, which Body in the tests below does not.
  const TBytes code = TActions().CallExternal("ping", {"a", 2, true}).Bytes();
  // Arguments last to first, then the name and the count; the method's
  // object; the method name; call; drop the result.
  const TBytes expected = {
      0x96, 0x02, 0x00, 0x05, 0x01,                               // push true
      0x96, 0x05, 0x00, 0x07, 0x02, 0x00, 0x00, 0x00,             // push 2
      0x96, 0x03, 0x00, 0x00, 'a', 0x00,                          // push "a"
      0x96, 0x06, 0x00, 0x00, 'p', 'i', 'n', 'g', 0x00,           // push "ping"
      0x96, 0x05, 0x00, 0x07, 0x04, 0x00, 0x00, 0x00,             // push 4
      0x96, 0x07, 0x00, 0x00, 'f', 'l', 'a', 's', 'h', 0x00, 0x1C,
      0x96, 0x0A, 0x00, 0x00, 'e', 'x', 't', 'e', 'r', 'n', 'a', 'l', 0x00, 0x4E,
      0x96, 0x13, 0x00, 0x00, 'E', 'x', 't', 'e', 'r', 'n', 'a', 'l', 'I', 'n', 't', 'e', 'r', 'f', 'a', 'c', 'e', 0x00, 0x4E,
      0x96, 0x06, 0x00, 0x00, 'c', 'a', 'l', 'l', 0x00,
      0x52, 0x17, 0x00};
  EXPECT_EQ(code, expected);
}

TEST(SwfMaker, ScalarEncodings) {
  // One call with five values makes one push record, of 9 + 1 + 1 + 2 + 5 = 18 = 0x12 bytes. The
  // double is two little-endian words with the high one in front, so 1.0 starts 00 00 F0 3F.
  const TBytes code = TActions().Push({1.0, TNull{}, TUndefined{}, false, -1}).Body();
  const TBytes expected = {0x96, 0x12, 0x00,
                           0x06, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00, // high word first
                           0x02, 0x03, 0x05, 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(code, expected);
}

TEST(SwfMaker, ArraysAndObjectsAreBuiltOnTheStack) {
  // Elements are pushed last to first, so the inner object is complete on the stack before "x"
  // goes on top of it. The count is pushed last, just before the instruction that takes it.
  const TBytes code = TActions().PushValue(Array({"x", Object({{"k", 1}})})).Body();
  const TBytes expected = {
      0x96, 0x03, 0x00, 0x00, 'k', 0x00,                   // member name
      0x96, 0x05, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00,      // member value
      0x96, 0x05, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x43, // 1 member, InitObject
      0x96, 0x03, 0x00, 0x00, 'x', 0x00,                   // first element, pushed last
      0x96, 0x05, 0x00, 0x07, 0x02, 0x00, 0x00, 0x00, 0x42}; // 2 elements, InitArray
  EXPECT_EQ(code, expected);
}

TEST(SwfMaker, JumpsResolveForwardAndBackward) {
  TActions a;
  const auto top = a.NewLabel();
  const auto done = a.NewLabel();
  // Offsets count from the end of the jumping instruction. If ends at byte 10 and done is at 15,
  // giving +5; Jump ends at 15 and top is at 0, giving -15, stored as F1 FF.
  a.Mark(top).Push({true}).If(done).Jump(top).Mark(done).Op(TActionCode::Stop);
  const TBytes code = a.Bytes();
  // push(5) If(5) Jump(5) Stop End: If skips the jump (+5), the jump goes
  // back over itself, the If and the push (-15).
  const TBytes expected = {0x96, 0x02, 0x00, 0x05, 0x01, 0x9D, 0x02, 0x00, 0x05, 0x00,
                           0x99, 0x02, 0x00, 0xF1, 0xFF, 0x07, 0x00};
  EXPECT_EQ(code, expected);

  TActions dangling;
  // The label is created but never marked, so the jump has no target, and that is found only when
  // the bytes are asked for.
  dangling.Jump(dangling.NewLabel());
  EXPECT_THROW(dangling.Bytes(), std::logic_error);
}

TEST(SwfMaker, LoadIntoTargetFlags) {
  // Both strings share one push: 13 bytes for the address and 12 for the target, each with type
  // and final zero, make 25 = 0x19.
  EXPECT_EQ(TActions().LoadMovie("pages/1.jpg", "_root.page").Body(),
            (TBytes{0x96, 0x19, 0x00, 0x00, 'p', 'a', 'g', 'e', 's', '/', '1', '.', 'j', 'p', 'g', 0x00,
                    0x00, '_', 'r', 'o', 'o', 't', '.', 'p', 'a', 'g', 'e', 0x00, 0x9A, 0x01, 0x00, 0x40}));
  // The argument true adds the bit 0x80 to the 0x40 of a plain load.
  EXPECT_EQ(TActions().GetUrl2LoadIntoTarget(true).Body(), (TBytes{0x9A, 0x01, 0x00, 0xC0}));
}

TEST(SwfMaker, BadInputsRaise) {
  // Strings in the byte code end at a zero byte, so one inside would cut the text short. The
  // length of 3 is needed to get that zero into the std::string at all.
  EXPECT_THROW(TActions().Push({std::string("a\0b", 3)}), std::invalid_argument);
  EXPECT_THROW(TActions().PushPath("a..b"), std::invalid_argument);
  EXPECT_THROW(TSwfMovie(0, 10), std::invalid_argument);
  TSwfWriter w;
  // 4 is 100 in binary and needs three bits. Two signed bits below reach only from -2 to 1, which
  // leaves out -3.
  EXPECT_THROW(w.Bits(4, 2), std::invalid_argument);
  EXPECT_THROW(w.SignedBits(-3, 2), std::invalid_argument);
  // The sign takes a bit: -4 is 100 and 3 is 011, three bits each, and 0 still takes one.
  EXPECT_EQ(TSwfWriter::SignedBitsFor(-4), 3u);
  EXPECT_EQ(TSwfWriter::SignedBitsFor(3), 3u);
  EXPECT_EQ(TSwfWriter::SignedBitsFor(0), 1u);
}

TEST(SwfMaker, LongTagsUseTheLongHeader) {
  // 63 is the shortest body that needs the long header, since 0x3F in the short one is the marker
  // for it.
  const TBytes body(63, 0xAB);
  const TBytes tag = TagBytes(TTagCode::DoAction, body);
  ASSERT_EQ(tag.size(), 2u + 4u + 63u);
  // The head word is 12 * 64 + 63 = 0x033F, stored as 3F 03.
  EXPECT_EQ(tag[0], 0x3F | ((12 << 6) & 0xFF));
  EXPECT_EQ(tag[1], (12 << 6) >> 8);
  EXPECT_EQ((TBytes{tag[2], tag[3], tag[4], tag[5]}), (TBytes{63, 0, 0, 0}));
  EXPECT_EQ(TagBytes(TTagCode::ShowFrame, {}), (TBytes{0x40, 0x00}));
}

TEST(SwfMaker, SpriteHoldsItsOwnTimeline) {
  TSwfMovie movie(100, 100);
  const uint16_t box = movie.DefineRectangle(10, 10, {1, 2, 3});
  TSwfSprite clip;
  clip.PlaceObject(box, 1, 2, 3, "inner");
  clip.ShowFrame();
  clip.DoAction(TActions().Op(TActionCode::Stop));
  clip.ShowFrame();
  const uint16_t id = movie.DefineSprite(clip);
  // Shapes and sprites draw their ids from one sequence, so the sprite gets the number after the
  // box.
  EXPECT_EQ(id, box + 1);
  movie.PlaceObject(id, 1, 0, 0, "outer");
  movie.ShowFrame();

  const std::vector<TTag> tags = Tags(movie.Bytes(TCompression::None));
  // FileAttributes, DefineShape, DefineSprite, PlaceObject2, ShowFrame, End.
  ASSERT_EQ(tags.size(), 6u);
  ASSERT_EQ(tags[2].Code, 39);
  // The body is the sprite's id, its frame count and then its own tags from byte 4 on.
  const TBytes& sprite = tags[2].Body;
  ASSERT_GE(sprite.size(), 4u);
  EXPECT_EQ(sprite[0] | (sprite[1] << 8), id);
  EXPECT_EQ(sprite[2] | (sprite[3] << 8), 2); // frames
  // The sprite's tags are the placement, a frame, the action, a frame and
  // its own End tag, the same bytes a movie writes for them.
  TBytes expected;
  // The box is the first definition in this movie too, so it gets the same id and the placement
  // bytes can be equal. With no background set, the placement is tag 2, after the attributes and
  // the shape.
  TSwfMovie reference(100, 100);
  reference.DefineRectangle(10, 10, {1, 2, 3});
  reference.PlaceObject(box, 1, 2, 3, "inner");
  const std::vector<TTag> referenceTags = Tags(reference.Bytes(TCompression::None));
  const TBytes place = TagBytes(TTagCode::PlaceObject2, referenceTags[2].Body);
  expected.insert(expected.end(), place.begin(), place.end());
  for (const TBytes& t : {TagBytes(TTagCode::ShowFrame, {}), TagBytes(TTagCode::DoAction, {0x07, 0x00}),
                          TagBytes(TTagCode::ShowFrame, {}), TagBytes(TTagCode::End, {})})
    expected.insert(expected.end(), t.begin(), t.end());
  EXPECT_EQ(TBytes(sprite.begin() + 4, sprite.end()), expected);

  // A sprite with nothing in it, not even a frame, is refused.
  EXPECT_THROW(movie.DefineSprite(TSwfSprite()), std::invalid_argument);
}
