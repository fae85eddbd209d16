/*
 * Builds small SWF movies byte by byte and checks how they are read when whole, cut short, damaged
 * or over a limit. Tag lays out single tags, Body strings them into a body of 98 bytes, and Movie
 * puts an 8-byte header before it, deflating the body for "CWS". Cut then shortens the result at a
 * chosen byte. The tables expect exact offsets and lengths, so changing a byte count in Body
 * shifts the numbers in the expected messages as well.
 */
#include "swf/SwfBody.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

using namespace ldk;

namespace {

using TBytes = std::vector<uint8_t>;

void Append(TBytes& to, const TBytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// SWF stores integers with the low byte first: 0x1234 is appended as 34 12.
void U16(TBytes& to, uint16_t value) {
  to.push_back(static_cast<uint8_t>(value & 0xFF));
  to.push_back(static_cast<uint8_t>(value >> 8));
}

void U32(TBytes& to, uint32_t value) {
  U16(to, static_cast<uint16_t>(value & 0xFFFF));
  U16(to, static_cast<uint16_t>(value >> 16));
}

// A tag with a short header, or a long one when asked or needed.
TBytes Tag(uint16_t code, const TBytes& data, bool longHeader = false) {
  TBytes tag;
  // A length field of 0x3F marks the long form, so 62 bytes is the most a short header can
  // declare.
  if (!longHeader && data.size() < 0x3F) {
    // The code takes the upper 10 bits and the length the lower 6: code 9 with 3 bytes gives
    // 0x0243, stored as 43 02.
    U16(tag, static_cast<uint16_t>(code << 6 | data.size()));
  } else {
    U16(tag, static_cast<uint16_t>(code << 6 | 0x3F));
    U32(tag, static_cast<uint32_t>(data.size()));
  }
  Append(tag, data);
  return tag;
}

// A frame rectangle of Nbits 15 (0, 11000, 0, 8000 twips: 550 x 400), rate
// and count: 9 bytes, so the tags start at offset 13.
TBytes FrameHeader() { return {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x18, 0x01, 0x00}; }
// The rectangle takes 5 + 4 * 15 = 65 bits, padded to 9 bytes; the rate and the frame count add 2
// bytes each.
constexpr size_t FirstTag = 13;

// Frame header, then a background colour (offset 13), a tag of 70 bytes
// with a long header (offset 18), the first frame (offset 94) and the end
// (offset 96).
TBytes Body() {
  // The sizes add up to 13 + 5 + 76 + 2 + 2 = 98 bytes, the number that the expected messages
  // quote. The 70-byte tag is too long for a short header, so Tag gives it 6 header bytes unasked.
  TBytes body = FrameHeader();
  Append(body, Tag(SwfTagSetBackgroundColor, {0x12, 0x34, 0x56}));
  Append(body, Tag(2, TBytes(70, 0x41)));
  Append(body, Tag(SwfTagShowFrame, {}));
  Append(body, Tag(SwfTagEnd, {}));
  return body;
}

TBytes Header(const char* signature, uint32_t fileLength) {
  // Takes the three letters without the string's terminating zero; the version byte and the length
  // then complete the 8 bytes, which stay uncompressed in both forms of movie.
  TBytes header(signature, signature + 3);
  header.push_back(10);
  U32(header, fileLength);
  return header;
}

TBytes Deflate(const TBytes& data) {
  // compressBound gives the worst-case size, so compress2 cannot run out of room; it then sets
  // size to the bytes really written, and the resize drops the rest.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  TBytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

// A movie of the body as "FWS" or "CWS"; declared: its FileLength when not
// the body's own.
TBytes Movie(const char* signature, const TBytes& body, uint32_t declared = 0) {
  // FileLength counts the header and the uncompressed body, 8 + 98 = 106 for Body(), even in a
  // "CWS" movie. As 0 stands for the body's own length, a declared length of 0 cannot be made with
  // this function.
  TBytes movie = Header(signature, declared != 0 ? declared : static_cast<uint32_t>(8 + body.size()));
  Append(movie, std::string(signature) == "CWS" ? Deflate(body) : body);
  return movie;
}

TBytes Cut(TBytes bytes, size_t keep) {
  // keep is meant to be at most the present size; a larger value would pad with zeros instead of
  // cutting.
  bytes.resize(keep);
  return bytes;
}

// count must not exceed the size of bytes, or the end iterator would lie outside the vector.
TBytes Start(const TBytes& bytes, size_t count) { return TBytes(bytes.begin(), bytes.begin() + static_cast<long>(count)); }

} // namespace

// Each case varies the declared length, the bytes present or the signature. Declared lengths
// include the 8 header bytes while the body counts in most messages do not: length + 5 = 111
// appears as a declared body of 103 bytes.
TEST(SwfBody, WholeBodiesAndTheirEndsTable) {
  const TBytes body = Body();
  const uint32_t length = static_cast<uint32_t>(8 + body.size());
  const TBytes packed = Movie("CWS", body);
  TBytes longer = Movie("FWS", body);
  Append(longer, TBytes(40, 0x07)); // beyond the declared end
  TBytes garbage = Header("CWS", length);
  // The bytes 07 07 cannot open a zlib stream: the low four bits of the first must be 8 for
  // deflate. The declared length is the true one, so the failure comes from the stream alone.
  Append(garbage, TBytes(200, 0x07));
  // The limit applies to the declared FileLength, so 1001 is refused by one byte. The case
  // declaring 900 stays below it and reaches the check against the compressed size instead.
  const uint64_t limit = 1000;
  const struct {
    const char* Name;
    TBytes File;
    TSwfRead Status;
    uint64_t Length; // bytes of the body read, the body's own
    std::string Message;
  } cases[] = {
      {"plain", Movie("FWS", body), TSwfRead::Whole, body.size(), ""},
      {"compressed", packed, TSwfRead::Whole, body.size(), ""},
      {"plain, bytes beyond its declared end", longer, TSwfRead::Whole, body.size(), ""},
      {"plain, file cut", Cut(Movie("FWS", body), 8 + 60), TSwfRead::CutOff, 60,
       "body ends after 60 of its declared 98 bytes"},
      {"plain, declared longer than the file", Movie("FWS", body, length + 5), TSwfRead::CutOff, body.size(),
       "body ends after 98 of its declared 103 bytes"},
      {"compressed, file cut", Cut(packed, packed.size() / 2), TSwfRead::CutOff, 0, "compressed body ends after "},
      {"compressed, stream ends early", Movie("CWS", body, length + 1), TSwfRead::ShortStream, body.size(),
       "compressed body inflates to 98 bytes, shorter than its declared 99"},
      {"compressed, over the limit", Movie("CWS", body, 1001), TSwfRead::OverLimit, 0,
       "compressed movie declares a length of 1001 bytes, more than the 1000 accepted"},
      {"plain, over the limit", Movie("FWS", body, 5000), TSwfRead::OverLimit, 0,
       "movie declares a length of 5000 bytes, more than the 1000 accepted"},
      {"compressed, more than deflate can make", Cut(Movie("CWS", body, 900), 8), TSwfRead::OverLimit, 0,
       "compressed movie declares a length of 900 bytes, more than its 0 compressed bytes can hold"},
      {"compressed, not zlib", garbage, TSwfRead::Damaged, 0, "compressed body is not a valid zlib stream ("},
      {"compressed, no room for a body", Movie("CWS", body, 8), TSwfRead::Damaged, 0,
       "compressed movie declares a length of 8 bytes, no room for a body"},
      {"plain, shorter than its header", Movie("FWS", body, 5), TSwfRead::Damaged, 0,
       "movie declares a length of 5 bytes, shorter than its header"},
      {"LZMA", Movie("ZWS", body), TSwfRead::NotAMovie, 0, "not a SWF movie"},
      {"lower case", Movie("fws", body), TSwfRead::NotAMovie, 0, "not a SWF movie"},
      {"empty", {}, TSwfRead::NotAMovie, 0, "not a SWF movie"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSwfBody read = ReadSwfBody(c.File, limit);
    EXPECT_EQ(read.Read.Status, c.Status);
    // Only the beginning is compared, since some messages go on with zlib's own text or a byte
    // count that depends on the compressed data.
    EXPECT_EQ(read.Read.Message.substr(0, c.Message.size()), c.Message) << read.Read.Message;
    // An empty expected message would match anything above; this makes sure that a message is
    // present exactly when the body was not read whole.
    EXPECT_EQ(read.Read.Message.empty(), c.Status == TSwfRead::Whole);
    // A Length of 0 in the table leaves the count unchecked, as for a cut compressed stream, where
    // the bytes recovered depend on how zlib packed them.
    if (c.Length != 0) {
      EXPECT_EQ(read.Read.Length, c.Length);
    }
    // Whatever was read is the body's own start, never bytes from beyond it.
    EXPECT_EQ(read.Bytes.size(), read.Read.Length);
    // Asserted rather than expected: with more bytes than the body has, the Start call below would
    // read past its end.
    ASSERT_LE(read.Bytes.size(), body.size());
    EXPECT_EQ(read.Bytes, Start(body, read.Bytes.size()));
  }
}

TEST(SwfBody, TheStartOfABodyFromTheStartOfItsFileTable) {
  TBytes body = Body();
  // Lengthens the body to 5098 bytes, so that even the 4096 bytes asked for in one case end before
  // it does.
  Append(body, TBytes(5000, 0x33));
  const TBytes plain = Movie("FWS", body);
  const TBytes packed = Movie("CWS", body);
  const struct {
    const char* Name;
    TBytes File;
    uint64_t Asked;
    TSwfRead Status;
    uint64_t Length;
    std::string Message;
  } cases[] = {
      {"plain, whole file", plain, 64, TSwfRead::Whole, 64, ""},
      {"compressed, whole file", packed, 64, TSwfRead::Whole, 64, ""},
      {"plain, only its start given", Cut(plain, 8 + 20), 64, TSwfRead::CutOff, 20,
       "body ends after 20 of the first 64 bytes"},
      {"compressed, only its start given", Cut(packed, 20), 4096, TSwfRead::CutOff, 0,
       "compressed body ends after "},
      {"more asked than declared", Movie("FWS", Start(body, 50)), 64, TSwfRead::Whole, 50, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The count asked for concerns the body alone, without the 8 header bytes. Reaching it counts
    // as Whole although the body goes on, and so does a body that ends sooner by its own
    // declaration, such as 50 bytes when 64 are asked for.
    const TSwfBody read = ReadSwfBodyStart(c.File, c.Asked);
    EXPECT_EQ(read.Read.Status, c.Status);
    EXPECT_EQ(read.Read.Message.substr(0, c.Message.size()), c.Message) << read.Read.Message;
    if (c.Length != 0) {
      EXPECT_EQ(read.Read.Length, c.Length);
    }
    EXPECT_EQ(read.Bytes, Start(body, read.Bytes.size()));
  }
  TBytes garbage = Header("CWS", 5000);
  Append(garbage, TBytes(200, 0x07));
  // Bytes that are no zlib stream are Damaged, not CutOff, so more of the file would not help.
  EXPECT_EQ(ReadSwfBodyStart(garbage, 64).Read.Status, TSwfRead::Damaged);
}

TEST(SwfTagReader, TagsOfABodyAndWhereTheyAreCutOffTable) {
  // The cuts fall at known places: 14 leaves one byte of the first tag header, 22 leaves two of
  // the long tag's four length bytes, 93 lacks the last data byte, and 94 ends exactly between
  // tags. That last one is Whole although no end tag follows.
  const TBytes body = Body();
  // The long tag's header starts at 18 and its data at 24.
  const struct {
    const char* Name;
    TBytes Body;
    std::vector<uint16_t> Codes; // of the tags read whole
    TSwfRead Status;
    size_t Offset;
    std::string Message;
  } cases[] = {
      {"whole", body, {9, 2, 1, 0}, TSwfRead::Whole, body.size(), ""},
      {"just its frame header", FrameHeader(), {}, TSwfRead::Whole, FirstTag, ""},
      {"cut inside the frame header", Cut(body, 3), {}, TSwfRead::CutOff, 0,
       "SWF body of 3 bytes ends inside its frame header"},
      {"nothing at all", {}, {}, TSwfRead::CutOff, 0, "SWF body of 0 bytes ends inside its frame header"},
      {"cut inside a short header", Cut(body, FirstTag + 1), {}, TSwfRead::CutOff, FirstTag,
       "SWF tag header at offset 13 needs 2 bytes, 1 left"},
      {"cut inside a long tag's length", Cut(body, 20 + 2), {9}, TSwfRead::CutOff, 18,
       "SWF tag 2 at offset 18: its length needs 4 bytes, 2 left"},
      {"cut inside a tag's data", Cut(body, 24 + 69), {9}, TSwfRead::CutOff, 18,
       "SWF tag 2 at offset 18 declares 70 bytes, 69 left"},
      {"cut between tags", Cut(body, 94), {9, 2}, TSwfRead::Whole, 94, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSwfTagReader tags = TSwfTagReader::ForBody(c.Body);
    std::vector<uint16_t> codes;
    // Next returns nothing both at the end of the list and at a cut, so the status has to be
    // checked afterwards to tell them apart.
    while (const auto tag = tags.Next()) {
      codes.push_back(tag->Code);
      // A tag's data lies within the list.
      EXPECT_LE(tag->Data + tag->Length, c.Body.data() + c.Body.size());
    }
    EXPECT_EQ(codes, c.Codes);
    EXPECT_EQ(tags.Status(), c.Status);
    // After a cut inside a tag the offset stays at that tag's header, 18 for the long tag, not at
    // the byte where the data ran out.
    EXPECT_EQ(tags.Offset(), c.Offset);
    EXPECT_EQ(tags.Message(), c.Message);
    EXPECT_FALSE(tags.Next().has_value()); // a cut-off walk stays ended
  }
}

TEST(SwfTagReader, TagsCarryTheirDataAndWhereTheyStart) {
  TBytes list = Tag(9, {1, 2, 3});
  Append(list, Tag(39, {7, 0}, true)); // a long header for two bytes
  // This constructor starts at a tag directly, with no frame header to skip, so offsets count from
  // the first tag.
  TSwfTagReader tags(list.data(), list.size());
  const auto colour = tags.Next();
  ASSERT_TRUE(colour.has_value());
  EXPECT_EQ(colour->Code, 9);
  EXPECT_EQ(colour->Offset, 0u);
  EXPECT_EQ(TBytes(colour->Data, colour->Data + colour->Length), (TBytes{1, 2, 3}));
  const auto sprite = tags.Next();
  ASSERT_TRUE(sprite.has_value());
  EXPECT_EQ(sprite->Code, 39);
  // The first tag takes 2 header bytes and 3 of data, which puts the second at 5.
  EXPECT_EQ(sprite->Offset, 5u);
  // The long header is 6 bytes, so a reader that assumed the short form would return length bytes
  // here instead of 7 and 0.
  EXPECT_EQ(TBytes(sprite->Data, sprite->Data + sprite->Length), (TBytes{7, 0}));
  EXPECT_FALSE(tags.Next().has_value());
  // The list has no end tag; running out of bytes exactly after a tag is a whole read.
  EXPECT_EQ(tags.Status(), TSwfRead::Whole);
}
