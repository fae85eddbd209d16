/*
 * Builds small SWF movies in memory and checks what the bit reader, the stream reader and
 * GetSwfSize make of them. TBitWriter packs the frame rectangle, MovieBody adds rate and count,
 * and Fws or Cws puts the eight-byte header in front, plain or with the body deflated. The bit
 * reader tests feed such bytes straight from memory, while most of the movie tests write them to a
 * temporary folder and read them back by path. Bad input ends in one of three ways, which the
 * tests keep apart: a size of zero, a returned warning with the outputs untouched, or an
 * exception.
 */
#include "swf/SwfUtils.h"
#include "swf/uBitsEngine.h"
#include "swf/uSWFStreamReader.h"

#include "support/TestSupport.h"
#include "text/Errors.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace ldk;
using ldk::test::ReadFile;
using ldk::test::TTempFolder;
using ldk::test::WriteFile;

namespace {

// Packs bit fields most significant bit first, as a SWF RECT is stored.
class TBitWriter {
public:
  // Takes the low `bits` bits of value, so a negative number cast to unsigned is stored in two's
  // complement of that width. With 0 bits nothing is written; more than 32 would shift past the
  // value's width.
  void Write(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (FFree == 0) {
        FBytes.push_back('\0');
        FFree = 8;
      }
      --FFree;
      // New bytes start as zero, so only one bits need setting. FFree is already lowered here and
      // is the position of the bit: 7 for the first bit of a fresh byte.
      if ((value >> i) & 1u) FBytes.back() = static_cast<char>(FBytes.back() | (1 << FFree));
    }
  }
  // Writes nothing itself: it gives up the free bits of the last byte, which stay zero, and the
  // next Write opens a new byte.
  void Align() { FFree = 0; }
  void Byte(uint8_t value) {
    Align();
    FBytes.push_back(static_cast<char>(value));
  }
  // Low byte first, unlike the bit fields: 0x1800 is stored as 00 18.
  void Word(uint16_t value) {
    Byte(value & 0xFF);
    Byte(value >> 8);
  }
  const std::string& Bytes() const { return FBytes; }

private:
  std::string FBytes;
  // Bits still unused in the last byte of FBytes, 0 to 7 between calls; 0 makes the next bit open
  // a new byte.
  int FFree = 0;
};

// The four edges stand in the order the RECT stores them, in twips, 20 to a pixel. Nbits must
// leave room for the sign: 11000 needs 14 bits and so takes 15.
struct TFrame {
  int Nbits;
  int32_t Xmin, Xmax, Ymin, Ymax;
};

// Body start: RECT, frame rate 24.0, frame count 7, then `tail` filler bytes.
std::string MovieBody(const TFrame& f, size_t tail = 0) {
  TBitWriter w;
  w.Write(static_cast<uint32_t>(f.Nbits), 5);
  // With Nbits 15 the RECT is 5 + 4 x 15 = 65 bits, so it takes 9 bytes, and Word pads the last
  // one before the rate.
  for (int32_t v : {f.Xmin, f.Xmax, f.Ymin, f.Ymax}) w.Write(static_cast<uint32_t>(v), f.Nbits);
  w.Word(0x1800);
  w.Word(7);
  return w.Bytes() + std::string(tail, '\x40');
}

std::string Header(const char* signature, uint32_t fileLength, uint8_t version = 10) {
  std::string h(signature, 3);
  h += static_cast<char>(version);
  for (int i = 0; i < 4; ++i) h += static_cast<char>((fileLength >> (8 * i)) & 0xFF);
  return h;
}

// The length field counts the header's own 8 bytes as well as the body.
std::string Fws(const std::string& body) { return Header("FWS", static_cast<uint32_t>(8 + body.size())) + body; }

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  // compressBound gives only an upper limit; compress2 puts the real length into size, to which
  // the string is then cut. EXPECT is used because ASSERT returns without a value, which a
  // function returning a string cannot do.
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9),
            Z_OK);
  out.resize(size);
  return out;
}

