// Where the program of an ELF file ends, from headers built in the test:
// both classes and byte orders, the parts that lie behind the section
// header table, programs without one, extended numbering, and files cut
// short or of no ELF at all.
#include "container/ElfEnd.h"
#include "container/ProSaver.h"

#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ldk;
using namespace ldk::test;

namespace {

struct TPart {
  uint64_t Type = 1; // a section's sh_type (1: bytes in the file, 8: none)
  uint64_t Offset = 0;
  uint64_t Size = 0;
};

struct TElfLayout {
  bool Wide = true;
  bool BigEndian = false;
  uint64_t SectionsAt = 0; // e_shoff; 0 for none
  uint64_t SectionCount = 0;
  uint64_t SectionEntry = 0; // e_shentsize; 0 for the class's own
  std::vector<TPart> Sections = {};
  uint64_t SegmentsAt = 0;
  std::vector<TPart> Segments = {};
  uint64_t FileSize = 0;
  // The first section's sh_size, where the count is too large for e_shnum.
  uint64_t FirstSectionSize = 0;
};

void Put(std::string& bytes, size_t at, uint64_t value, size_t width, bool big) {
  if (bytes.size() < at + width) bytes.resize(at + width, '\0');
  for (size_t i = 0; i < width; ++i)
    bytes[at + (big ? width - 1 - i : i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Elf(const TElfLayout& s) {
  const bool w = s.Wide, b = s.BigEndian;
  std::string bytes(w ? 64 : 52, '\0');
  bytes.replace(0, 4, "\x7f" "ELF");
  bytes[4] = w ? 2 : 1;
  bytes[5] = b ? 2 : 1;
  bytes[6] = 1;
  const size_t word = w ? 8 : 4;
  const uint64_t sectionEntry = s.SectionEntry != 0 ? s.SectionEntry : (w ? 64 : 40);
  const uint64_t segmentEntry = w ? 56 : 32;
  Put(bytes, w ? 32 : 28, s.SegmentsAt, word, b);
  Put(bytes, w ? 40 : 32, s.SectionsAt, word, b);
  Put(bytes, w ? 52 : 40, w ? 64 : 52, 2, b);
  Put(bytes, w ? 54 : 42, segmentEntry, 2, b);
  Put(bytes, w ? 56 : 44, s.Segments.size(), 2, b);
  Put(bytes, w ? 58 : 46, sectionEntry, 2, b);
  Put(bytes, w ? 60 : 48, s.SectionCount, 2, b);
  std::string file(s.FileSize, '\0');
  file.replace(0, std::min(bytes.size(), file.size()), bytes.substr(0, std::min(bytes.size(), file.size())));
  auto entry = [&](uint64_t at, uint64_t offsetField, uint64_t sizeField, const TPart& part, bool section) {
    std::string e(section ? sectionEntry : segmentEntry, '\0');
    if (section) Put(e, 4, part.Type, 4, b);
    Put(e, offsetField, part.Offset, word, b);
    Put(e, sizeField, part.Size, word, b);
    if (at + e.size() <= file.size()) file.replace(at, e.size(), e);
  };
  for (size_t i = 0; i < s.Sections.size(); ++i)
    entry(s.SectionsAt + i * sectionEntry, w ? 24 : 16, w ? 32 : 20, s.Sections[i], true);
  if (s.FirstSectionSize != 0) entry(s.SectionsAt, w ? 24 : 16, w ? 32 : 20, {0, 0, s.FirstSectionSize}, true);
  for (size_t i = 0; i < s.Segments.size(); ++i)
    entry(s.SegmentsAt + i * segmentEntry, w ? 8 : 4, w ? 32 : 16, s.Segments[i], false);
  return file;
}

struct TCase {
  const char* Name;
  std::string Bytes;
  std::optional<uint64_t> End;
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

std::vector<TCase> Cases() {
  // Code at 64..400, the table of three sections behind it: an empty one,
  // the code's, and one that takes no room in the file.
  const std::vector<TPart> sections = {{0, 0, 0}, {1, 64, 336}, {8, 0, 100000}};
  const TElfLayout linked{.SectionsAt = 400, .SectionCount = 3, .Sections = sections, .FileSize = 400 + 3 * 64};
  TElfLayout appended = linked;
  appended.FileSize += 1000;
  TElfLayout narrow = linked;
  narrow.Wide = false;
  narrow.BigEndian = true;
  narrow.Sections = {{0, 0, 0}, {1, 52, 348}, {8, 0, 100000}};
  narrow.FileSize = 400 + 3 * 40;
  // A part a linker placed behind the table (a comment, say).
  TElfLayout behind = linked;
  behind.Sections.push_back({1, 592 + 64, 50});
  behind.SectionCount = 4;
  behind.FileSize = 1000;
  // Stripped of its section headers: the segments tell.
  const TElfLayout segmentsOnly{.SegmentsAt = 64, .Segments = {{0, 0, 300}, {0, 300, 200}}, .FileSize = 700};
  TElfLayout cut = linked;
  cut.FileSize = 500;
  // More sections than e_shnum holds: the count is the first one's size.
  TElfLayout many = linked;
  many.SectionCount = 0;
  many.FirstSectionSize = 3;
  many.Sections = {{0, 0, 0}, {1, 64, 336}, {8, 0, 100000}};
  // A table entry smaller than the class's: only the table's own end counts.
  TElfLayout small = behind;
  small.SectionEntry = 16;
  small.FileSize = 2000;
  const std::string standIn = ElfStandIn();
  return {
      {"SixtyFourBitsEndingWithItsSectionTable", Elf(linked), 592},
      {"BytesBehindTheProgramAreNotPartOfIt", Elf(appended), 592},
      {"ThirtyTwoBitsBigEndian", Elf(narrow), 520},
      {"APartBehindTheSectionTable", Elf(behind), 706},
      {"OnlySegments", Elf(segmentsOnly), 500},
      {"CutInsideTheSectionTable", Elf(cut), 592},
      {"CutInsideTheHeader", Elf(linked).substr(0, 20), 64},
      {"ExtendedSectionCount", Elf(many), 592},
      {"EntriesTooSmallToRead", Elf(small), 400 + 4 * 16},
      {"SectionTableAtTheEndOfTheAddressSpace",
       Elf({.SectionsAt = UINT64_MAX - 10, .SectionCount = 2, .FileSize = 100}), UINT64_MAX},
      {"TheTestsStandIn", standIn, standIn.size()},
      {"AWindowsProgram", "MZ\x90" + std::string(200, '\0'), std::nullopt},
      {"AnElfSignatureOfNoKnownClass", "\x7f" "ELF\x03\x01\x01" + std::string(100, '\0'), std::nullopt},
      {"ShorterThanTheSignature", "\x7f" "EL", std::nullopt},
      {"TheContainerTestsPlayerStandIn", "\x7f" "ELF player stand-in" + std::string(100, '\0'), std::nullopt},
  };
}

class ElfEndTest : public ::testing::TestWithParam<TCase> {};

TEST_P(ElfEndTest, FindsWhereTheProgramEnds) {
  TTempFolder temp;
  WriteFile(temp / "program", GetParam().Bytes);
  TFileReader file(temp / "program");
  EXPECT_EQ(ElfProgramEnd(file), GetParam().End);
}

std::string CaseName(const ::testing::TestParamInfo<TCase>& info) { return info.param.Name; }

INSTANTIATE_TEST_SUITE_P(Programs, ElfEndTest, ::testing::ValuesIn(Cases()), CaseName);

// A real program, this test itself, ends where its file does.
TEST(ElfEnd, ALinkedProgramEndsWithItsFile) {
  TFileReader file("/proc/self/exe");
  EXPECT_EQ(ElfProgramEnd(file), file.Size());
}

} // namespace
