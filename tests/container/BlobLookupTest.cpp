// The bounds-checked reader, the two blob lookups and the group-blob walk.
#include "container/ProSaver.h"

#include "text/Errors.h"
#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace ldk;
using namespace ldk::test;

namespace {

// The message of the Exception that body raises; fails the test when it
// raises none.
std::string ErrorOf(const std::function<void()>& body) {
  // Exception is the one type caught here. Anything else leaves the function and fails the running
  // test by itself.
  try {
    body();
  } catch (const Exception& e) {
    return e.what();
  }
  // ADD_FAILURE records the failure without leaving the function, so the caller still gets a
  // string to compare.
  ADD_FAILURE() << "no error raised";
  return "";
}

// GoogleTest builds a new fixture object for each test, so the tests don't share a folder or the
// file at Path.
class BlobLookupTest : public ::testing::Test {
protected:
  TTempFolder Temp;
  // Path is initialised from Temp, and members are initialised in the order they are declared, so
  // Temp has to stay above it.
  std::string Path = Temp / "book";
};

// A blob is stored as its data followed by a 4-byte length field, and pos_ is the offset just
// after that field. size_ counts both parts. One lookup reads the length from the file, the other
// takes it from size_, and for a well-formed blob they must agree.
TEST_F(BlobLookupTest, BothLookupsGiveTheSameBytes) {
  // The binary sample passes its length, 13, because it begins with a zero byte that would
  // otherwise end the string at once. The third sample is longer than 65535 bytes, so its length
  // doesn't fit in 16 bits, and the last is empty.
  const std::vector<std::string> blobs = {
      std::string("a"),
      std::string("\0\xff\x01\x02 binary\r\n", 13),
      std::string(70000, 'x') + "end",
      std::string(),
  };
  TContainerBuilder b;
  std::vector<TBlobPair> pairs;
  for (const auto& data : blobs) pairs.push_back(b.AddBlob(data));
  WriteFile(Path, b.Bytes());
  TFileReader file(Path);
  for (size_t i = 0; i < blobs.size(); ++i) {
    SCOPED_TRACE(i);
    const TBlobRange byLength = LengthFieldLookup(file, file.Size(), pairs[i].Pos, pairs[i].Size, "blob");
    const TBlobRange bySize = SizeLookup(file, file.Size(), pairs[i].Pos, pairs[i].Size, "blob");
    EXPECT_EQ(byLength, bySize);
    EXPECT_EQ(file.Read(byLength, "blob"), blobs[i]);
    // The data ends where the length field starts, four bytes below pos_.
    EXPECT_EQ(byLength.End() + 4, pairs[i].Pos);
  }
}

// The first lookup is given a size of 0 and still finds the whole payload through the stored
// length. The second is given 7, of which 4 are the length field, so it takes the last 3 bytes of
// "payload", which are "oad".
TEST_F(BlobLookupTest, LengthFieldLookupIgnoresSizeAndSizeLookupIgnoresTheLengthField) {
  TContainerBuilder b("prefix");
  const TBlobPair pair = b.AddBlob("payload");
  WriteFile(Path, b.Bytes());
  TFileReader file(Path);
  EXPECT_EQ(file.Read(LengthFieldLookup(file, file.Size(), pair.Pos, 0, "blob"), "blob"), "payload");
  // A size_ shorter than the blob takes only the bytes it covers.
  EXPECT_EQ(file.Read(SizeLookup(file, file.Size(), pair.Pos, 7, "blob"), "blob"), "oad");
}

// Pos and Size are 64 bits wide and signed, so one table can hold negative positions as well as
// values up to 0xFFFFFFFF without wrapping.
struct TBoundaryCase {
  const char* Name;
  int64_t Pos;
  int64_t Size;
  bool BySize;
  const char* Message;
};

// The file is "0123456789" followed by a length field of 0xFFFFFFFF: 14 bytes.
TEST_F(BlobLookupTest, BoundaryChecksNameWhatIsWrongAndWhere) {
  // With 14 bytes in the file, position 14 is valid, as pos_ points just past the blob, and 15 is
  // the first one refused. The length field of a blob at 14 starts at offset 10, which leaves 10
  // bytes for data, so the stored 4294967295 is too long.
  const TBoundaryCase cases[] = {
      {"zero pos", 0, 8, false, "Invalid container: logo pos_ 0 lies at or below the start of the file"},
      {"negative pos", -2147483647 - 1, 8, true,
       "Invalid container: logo pos_ -2147483648 lies at or below the start of the file"},
      {"pos past the end", 15, 8, true,
       "Invalid container: logo pos_ 15 lies beyond the end of the blob data at offset 14"},
      {"pos 0xFFFFFFFF", 4294967295, 8, false,
       "Invalid container: logo pos_ 4294967295 lies beyond the end of the blob data at offset 14"},
      {"no room for the length field", 3, 3, false,
       "Invalid container: logo pos_ 3 leaves no room for its 4-byte length field"},
      {"length past the start of the file", 14, 8, false,
       "Invalid container: logo length 4294967295 at offset 10 exceeds the 10 bytes before it"},
      {"size below the length field", 14, 3, true,
       "Invalid container: logo size_ 3 is smaller than its 4-byte length field"},
      {"size past the start of the file", 14, 15, true,
       "Invalid container: logo size_ 15 exceeds its pos_ 14, so it would start before the file"},
      {"size 0xFFFFFFFF", 14, 4294967295, true,
       "Invalid container: logo size_ 4294967295 exceeds its pos_ 14, so it would start before the file"},
  };
  WriteFile(Path, "0123456789" + U32Bytes(0xFFFFFFFF));
  TFileReader file(Path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ErrorOf([&] {
                // The chosen lookup is called for its error alone; a range returned normally would
                // make ErrorOf report a failure.
                if (c.BySize)
                  SizeLookup(file, file.Size(), c.Pos, c.Size, "logo");
                else
                  LengthFieldLookup(file, file.Size(), c.Pos, c.Size, "logo");
              }),
              c.Message);
  }
}