// The header stays uncompressed and its length is that of the inflated movie. A fileLength of 0
// means "work out the right one"; other values let a test declare a false length.
std::string Cws(const std::string& body, uint32_t fileLength = 0) {
  return Header("CWS", fileLength ? fileLength : static_cast<uint32_t>(8 + body.size())) + Deflate(body);
}

// Captures notices for the life of the fixture and keeps a log to look into.
class SwfSize : public ::testing::Test {
protected:
  // GetSwfSize, with its warning kept.
  void Size(const std::string& path, int32_t& width, int32_t& height) {
    // An exception from GetSwfSize passes through to the test; only a returned warning ends up in
    // Notices.
    if (TMediaWarning warning = GetSwfSize(path, width, height)) Notices.push_back(*warning);
  }
  std::string Movie(const std::string& name, const std::string& bytes) {
    WriteFile(Tmp / name, bytes);
    return Tmp / name;
  }

  TTempFolder Tmp;
  std::vector<std::string> Notices;
};

} // namespace

TEST(BitsEngine, FieldsAcrossByteBoundariesAndSignExtension) {
  // 101 | 1111 0000 1 | 0110 (-> -6 as 4 signed bits) | pad ; then byte 0xAB, word 0x1234
  TBitWriter w;
  w.Write(0b101, 3);
  w.Write(0b111100001, 9);
  w.Write(0b1010, 4);
  w.Byte(0xAB);
  w.Word(0x1234);
  TMemoryByteStream s(w.Bytes());
  TBitsEngine bits(s);
  // Widths of zero or less give 0 and use up no bits, or the three-bit read below would fail.
  EXPECT_EQ(bits.ReadBits(0), 0u);
  EXPECT_EQ(bits.ReadBits(-3), 0u);
  EXPECT_EQ(bits.ReadBits(3), 0b101u);
  EXPECT_EQ(bits.ReadBits(9), 0b111100001u);
  // The top bit of 1010 is the sign: 10 - 16 = -6. The fields end here after 3 + 9 + 4 = 16 bits,
  // so the next byte starts on a boundary.
  EXPECT_EQ(bits.ReadSignedBits(4), -6);
  EXPECT_EQ(bits.ReadByte(), 0xAB);
  EXPECT_EQ(bits.ReadWord(), 0x1234);
  // Past the end every byte reads as 0.
  EXPECT_EQ(bits.ReadWord(), 0);
  EXPECT_EQ(bits.ReadBits(31), 0u);
}

TEST(BitsEngine, ByteReadsSkipBufferedBitsAndAlignDropsThem) {
  const std::string bytes = "\xF0\x0F\x55";
  TMemoryByteStream s(bytes);
  TBitsEngine bits(s);
  EXPECT_EQ(bits.ReadBits(2), 0b11u);
  EXPECT_EQ(bits.ReadByte(), 0x0F); // the rest of 0xF0 stays buffered
  EXPECT_EQ(bits.ReadBits(6), 0b110000u);
  // All eight bits of 0xF0 are used by now, so aligning must not skip a byte: 0x55 comes next.
  bits.AlignToByte();
  EXPECT_EQ(bits.ReadBits(8), 0x55u);
}

TEST(BitsEngine, ThirtyOneBitSignedExtremes) {
  TBitWriter w;
  // Bit 30 is the sign of a 31-bit field: 2^30 - 2^31 = -2^30. The second field then starts at the
  // last bit of the fourth byte.
  w.Write(0x40000000u, 31); // most negative
  w.Write(0x3FFFFFFFu, 31); // most positive
  TMemoryByteStream s(w.Bytes());
  TBitsEngine bits(s);
  EXPECT_EQ(bits.ReadSignedBits(31), -(1 << 30));
  EXPECT_EQ(bits.ReadSignedBits(31), (1 << 30) - 1);
}

