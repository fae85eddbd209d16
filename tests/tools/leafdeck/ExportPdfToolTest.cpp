// leafdeck export --pdf: the built tool run on books of our own, the PDF read
// back with qpdf and pdftotext: every page in the book's order at its
// picture's resolution, the JPEG's own bytes, the words found on their page,
// the contents as the outline, the links; a damaged page as its
// placeholder; nothing left behind by a failed or interrupted export.
#include "support/ChapterBook.h"
#include "support/ContainerBuilder.h"
#include "support/PagedBook.h"
#include "support/PdfReadBack.h"
#include "support/TestPictures.h"
#include "support/TestSupport.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ldk::test;

namespace {

namespace fs = std::filesystem;

// The JPEG of page n (from 1) of the two-chapter book, as its container
// carries it.
std::string ChapterBookJpeg(int n) { return FlatPicture(300, 400, ".jpg", {255.0 - 8 * n, 240, 200.0 + 6 * n}); }

std::vector<const TReadPicture*> Jpegs(const TReadPage& page) {
  std::vector<const TReadPicture*> jpegs;
  for (const TReadPicture& picture : page.Pictures)
    if (picture.Filter == "/DCTDecode") jpegs.push_back(&picture);
  return jpegs;
}

// The entries below parent of a contents file, as the outline should hold them.
void TocEntries(const pugi::xml_node& parent, int level, std::vector<TReadOutlineEntry>& entries) {
  for (const pugi::xml_node& item : parent.children("item")) {
    entries.push_back({item.attribute("title").as_string(), item.attribute("page").as_int(), level});
    TocEntries(item, level + 1, entries);
  }
}

bool IsEmptyFolder(const std::string& path) { return fs::is_directory(path) && fs::is_empty(path); }

class ExportPdfToolTest : public ::testing::Test {
protected:
  // A book of pages of 300 x 400 with these pictures, each with the words
  // "words of page N" and the links (XML) given for it.
  void WritePlainBook(const std::vector<std::string>& pictures, const std::vector<std::string>& links = {}) {
    TContainerBuilder builder;
    std::string pages;
    for (size_t i = 0; i < pictures.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      pages += "<page mobilefile1=\"m.jpg\" photoviewthumb=\"t.jpg\" mobilefile2=\"res/pages/page_" + n + ".jpg\"" +
               PairAttributes("pos_mobilefile2", "size_mobilefile2", builder.AddBlob(pictures[i])) +
               " searchtxt=\"res/pages/text_" + n + ".txt\"" +
               PairAttributes("pos_search_", "size_search_", builder.AddBlob("words of page " + n)) + ">" +
               (i < links.size() ? "<links>" + links[i] + "</links>" : "") + "</page>";
    }
    builder.WriteTo(Book,
                    XmlDocument("<book title=\"Plain\" pagewidth=\"300\" pageheight=\"400\"><Chapters><chapter>"
                                "<Pages>" + pages + "</Pages></chapter></Chapters></book>"),
                    XmlDocument("<project><exetitle>Plain</exetitle></project>"));
  }

  TTempFolder Temp;
  std::string Book = Temp / "book.bin";
  std::string Out = Temp / "book.pdf";
  // The export's own temporary folder goes here, to see it go.
  std::string Tmp = Temp / "tmp";

  void SetUp() override { fs::create_directories(Tmp); }

  TRun Export(const std::vector<std::string>& more = {}) {
    std::string command = "TMPDIR=" + Quote(Tmp) + " " + Quote(std::string(LEAFDECK_BINARY_DIR) + "/leafdeck") +
                          " export --pdf";
    for (const std::string& arg : more) command += " " + Quote(arg);
    return RunShell(Temp, command + " " + Quote(Book) + " " + Quote(Out));
  }
};

} // namespace