TEST_F(BlobLookupTest, BlobsMustEndBelowTheLimit) {
  // With no prefix the offsets can be worked out by hand: "first" takes 5 + 4 bytes and ends at 9,
  // "second" takes 6 + 4 and ends at 19, which is also the size of the file.
  TContainerBuilder b("");
  const TBlobPair first = b.AddBlob("first");
  const TBlobPair second = b.AddBlob("second");
  WriteFile(Path, b.Bytes());
  TFileReader file(Path);
  // The limit stands for the start of the book XML: a blob reaching into it
  // is refused, one ending right at it is fine.
  const uint64_t limit = first.Pos;
  EXPECT_EQ(file.Read(SizeLookup(file, limit, first.Pos, first.Size, "a"), "a"), "first");
  EXPECT_EQ(ErrorOf([&] { LengthFieldLookup(file, limit, second.Pos, second.Size, "toc"); }),
            "Invalid container: toc pos_ 19 lies beyond the end of the blob data at offset 9");
  // A limit beyond the file is no licence to read past its end.
  EXPECT_EQ(ErrorOf([&] { SizeLookup(file, 1000, 100, 8, "toc"); }),
            "Invalid container: toc pos_ 100 lies beyond the end of the blob data at offset 19");
}

// A group is read from its upper end downwards. At the top sits the settings length with the
// settings text below it, then the records, each stored as data, type and length from low to high
// offsets. The lengths lie above what they measure, so the walk can't start from the bottom.
TEST_F(BlobLookupTest, GroupWalkMeetsSettingsThenRecordsFromTheTopDown) {
  TContainerBuilder b;
  // Blobs on both sides of the group make sure that the walk takes its bounds from the position
  // and size it was given and not from the ends of the file.
  b.AddBlob("unrelated blob below the group");
  const TBlobPair group =
      b.AddGroup("[info]\nnext=n.png\n", {{3, "next-bytes"}, {19, ""}, {0, std::string(100, 'f')}});
  b.AddBlob("unrelated blob above");
  WriteFile(Path, b.Bytes());
  TFileReader file(Path);
  TGroupWalk walk(file, file.Size(), group.Pos, group.Size, "navbtn group");
  EXPECT_EQ(file.Read(walk.Settings(), "s"), "[info]\nnext=n.png\n");
  // Size covers the whole group including the settings length, so subtracting it from Pos gives
  // the lowest offset that belongs to the group.
  EXPECT_EQ(walk.Start(), group.Pos - group.Size);
  std::vector<std::pair<uint32_t, std::string>> seen;
  TGroupRecord r;
  while (walk.Next(r)) seen.emplace_back(r.Type, file.Read(r.Data, "r"));
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {3, "next-bytes"}, {19, ""}, {0, std::string(100, 'f')}};
  EXPECT_EQ(seen, expected);
  // A complete walk ends exactly at the group's start. A gap here would mean bytes that belong to
  // no record.
  EXPECT_EQ(walk.Cursor(), walk.Start());
  // Calling Next again after the end must keep returning false and not read on into the blob
  // below.
  EXPECT_FALSE(walk.Next(r));
}

