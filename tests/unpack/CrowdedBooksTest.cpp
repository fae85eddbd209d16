// Books crowded up to the limits on what Leafdeck reads unpack within the
// memory docs/LIMITS.md promises: the built `leafdeck extract` runs each in a
// child, whose peak resident memory the kernel reports when it ends. Their
// descriptions once took 300 MiB and more (the book XML's tree beside its
// objects, the description as one JSON tree and several copies of its text).
#include "support/BookProcess.h"
#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"
#include "unpack/BookDescription.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>

using namespace ldk;
using namespace ldk::test;

namespace {

constexpr bool Sanitized = UnderAddressSanitizer;

// What docs/LIMITS.md promises for `extract` at every limit. These books
// carry no pictures; they peak near 100 MiB.
constexpr long PromisedKb = 160 * 1024;

const std::string Project = XmlDocument("<project><exetitle>Crowded</exetitle></project>");

std::string OnePage(const std::string& inside, const std::string& before = "") {
  return XmlDocument("<book title=\"Crowded\" pagewidth=\"1130\" pageheight=\"1600\">" + before +
                     "<Chapters><chapter><Pages><page>" + inside + "</page></Pages></chapter></Chapters></book>");
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

struct TCrowded {
  const char* Name;
  std::function<std::string()> BookXml;
  // In the description, once for each of the crowd.
  const char* Each;
  size_t Count;
};

void PrintTo(const TCrowded& c, std::ostream* out) { *out << c.Name; }

class CrowdedBooksTest : public ::testing::TestWithParam<TCrowded> {};

TEST_P(CrowdedBooksTest, UnpackWithinThePromisedMemory) {
  const TCrowded& c = GetParam();
  TTempFolder temp;
  const std::string book = temp / "crowded.bin";
  {
    // Written and freed before the child starts: it begins with this
    // process's resident memory as its own.
    const std::string xml = c.BookXml();
    ASSERT_LE(xml.size(), size_t(16) << 20);
    TContainerBuilder().WriteTo(book, xml, Project);
  }
  const std::string out = temp / "out";
  const pid_t pid = SpawnWithOutput(std::string(LEAFDECK_BINARY_DIR) + "/leafdeck",
                                    {"extract", "--quiet", book, out}, EnvironmentWith({}), temp / "output.txt");
  ASSERT_GT(pid, 0);
  int status = 0;
  rusage usage{};
  ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(temp / "output.txt");
  RecordProperty("MaxResidentKb", std::to_string(usage.ru_maxrss));
  // The sanitizers' allocator holds freed memory back: its peak says nothing.
  if (!Sanitized) {
    EXPECT_LE(usage.ru_maxrss, PromisedKb) << c.Name << ": peak " << usage.ru_maxrss / 1024 << " MiB";
  }

  const std::string description = ReadFile(out + "/files/" + BookDescriptionFile);
  EXPECT_EQ(Occurrences(description, c.Each), c.Count) << c.Name;
}

std::string Texts() {
  std::string elements;
  for (int i = 0; i < 99000; ++i)
    elements += "<txt left=\"" + std::to_string(i % 1000) + "\" top=\"" + std::to_string(i % 1500) +
                "\" width=\"940\" height=\"40\" content=\"Tip " + std::to_string(100000 + i) +
                ": press F for full screen.\" color=\"7888944\" size=\"20\" font=\"DejaVu Sans\" align=\"center\"/>";
  return OnePage("<elem>" + elements + "</elem>");
}

std::string Bookmarks() {
  std::string marks;
  for (int i = 0; i < 400000; ++i) marks += "<bookmark title=\"b\" page=\"1\" color=\"" + std::to_string(i % 10) + "\"/>";
  return OnePage("", "<bookmarks>" + marks + "</bookmarks>");
}

// The limit of XML elements, in links of a URL each: three elements a link.
std::string Links() {
  std::string links;
  for (int i = 0; i < 166664; ++i)
    links += "<link x=\"" + std::to_string(i % 900) + "\" y=\"1\" width=\"9\" height=\"9\"><urls><url src=\"https://e.example/" +
             std::to_string(i) + "\"/></urls></link>";
  return OnePage("<links>" + links + "</links>");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, CrowdedBooksTest,
    ::testing::Values(TCrowded{"a page of 99000 text elements", Texts, "\"kind\": \"text\"", 99000},
                      TCrowded{"400000 bookmarks", Bookmarks, "\"title\": \"b\"", 400000},
                      TCrowded{"166664 links", Links, "\"url\": \"https://e.example/", 166664}),
    [](const ::testing::TestParamInfo<TCrowded>& info) {
      std::string name;
      for (const char* p = info.param.Name; *p != '\0'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

} // namespace