TEST_F(ExportPdfToolTest, TheTwoChapterBookWhole) {
  WriteChapterBook(Book);
  const TRun run = Export();
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out.rfind(Out + ": 7 pages, ", 0), 0u) << run.Out;
  // The page whose element the container lacks.
  EXPECT_EQ(TextLines(run.Err),
            std::vector<std::string>{"warning: Page 4: element 2 (image) has no file, so it is left out"});
  EXPECT_FALSE(FileExists(Out + ".partial"));
  EXPECT_TRUE(IsEmptyFolder(Tmp));
  EXPECT_EQ(PdfProblems(Out), "");

  const TReadPdf pdf = ReadPdf(Out);
  ASSERT_EQ(pdf.Pages.size(), 7u);
  EXPECT_EQ(pdf.Title, ChapterBookTitle);
  EXPECT_EQ(pdf.Language, "en-GB"); // the book's lang "en_GB" as a language tag
  EXPECT_EQ(pdf.Creator, std::string("Leafdeck ") + LEAFDECK_TEST_VERSION);
  for (int n = 1; n <= 7; ++n) {
    const TReadPage& page = pdf.Pages[size_t(n - 1)];
    // 300 x 400 pictures at 96 dpi (they say no resolution) on pages of 300 x 400.
    EXPECT_DOUBLE_EQ(page.Width, 225) << n;
    EXPECT_DOUBLE_EQ(page.Height, 300) << n;
    // Both chapters' pictures as the container carries them: the later
    // chapter's come from it, not from the page view's smaller copies.
    const std::vector<const TReadPicture*> jpegs = Jpegs(page);
    ASSERT_FALSE(jpegs.empty()) << n;
    EXPECT_TRUE(jpegs[0]->Bytes == ChapterBookJpeg(n)) << n;
    EXPECT_EQ(jpegs[0]->Width, 300) << n;
    // The page's words are found on it.
    EXPECT_NE(PdfPageText(Out, n).find(ChapterBookPages()[size_t(n - 1)].Text), std::string::npos)
        << n << ": " << PdfPageText(Out, n);
  }
  // Texts as real text in their place, a video as its preview (a JPEG), the
  // rose and the bee as pictures of their own.
  EXPECT_NE(PdfPageText(Out, 3).find("April showers"), std::string::npos);
  EXPECT_EQ(Jpegs(pdf.Pages[2]).size(), 2u);
  EXPECT_EQ(pdf.Pages[0].Pictures.size(), 2u);
  EXPECT_EQ(pdf.Pages[1].Pictures.size(), 2u);

  // The bookmarks (the one beyond the book is not in the description).
  const std::vector<TReadOutlineEntry> outline = {{"Spring", 1, 0}, {"Autumn", 5, 0}, {"Chestnuts", 6, 0}};
  EXPECT_EQ(pdf.Outline, outline);

  // Page 2: the web link of its area, then its page link to page 6 over
  // (50, 50, 200 x 100) in page units of three quarters of a point.
  ASSERT_EQ(pdf.Pages[1].Links.size(), 2u);
  EXPECT_EQ(pdf.Pages[1].Links[0].Uri, "https://example.org/spring");
  const TReadLink& toSix = pdf.Pages[1].Links[1];
  EXPECT_EQ(toSix.Page, 6);
  EXPECT_NEAR(toSix.Left, 37.5, 0.5);
  EXPECT_NEAR(toSix.Right, 187.5, 0.5);
  EXPECT_NEAR(toSix.Top, 300 - 37.5, 0.5);
  EXPECT_NEAR(toSix.Bottom, 300 - 112.5, 0.5);
  // An element's page link across the chapters, mail links, a link back.
  ASSERT_EQ(pdf.Pages[2].Links.size(), 1u);
  EXPECT_EQ(pdf.Pages[2].Links[0].Page, 7);
  ASSERT_EQ(pdf.Pages[3].Links.size(), 1u);
  EXPECT_EQ(pdf.Pages[3].Links[0].Uri, "mailto:spring@example.org");
  ASSERT_EQ(pdf.Pages[5].Links.size(), 1u);
  EXPECT_EQ(pdf.Pages[5].Links[0].Uri, "mailto:autumn@example.org");
  ASSERT_EQ(pdf.Pages[6].Links.size(), 1u);
  EXPECT_EQ(pdf.Pages[6].Links[0].Page, 2);
}