TEST_F(BlobLookupTest, GroupWhoseSettingsFillTheWholeGroupHasNoRecords) {
  TContainerBuilder b;
  b.AddBlob("below");
  const TBlobPair group = b.AddGroup("[info]\n", {});
  WriteFile(Path, b.Bytes());
  TFileReader file(Path);
  // The settings text has 7 bytes and its length field 4. This is an ASSERT because the checks
  // below mean something only if the group holds nothing else.
  ASSERT_EQ(group.Size, 7u + 4u);
  TGroupWalk walk(file, file.Size(), group.Pos, group.Size, "navbar group");
  EXPECT_EQ(walk.Cursor(), walk.Start());
  TGroupRecord r;
  EXPECT_FALSE(walk.Next(r));
}

// The offsets in the messages follow from the layout. In the third case "ab" lies at 4, the record
// type at 6, its length at 10 and the settings at 14. The record claims 3 bytes, but just the 2 of
// "ab" are left above the group's start.
TEST_F(BlobLookupTest, GroupFieldsMustStayInsideTheGroup) {
  // Each case: the bytes of the group (its start is offset 4, after "PLYR").
  struct TCase {
    const char* Name;
    std::string Group;
    const char* Message;
  };
  const TCase cases[] = {
      {"settings longer than the group", "abc" + U32Bytes(4),
       "Invalid container: nav settings file length 4 at offset 7 exceeds the 3 bytes left in the group"},
      {"record header cut short", "12345" + std::string("ini") + U32Bytes(3),
       "Invalid container: nav record at offset 9 has 5 bytes above the group start, too few for its 8-byte header"},
      {"record longer than the group", "ab" + U32Bytes(0) + U32Bytes(3) + "ini" + U32Bytes(3),
       "Invalid container: nav record length 3 at offset 10 exceeds the 2 bytes left in the group"},
      {"record length 0xFFFFFFFF", U32Bytes(0) + U32Bytes(0xFFFFFFFF) + U32Bytes(0),
       "Invalid container: nav record length 4294967295 at offset 8 exceeds the 0 bytes left in the group"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The bytes before and after the group are real file content, so a walk that ran over the
    // group's edge would still read successfully. The error has to come from the group's own
    // bounds.
    WriteFile(Path, "PLYR" + c.Group + "tail");
    TFileReader file(Path);
    const int64_t pos = 4 + static_cast<int64_t>(c.Group.size());
    EXPECT_EQ(ErrorOf([&] {
                // The walk is built inside the lambda together with the loop, so an error counts
                // whether the constructor or Next raises it.
                TGroupWalk walk(file, file.Size(), pos, static_cast<int64_t>(c.Group.size()), "nav");
                TGroupRecord r;
                while (walk.Next(r)) {
                }
              }),
              c.Message);
  }
}

TEST_F(BlobLookupTest, ReaderRefusesEveryReadPastTheEnd) {
  WriteFile(Path, "0123456789");
  TFileReader file(Path);
  EXPECT_EQ(file.Size(), 10u);
  // The bytes "6789" are 36 37 38 39 in hexadecimal, and read with the lowest byte first they give
  // 0x39383736. The read ends exactly at offset 10, the last place it may.
  EXPECT_EQ(file.ReadU32(6, "x"), 0x39383736u);
  EXPECT_EQ(ErrorOf([&] { file.ReadU32(7, "project XML length"); }),
            "Invalid container: project XML length (4 bytes at offset 7) passes the end of the file at 10");
  // Offset plus length would wrap round to 1 in 64 bits and look like a valid end. The check must
  // therefore compare the length with the bytes that remain.
  EXPECT_EQ(ErrorOf([&] { file.Read(TBlobRange{2, UINT64_MAX}, "blob"); }),
            "Invalid container: blob (18446744073709551615 bytes at offset 2) passes the end of the file at 10");
  // An empty range is refused too when it starts beyond the end, while one that starts right at
  // the end, as below, gives an empty string.
  EXPECT_EQ(ErrorOf([&] { file.Read(TBlobRange{11, 0}, "blob"); }),
            "Invalid container: blob (0 bytes at offset 11) passes the end of the file at 10");
  EXPECT_EQ(file.Read(TBlobRange{10, 0}, "blob"), "");
}

TEST_F(BlobLookupTest, MissingFileFailsWithItsName) {
  EXPECT_EQ(ErrorOf([&] { TFileReader file(Temp / "nope"); }),
            "Cannot open file \"" + Temp / "nope" + "\": No such file or directory");
}

TEST_F(BlobLookupTest, CopyToFileCopiesExactlyTheRangeThroughItsBuffer) {
  std::string data;
  // The pattern repeats after 251 bytes, which doesn't divide a power of two, so a block that was
  // skipped, repeated or swapped during the copy would show up in the comparison.
  for (int i = 0; i < 200000; ++i) data += static_cast<char>(i * 7 % 251);
  WriteFile(Path, "head" + data + "tail");
  TFileReader file(Path);
  const std::string target = Temp / "copy.bin";
  WriteFile(target, "old contents that are longer than nothing");
  file.CopyToFile(TBlobRange{4, data.size()}, target, "blob");
  EXPECT_EQ(ReadFile(target), data);
  // The target now holds 200000 bytes. Copying an empty range must still cut it down to nothing.
  file.CopyToFile(TBlobRange{4, 0}, target, "blob");
  EXPECT_EQ(ReadFile(target), "");
}

TEST_F(BlobLookupTest, CopyToFileDoesNotFollowASymbolicLink) {
  WriteFile(Path, "data");
  TFileReader file(Path);
  const std::string outside = Temp / "outside.txt";
  WriteFile(outside, "keep");
  std::filesystem::create_symlink(outside, Temp / "link");
  // The error's wording is left open; there just has to be one. The check after it matters as
  // much, since opening the link for writing could empty the file behind it before the refusal.
  EXPECT_NE(ErrorOf([&] { file.CopyToFile(TBlobRange{0, 4}, Temp / "link", "blob"); }), "");
  EXPECT_EQ(ReadFile(outside), "keep");
}

} // namespace