TEST(BitsEngine, CutOffSaysWhenAReadWentPastTheEnd) {
  const std::string bytes = "\xA5\x0F";
  TMemoryByteStream s(bytes);
  TBitsEngine bits(s);
  // 0xA5 and the upper half of 0x0F make 0xA50, leaving exactly four bits.
  EXPECT_EQ(bits.ReadBits(12), 0xA50u);
  EXPECT_EQ(bits.ReadBits(4), 0xFu); // the last bit there is
  EXPECT_FALSE(bits.CutOff());
  EXPECT_EQ(bits.ReadBits(0), 0u); // reads nothing
  EXPECT_FALSE(bits.CutOff());
  EXPECT_EQ(bits.ReadBits(1), 0u);
  EXPECT_TRUE(bits.CutOff());
  EXPECT_EQ(bits.ReadByte(), 0); // stays cut off, reads go on as 0
  EXPECT_TRUE(bits.CutOff());
}

struct TFrameCase {
  const char* Name;
  TFrame Frame;
  int32_t Width, Height;
};

class SwfFrames : public ::testing::TestWithParam<TFrameCase> {};

TEST_P(SwfFrames, FwsAndCwsGiveTheSameFrame) {
  const TFrameCase& c = GetParam();
  TTempFolder tmp;
  const std::string body = MovieBody(c.Frame, 100);
  WriteFile(tmp / "plain.swf", Fws(body));
  WriteFile(tmp / "packed.swf", Cws(body));
  for (const char* name : {"plain.swf", "packed.swf"}) {
    SCOPED_TRACE(name);
    // Neither 77 is an expected result, so outputs left unwritten would show, even where the right
    // size is 0.
    int32_t w = 77, h = 77;
    EXPECT_EQ(GetSwfSize(tmp / name, w, h), std::nullopt);
    EXPECT_EQ(w, c.Width);
    EXPECT_EQ(h, c.Height);
    TSWFStreamReader reader(tmp / name);
    EXPECT_TRUE(reader.IsValid);
    EXPECT_EQ(reader.IsCompressed, std::string(name) == "packed.swf");
    EXPECT_EQ(reader.Version, 10);
    // Both files declare the inflated length, so the packed one reports the same number.
    EXPECT_EQ(reader.FileLength, 8 + body.size());
    // TSwfRect takes both minimums first, while TFrame follows the stored order, hence the swapped
    // middle values.
    EXPECT_EQ(reader.FrameRect, (TSwfRect{c.Frame.Xmin, c.Frame.Ymin, c.Frame.Xmax, c.Frame.Ymax}));
    // Rate and count sit after the padded RECT; reading them right proves the alignment.
    EXPECT_EQ(reader.FrameRate, 0x1800);
    EXPECT_EQ(reader.FrameCount, 7);
  }
}