TEST_F(ExportPdfToolTest, ARightToLeftBookKeepsItsPagesInReadingOrder) {
  TChapterBookOptions options;
  options.RightToLeft = true;
  WriteChapterBook(Book, options);
  const TRun run = Export({"--quiet"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  const TReadPdf pdf = ReadPdf(Out);
  ASSERT_EQ(pdf.Pages.size(), 7u);
  for (int n = 1; n <= 7; ++n) {
    ASSERT_FALSE(Jpegs(pdf.Pages[size_t(n - 1)]).empty()) << n;
    EXPECT_TRUE(Jpegs(pdf.Pages[size_t(n - 1)])[0]->Bytes == ChapterBookJpeg(n)) << n;
  }
  EXPECT_EQ(pdf.Outline.front(), (TReadOutlineEntry{"Spring", 1, 0}));
}

TEST_F(ExportPdfToolTest, TheSampleBookWithItsContents) {
  const std::string src = LEAFDECK_SAMPLE_SRC;
  const std::string player = Temp / "player";
  Put(player, "#!/bin/sh\necho player stand-in\n");
  ::chmod(player.c_str(), 0750);
  const TRun packed = RunLeafdeck(Temp, {"pack", "--quiet", src, Book, "--player", player});
  ASSERT_EQ(packed.ExitCode, 0) << packed.Err;
  const TRun run = Export();
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(PdfProblems(Out), "");
  const TReadPdf pdf = ReadPdf(Out);
  ASSERT_EQ(pdf.Pages.size(), 12u);
  EXPECT_EQ(pdf.Title, "A Small Book of Leaves");
  EXPECT_EQ(pdf.Language, "en"); // the book's lang, added after cairo's document
  // The first page's picture: the source's file, byte for byte, filling the page.
  const std::string first = ReadFile(src + "/files/res/pages/page_0000.jpg");
  ASSERT_FALSE(Jpegs(pdf.Pages[0]).empty());
  const TReadPicture& picture = *Jpegs(pdf.Pages[0])[0];
  EXPECT_TRUE(picture.Bytes == first);
  EXPECT_NEAR(pdf.Pages[0].Width / pdf.Pages[0].Height, double(picture.Width) / picture.Height, 0.01);
  EXPECT_NEAR(pdf.Pages[0].Width, picture.Width * 72.0 / 96, 0.01);
  // The contents file, nested as it is.
  pugi::xml_document toc;
  ASSERT_TRUE(toc.load_file((src + "/files/res/other/toc.xml").c_str()));
  std::vector<TReadOutlineEntry> expected;
  TocEntries(toc.document_element(), 0, expected);
  EXPECT_EQ(pdf.Outline, expected);
  EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const auto& e) { return e.Level == 1; }));
  // A search finds the oak's Latin name on its page, and only there.
  int found = 0;
  for (int n = 1; n <= 12; ++n)
    if (PdfPageText(Out, n).find("Quercus robur") != std::string::npos) found = n;
  EXPECT_EQ(found, 3);
}

