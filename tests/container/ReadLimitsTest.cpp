// The limits on what Leafdeck reads from a container: each figure just
// inside its limit opens, just outside it is refused with a message that
// names the figure and the limit. A document beyond the size limit is a
// sparse file whose length field claims it: refused before it is read.
#include "container/ProSaver.h"

#include "settings/ReadLimits.h"
#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

using namespace ldk;
using namespace ldk::test;

namespace {

const std::string ProjectXml = XmlDocument("<project><exetitle>Limits</exetitle></project>");

std::string Repeat(const std::string& piece, uint64_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (uint64_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A book of the given chapters, each with the given pages, each page with
// the given number of elements.
std::string Book(uint64_t chapters, const std::vector<uint64_t>& pagesPerChapter, uint64_t elementsPerPage = 0) {
  std::string xml = "<book><Chapters>";
  for (uint64_t c = 0; c < chapters; ++c) {
    const uint64_t pages = c < pagesPerChapter.size() ? pagesPerChapter[c] : 0;
    const std::string page =
        elementsPerPage == 0 ? "<page/>" : "<page><elem>" + Repeat("<img/>", elementsPerPage) + "</elem></page>";
    xml += "<chapter><Pages>" + Repeat(page, pages) + "</Pages></chapter>";
  }
  return XmlDocument(xml + "</Chapters></book>");
}

// A book XML document of exactly n elements (the root and n - 1 more).
std::string BookOfElements(uint64_t n) { return XmlDocument("<book>" + Repeat("<x/>", n - 1) + "</book>"); }

// A book XML document of exactly n attributes, 25 to an element.
std::string BookOfAttributes(uint64_t n) {
  const std::string full = "<x a=\"\" b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\" h=\"\" i=\"\" j=\"\" k=\"\" l=\"\" m=\"\" "
                           "n=\"\" o=\"\" p=\"\" q=\"\" r=\"\" s=\"\" t=\"\" u=\"\" v=\"\" w=\"\" y=\"\" z=\"\"/>";
  std::string rest = "<x";
  for (uint64_t i = 0; i < n % 25; ++i) rest += " a" + std::to_string(i) + "=\"1\"";
  return XmlDocument("<book>" + Repeat(full, n / 25) + rest + "/></book>");
}

// A book XML document of exactly n bytes.
std::string BookOfBytes(uint64_t n) {
  std::string xml = XmlDocument("<book title=\"padded\"/>");
  xml.resize(n, ' ');
  return xml;
}

// A container file whose book XML (or project XML) length field claims
// length bytes: the document's first byte is "<", the rest a hole.
void WriteClaimingDocument(const std::string& path, bool project, uint64_t length) {
  const std::string prefix = "\x7f" "ELF player stand-in";
  const std::string book = XmlDocument("<book/>");
  std::string tail;
  uint64_t documentStart = prefix.size();
  if (project) {
    tail = prefix + book + U32Bytes(uint32_t(book.size()));
    documentStart = tail.size();
  } else {
    tail = prefix;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), 0), ssize_t(tail.size()));
  ASSERT_EQ(::pwrite(fd, "<", 1, off_t(documentStart)), 1);
  uint64_t at = documentStart + length;
  std::string trailer = U32Bytes(uint32_t(length));
  if (!project) trailer += ProjectXml + U32Bytes(uint32_t(ProjectXml.size()));
  ASSERT_EQ(::pwrite(fd, trailer.data(), trailer.size(), off_t(at)), ssize_t(trailer.size()));
  ::close(fd);
}

struct TCase {
  const char* Name;
  std::function<void(const std::string& path)> Write;
  // Empty: the container opens.
  std::string Error;
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

auto BookFile(std::function<std::string()> book) {
  return [book](const std::string& path) { TContainerBuilder().WriteTo(path, book(), ProjectXml); };
}


std::vector<TCase> Cases() {
  using L = TReadLimits;
  return {
      {"BookXmlAtTheSizeLimit", BookFile([] { return BookOfBytes(L::XmlDocumentBytes); }), ""},
      {"BookXmlOneByteOver", [](const std::string& p) { WriteClaimingDocument(p, false, L::XmlDocumentBytes + 1); },
       "Invalid container: book XML of 16777217 bytes exceeds the 16 MiB Leafdeck reads"},
      {"ProjectXmlOneByteOver", [](const std::string& p) { WriteClaimingDocument(p, true, L::XmlDocumentBytes + 1); },
       "Invalid container: project XML of 16777217 bytes exceeds the 16 MiB Leafdeck reads"},
      {"BookXmlClaimingFourGiB", [](const std::string& p) { WriteClaimingDocument(p, false, 0xFFFFFF00u); },
       "Invalid container: book XML of 4294967040 bytes exceeds the 16 MiB Leafdeck reads"},
      {"ElementsAtTheLimit", BookFile([] { return BookOfElements(L::XmlElements); }), ""},
      {"ElementsOneOver", BookFile([] { return BookOfElements(L::XmlElements + 1); }),
       "Invalid container: book XML has 500001 elements, more than the 500000 Leafdeck reads"},
      {"ProjectElementsOneOver",
       [](const std::string& p) {
         TContainerBuilder().WriteTo(p, Book(1, {1}),
                                     XmlDocument("<project>" + Repeat("<x/>", L::XmlElements) + "</project>"));
       },
       "Invalid container: project XML has 500001 elements, more than the 500000 Leafdeck reads"},
      // Markup that is no element is not counted.
      {"CommentsAndCdataAreNoElements",
       BookFile([] {
         return XmlDocument("<!DOCTYPE book [<!ENTITY e \"<x/><x/>\">]><book><!--" + Repeat("<x/>", L::XmlElements) +
                            "--><![CDATA[" + Repeat("<x/>", L::XmlElements) + "]]>" +
                            Repeat("<x/>", L::XmlElements - 1) + "</book>");
       }),
       ""},
      {"AttributesAtTheLimit", BookFile([] { return BookOfAttributes(L::XmlAttributes); }), ""},
      {"AttributesOneOver", BookFile([] { return BookOfAttributes(L::XmlAttributes + 1); }),
       "Invalid container: book XML has 2000001 attributes, more than the 2000000 Leafdeck reads"},
      {"ChaptersAtTheLimit", BookFile([] { return Book(L::Chapters, {}); }), ""},
      {"ChaptersOneOver", BookFile([] { return Book(L::Chapters + 1, {}); }),
       "Invalid container: book XML has 1001 chapters, more than the 1000 Leafdeck reads"},
      // Pages count over all chapters.
      {"PagesAtTheLimit", BookFile([] { return Book(2, {L::Pages / 2, L::Pages / 2}); }), ""},
      {"PagesOneOver", BookFile([] { return Book(2, {L::Pages / 2, L::Pages / 2 + 1}); }),
       "Invalid container: book XML has 10001 pages, more than the 10000 Leafdeck reads"},
      {"PageElementsAtTheLimit", BookFile([] { return Book(1, {1000}, L::PageElements / 1000); }), ""},
      {"PageElementsOneOver",
       BookFile([] {
         return XmlDocument("<book><Chapters><chapter><Pages>" +
                            Repeat("<page><elem>" + Repeat("<img/>", 100) + "</elem></page>", 1000) +
                            "<page><elem><gif/></elem></page></Pages></chapter></Chapters></book>");
       }),
       "Invalid container: book XML has 100001 page elements, more than the 100000 Leafdeck reads"},
  };
}

class ReadLimitsTest : public ::testing::TestWithParam<TCase> {
protected:
  TTempFolder Temp;
};

TEST_P(ReadLimitsTest, InsideOpensOutsideIsRefused) {
  const TCase& c = GetParam();
  const std::string path = Temp / "book.bin";
  c.Write(path);
  TProjectOpener opener;
  std::string error;
  try {
    opener.Open(path);
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_EQ(error, c.Error);
  if (c.Error.empty()) {
    EXPECT_EQ(opener.Project()->exetitle, "Limits");
  }
}

std::string CaseName(const ::testing::TestParamInfo<TCase>& info) { return info.param.Name; }

INSTANTIATE_TEST_SUITE_P(Limits, ReadLimitsTest, ::testing::ValuesIn(Cases()), CaseName);

// A group blob of as many records as Leafdeck reads walks to its start; one
// more is refused at the record beyond the limit.
TEST(GroupRecordLimitTest, WalksTheLimitAndRefusesOneMore) {
  TTempFolder temp;
  for (const uint64_t records : {TReadLimits::GroupRecords, TReadLimits::GroupRecords + 1}) {
    TContainerBuilder b;
    const TBlobPair g = b.AddGroup("[info]\n", std::vector<TRecordSpec>(size_t(records), TRecordSpec{3, "x"}));
    const std::string path = temp / "group.bin";
    WriteFile(path, b.Bytes());
    TFileReader file(path);
    TGroupWalk walk(file, file.Size(), g.Pos, g.Size, "navigation buttons");
    TGroupRecord record;
    uint64_t walked = 0;
    std::string error;
    try {
      while (walk.Next(record)) ++walked;
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (records == TReadLimits::GroupRecords) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(walked, records);
    } else {
      EXPECT_EQ(error, "Invalid container: navigation buttons holds more than the 1000 records Leafdeck reads");
      EXPECT_EQ(walked, TReadLimits::GroupRecords);
    }
  }
}

} // namespace