// Sizes are the difference of the edges divided by 20, with the fraction dropped: 39 gives 1, 19
// gives 0 and -21 gives -1. WidestFields uses 31, the largest number five bits hold; its width of
// 2^31 - 1 twips just fits an int32_t and gives 107374182.
INSTANTIATE_TEST_SUITE_P(
    Header, SwfFrames,
    ::testing::Values(TFrameCase{"Stage550x400", {15, 0, 11000, 0, 8000}, 550, 400},
                      TFrameCase{"WidthIsTheDifference", {15, 200, 11200, 0, 8000}, 550, 400},
                      TFrameCase{"TwipsTruncate", {7, 0, 39, 0, 19}, 1, 0},
                      TFrameCase{"NegativeWidthTruncatesTowardZero", {7, 21, 0, 0, 40}, -1, 2},
                      TFrameCase{"NegativeOrigin", {16, -4000, 4000, -30, 1970}, 400, 100},
                      TFrameCase{"NbitsZeroTakesOneByte", {0, 0, 0, 0, 0}, 0, 0},
                      TFrameCase{"WidestFields", {31, -(1 << 30), (1 << 30) - 1, 0, 20}, 107374182, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SwfSize, CapitalExtensionIsAccepted) {
  int32_t w = 0, h = 0;
  Size(Movie("MOVIE.SWF", Fws(MovieBody({15, 0, 11000, 0, 8000}))), w, h);
  EXPECT_EQ(w, 550);
  EXPECT_EQ(h, 400);
  EXPECT_TRUE(Notices.empty());
}

TEST_F(SwfSize, WrongSignatureGivesZeroWithoutNotice) {
  const std::string body = MovieBody({15, 0, 11000, 0, 8000});
  std::string lower = Fws(body);
  lower.replace(0, 3, "fws");
  // A file that exists under the right extension but has no usable header sets both outputs to 0,
  // unlike a missing or misnamed one, which leaves them alone.
  for (const std::string& bytes : {lower, Header("ZWS", 100) + body, std::string("FWS"), std::string()}) {
    int32_t w = 77, h = 77;
    Size(Movie("m.swf", bytes), w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
  EXPECT_TRUE(Notices.empty());
}

TEST_F(SwfSize, MissingFileAndWrongExtensionNotifyAndLeaveOutputs) {
  const std::string movie = Fws(MovieBody({15, 0, 11000, 0, 8000}));
  const std::string missing = Tmp / "gone.swf";
  // The contents are a good movie, so the name alone causes the refusal; only the last extension
  // counts.
  const std::string renamed = Movie("movie.swf.bak", movie);
  const std::string noExtension = Movie("movie", movie);
  int32_t w = 77, h = 66;
  Size(missing, w, h);
  Size(renamed, w, h);
  Size(noExtension, w, h);
  EXPECT_EQ(w, 77);
  EXPECT_EQ(h, 66);
  ASSERT_EQ(Notices, (std::vector<std::string>{missing + " do not exist.", renamed + " is not a SWF File.",
                                               noExtension + " is not a SWF File."}));
}

TEST_F(SwfSize, TruncatedPlainMovieReadsMissingBytesAsZero) {
  const std::string full = Fws(MovieBody({15, 0, 11000, 0, 8000}));
  // The whole movie is 21 bytes. The cuts fall after the version, after the first body byte and
  // inside the RECT; each must read like the same bytes filled up with zeros.
  for (size_t keep : {size_t(4), size_t(9), size_t(12)}) {
    SCOPED_TRACE(keep);
    std::string padded = full.substr(0, keep) + std::string(full.size() - keep, '\0');
    TSWFStreamReader cut(Movie("cut.swf", full.substr(0, keep)));
    TSWFStreamReader zeros(Movie("zeros.swf", padded));
    EXPECT_TRUE(cut.IsValid);
    EXPECT_EQ(cut.FrameRect, zeros.FrameRect);
    EXPECT_EQ(cut.FileLength, zeros.FileLength);
    EXPECT_EQ(cut.FrameCount, 0);
  }
  // 12 bytes end inside the RECT: Xmin 0 and Xmax 11000 survive whole.
  TSWFStreamReader cut(Movie("cut.swf", full.substr(0, 12)));
  // Four body bytes hold 32 bits: 5 for Nbits, 15 for Xmin and only 12 of Xmax. The three lost
  // bits are zero in 11000 (8 x 1375), so the value comes out right.
  EXPECT_EQ(cut.FrameRect.Xmax, 11000);
}

TEST_F(SwfSize, LargeCompressedBodyIsInflatedInFull) {
  const std::string body = MovieBody({15, 0, 11000, 0, 8000}, 3 * 1024 * 1024);
  int32_t w = 0, h = 0;
  Size(Movie("big.swf", Cws(body)), w, h);
  EXPECT_EQ(w, 550);
  EXPECT_EQ(h, 400);
  // A shorter declared length takes only that much of the body.
  TSWFStreamReader reader(Movie("short.swf", Cws(body, 8 + 20)));
  // The declared 28 leaves 20 bytes after the header, enough for the 9-byte RECT and the 4 bytes
  // of rate and count.
  EXPECT_EQ(reader.FrameWidth(), 550);
}

TEST_F(SwfSize, BadCompressedBodiesRaise) {
  const std::string body = MovieBody({15, 0, 11000, 0, 8000}, 5000);
  const std::string good = Cws(body);
  std::string corrupt = good;
  // Starting at byte 12 spares the movie header and the two-byte zlib header, so the damage is met
  // in the compressed data itself.
  for (size_t i = 12; i < corrupt.size(); i += 3) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
  const std::string garbage = Header("CWS", static_cast<uint32_t>(8 + body.size())) + std::string(200, '\x07');

  struct TBad {
    const char* Name;
    std::string Bytes;
    const char* Text;
  };
  // Text is a piece of the message that tells which check refused the file. The lengths sit right
  // at the limits: inflatesShort declares one byte more than the stream yields, lengthEight covers
  // the header alone, and lengthBeyondRatio is one byte above what the compressed size allows.
  const std::vector<TBad> cases = {
      {"truncated", good.substr(0, good.size() / 2), "ends after"},
      {"headerOnly", good.substr(0, 8), "compressed bytes can hold"},
      {"corrupt", corrupt, "not a valid zlib stream"},
      {"notZlib", garbage, "not a valid zlib stream"},
      {"inflatesShort", Cws(body, static_cast<uint32_t>(8 + body.size() + 1)), "shorter than its declared"},
      {"lengthEight", Cws(body, 8), "no room for a body"},
      {"lengthAbsurd", Cws(body, 0xFFFFFFFFu), "more than the"},
      {"lengthBeyondRatio",
       Cws(body, static_cast<uint32_t>(8 + (good.size() - 8) * TSWFStreamReader::MaxDeflateRatio + 1)),
       "compressed bytes can hold"},
  };
  for (const TBad& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Movie(std::string(c.Name) + ".swf", c.Bytes);
    int32_t w = 77, h = 77;
    try {
      Size(path, w, h);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("Invalid SWF header: "), std::string::npos) << text;
      EXPECT_NE(text.find(c.Text), std::string::npos) << text;
      EXPECT_NE(text.find(path), std::string::npos) << text;
    }
    // The exception leaves before the output is written, so the caller's value survives.
    EXPECT_EQ(w, 77);
  }
  EXPECT_TRUE(Notices.empty());
}

TEST_F(SwfSize, UnreadableFileRaises) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = Movie("locked.swf", Fws(MovieBody({15, 0, 11000, 0, 8000})));
  // The file exists and has the right extension, so it is the opening that fails, and that raises
  // instead of returning a warning.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  int32_t w = 0, h = 0;
  EXPECT_THROW(Size(path, w, h), Exception);
}

TEST(SWFStreamReader, FreshReaderAndInvalidSignatureKeepDefaults) {
  TSWFStreamReader reader;
  EXPECT_EQ(reader.Version, 8);
  std::string bytes = Fws(MovieBody({15, 0, 11000, 0, 8000}));
  bytes[1] = 'X';
  TMemoryByteStream s(bytes);
  reader.ReadFromStream(s);
  EXPECT_FALSE(reader.IsValid);
  EXPECT_EQ(reader.Signature, "FXS");
  // The movie says version 10, but after a wrong signature the reader keeps its default 8; only
  // Signature shows what was read.
  EXPECT_EQ(reader.Version, 8);
  EXPECT_EQ(reader.FileLength, 0u);
  EXPECT_EQ(reader.FrameWidth(), 0);
}

TEST(SWFStreamReader, FileThatCannotBeOpenedRaises) {
  TTempFolder tmp;
  // The reader raises for an absent file, by constructor and by ReadFromFile alike, where
  // GetSwfSize returns a warning.
  EXPECT_THROW(TSWFStreamReader(tmp / "absent.swf"), Exception);
  TSWFStreamReader reader;
  EXPECT_THROW(reader.ReadFromFile(tmp / "absent.swf"), Exception);
}