TEST_F(ExportPdfToolTest, ADamagedPageShowsItsPlaceholderWithAWarning) {
  WritePlainBook({ChapterBookJpeg(1), std::string("\xff\xd8\xff\xe0 not a picture"), ChapterBookJpeg(3)});
  const TRun run = Export({"--quiet"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Err.find("warning: Page 2: its picture cannot be read, so the page shows a placeholder\n"),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(PdfProblems(Out), "");
  const TReadPdf pdf = ReadPdf(Out);
  ASSERT_EQ(pdf.Pages.size(), 3u);
  EXPECT_EQ(Jpegs(pdf.Pages[0]).size(), 1u);
  EXPECT_TRUE(pdf.Pages[1].Pictures.empty());
  EXPECT_EQ(Jpegs(pdf.Pages[2]).size(), 1u);
  EXPECT_DOUBLE_EQ(pdf.Pages[1].Width, pdf.Pages[0].Width);
  EXPECT_EQ(PdfPageText(Out, 2), "words of page 2");
  // The placeholder is the page view's missing page, #f4f4f4.
  const TRun shown = RunShell(Temp, "pdftoppm -f 2 -l 2 -r 10 " + Quote(Out) + " | tail -c 3 | od -An -tx1");
  EXPECT_EQ(shown.Out, " f4 f4 f4\n");
}

TEST_F(ExportPdfToolTest, OnlyWebAndMailLinksAreKept) {
  const auto link = [](const std::string& url) {
    return "<link x=\"10\" y=\"10\" width=\"50\" height=\"20\" page=\"\"><urls><url src=\"" + url +
           "\"/></urls></link>";
  };
  WritePlainBook({ChapterBookJpeg(1), ChapterBookJpeg(2)},
                 {link("https://example.org/kept") + link("ftp://example.org/file") + link("mailto:a@example.org"),
                  link("javascript:alert(1)") + link("HTTP://example.org/LOUD")});
  const TRun run = Export({"--quiet"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(TextLines(run.Err),
            (std::vector<std::string>{
                "warning: Page 1: a link to \"ftp://example.org/file\" is dropped: only http, https and mailto links "
                "are kept",
                "warning: Page 2: a link to \"javascript:alert(1)\" is dropped: only http, https and mailto links are "
                "kept"}));
  const TReadPdf pdf = ReadPdf(Out);
  ASSERT_EQ(pdf.Pages.size(), 2u);
  std::vector<std::string> kept;
  for (const TReadPage& page : pdf.Pages)
    for (const TReadLink& l : page.Links) kept.push_back(l.Uri);
  EXPECT_EQ(kept, (std::vector<std::string>{"https://example.org/kept", "mailto:a@example.org",
                                            "HTTP://example.org/LOUD"}));
}

TEST_F(ExportPdfToolTest, AnExportThatFailsHalfWayLeavesNothing) {
  // The document's folder on a small file system of a test's own, which the
  // pictures fill; the unpacking has room in TMPDIR.
  if (geteuid() != 0 || RunShell(Temp, "unshare -m true").ExitCode != 0)
    GTEST_SKIP() << "this machine does not allow a private mount";
  WritePagedBook(Book, 40, "Full Disk");
  const std::string small = Temp / "small";
  fs::create_directories(small);
  const std::string tool = std::string(LEAFDECK_BINARY_DIR) + "/leafdeck";
  const std::string script = "mount -t tmpfs -o size=96k tmpfs " + Quote(small) + " && TMPDIR=" + Quote(Tmp) + " " +
                             Quote(tool) + " export --pdf --quiet " + Quote(Book) + " " + Quote(small + "/book.pdf") +
                             "; echo \"exit=$?\"; ls -A " + Quote(small) + " | wc -l | sed 's/^/left=/'";
  const TRun run = RunShell(Temp, "unshare -m --propagation private sh -c " + Quote(script));
  EXPECT_NE(run.Out.find("exit=1"), std::string::npos) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("left=0"), std::string::npos) << run.Out;
  EXPECT_NE(run.Err.find("leafdeck: Cannot write \"" + small + "/book.pdf.partial\": No space left on device"),
            std::string::npos)
      << run.Err;
  EXPECT_TRUE(IsEmptyFolder(Tmp));
}

TEST_F(ExportPdfToolTest, AnInterruptedExportLeavesNothing) {
  WritePagedBook(Book, 400, "Interrupted");
  // Signalled while the book is unpacked into its temporary folder, and
  // while the document is written.
  const struct {
    const char* Phase;
    std::function<bool()> Reached;
  } phases[] = {{"unpacking", [&] { return !fs::is_empty(Tmp); }},
                {"writing", [&] { return FileExists(Out + ".partial"); }}};
  for (const auto& phase : phases)
    for (const int signal : {SIGINT, SIGTERM}) {
      const std::string what = std::string(phase.Phase) + ", signal " + std::to_string(signal);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::setenv("TMPDIR", Tmp.c_str(), 1);
        const std::string tool = std::string(LEAFDECK_BINARY_DIR) + "/leafdeck";
        ::execl(tool.c_str(), tool.c_str(), "export", "--pdf", "--quiet", Book.c_str(), Out.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
      }
      const bool reached = PollUntil(phase.Reached, std::chrono::seconds(60), std::chrono::milliseconds(1));
      ::kill(pid, signal);
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(reached) << what;
      ASSERT_TRUE(WIFEXITED(status)) << what;
      EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << what;
      EXPECT_TRUE(IsEmptyFolder(Tmp)) << what;
      EXPECT_FALSE(FileExists(Out)) << what;
      EXPECT_FALSE(FileExists(Out + ".partial")) << what;
    }
}

TEST_F(ExportPdfToolTest, OneKindOfExportAtATime) {
  WriteChapterBook(Book);
  const std::string tool = Quote(std::string(LEAFDECK_BINARY_DIR) + "/leafdeck");
  const struct {
    std::string Args;
    std::string Said;
  } cases[] = {
      {"export", "leafdeck: --web or --pdf is required"},
      {"export --web --pdf", "leafdeck: --web excludes --pdf"},
  };
  for (const auto& c : cases) {
    const TRun run = RunShell(Temp, tool + " " + c.Args + " " + Quote(Book) + " " + Quote(Out));
    EXPECT_EQ(run.ExitCode, 2) << c.Args;
    EXPECT_EQ(TextLines(run.Err).at(0), c.Said) << c.Args;
    EXPECT_FALSE(FileExists(Out)) << c.Args;
  }
  fs::create_directories(Out);
  const TRun folder = Export();
  EXPECT_EQ(folder.ExitCode, 1);
  EXPECT_EQ(folder.Err, "leafdeck: Cannot write \"" + Out + "\": it is a folder\n");
  EXPECT_TRUE(IsEmptyFolder(Tmp));
}