namespace {

// Backslashes count as separators and come out as slashes, while "." parts and doubled separators
// are dropped. Two dots are refused when they form a whole part of the path, so "..hidden" and
// "x..y" pass. The errors quote the name as it was given, not the cleaned form.
TEST(SafeRelativeNameTest, KeepsNamesInsideTheFolder) {
  const std::pair<const char*, const char*> good[] = {
      {"res/pages/page_0000.jpg", "res/pages/page_0000.jpg"},
      {"res\\pages\\a.png", "res/pages/a.png"},
      {"./res//other/./b.swf", "res/other/b.swf"},
      {"..hidden/x..y", "..hidden/x..y"},
  };
  for (const auto& [in, out] : good) EXPECT_EQ(SafeRelativeName(in, "src"), out) << in;
  const std::pair<const char*, const char*> bad[] = {
      {"../x", "Invalid file name \"../x\" (src): \"..\" would leave the folder"},
      {"res\\..\\..\\x", "Invalid file name \"res\\..\\..\\x\" (src): \"..\" would leave the folder"},
      {"/etc/passwd", "Invalid file name \"/etc/passwd\" (src): absolute paths are not allowed"},
      {"\\\\server\\share", "Invalid file name \"\\\\server\\share\" (src): absolute paths are not allowed"},
      {"C:\\pics\\a.jpg", "Invalid file name \"C:\\pics\\a.jpg\" (src): a drive or stream name (\":\") is not allowed"},
      {"res/pages/", "Invalid file name \"res/pages/\" (src): the name ends in a separator and names no file"},
      {"./.", "Invalid file name \"./.\" (src): the name names no file"},
      {" \t", "Invalid file name \" \t\" (src): the name is blank"},
  };
  for (const auto& [in, message] : bad) EXPECT_EQ(ErrorOf([&] { SafeRelativeName(in, "src"); }), message) << in;
}

} // namespace
