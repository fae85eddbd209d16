// The document's language: what counts as a language tag, the update that
// names it appended to cairo's document (qpdf finds nothing wrong and reads
// the newest catalog), and documents the update leaves alone.
#include "document/BookPdf.h"
#include "document/PdfLanguage.h"
#include "document/PdfWriter.h"

#include "support/PdfReadBack.h"
#include "support/TestPictures.h"
#include "support/TestSupport.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>
#include <vips/vips8>

using namespace ldk;
using namespace ldk::test;

namespace {

// Writes small PDFs through TPdfWriter and WriteBookPdf, then looks at them both as parsed
// documents and as raw bytes. The raw view matters because a language is added by appending to a
// finished file, which a parser alone would not show. LanguageUpdate is also called directly on
// altered copies of a document, to see which layouts it refuses. The fixture gives each test its
// own folder and starts libvips.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class PdfLanguageTest : public ::testing::Test {
protected:
  TTempFolder Temp;
  // Built from Temp, so it must be declared after it: members are initialised in the order of
  // their declaration.
  std::string Path = Temp / "out.pdf";
  void SetUp() override { ASSERT_EQ(VIPS_INIT("leafdeck-test"), 0); }

  // A one-page document with language as its metadata's; whether the
  // writer named it.
  bool WriteDocument(const std::string& language) {
    TPdfMetadata metadata;
    metadata.Title = "Leaves";
    metadata.Language = language;
    TPdfWriter writer(Path, metadata);
    writer.BeginPage(200, 100, 1, {255, 255, 255});
    writer.EndPage();
    // The language goes behind the finished document, so LanguageWritten is asked after Finish.
    writer.Finish();
    return writer.LanguageWritten();
  }
};

} // namespace

TEST_F(PdfLanguageTest, ALanguageTagIsWhatLangTakes) {
  const std::pair<const char*, const char*> cases[] = {
      {"en", "en"},         {" pt_BR ", "pt-BR"},   {"zh-Hant-TW", "zh-Hant-TW"}, {"es-419", "es-419"},
      {"English", ""},      {"e", ""},             {"en-", ""},                  {"de DE", ""},
      {"fr-123456789", ""}, {"12", ""},            {"", ""},                     {"en-(x)", ""}};
  // An empty result means no tag. Surrounding blanks are trimmed and an underscore becomes a
  // hyphen, but a blank inside refuses the text, as do a trailing hyphen, a first part of one
  // letter or of seven, and a later part of nine characters.
  for (const auto& [given, tag] : cases) EXPECT_EQ(LanguageTag(given), tag) << '"' << given << '"';
}

TEST_F(PdfLanguageTest, TheLanguageIsAnUpdateAppendedToCairosDocument) {
  const struct {
    const char* Given;
    const char* Lang; // nullptr: none
  } cases[] = {{"en", "en"}, {"pt_BR", "pt-BR"}, {"", nullptr}, {"English", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Given);
    EXPECT_EQ(WriteDocument(c.Given), c.Lang != nullptr);
    EXPECT_EQ(PdfProblems(Path), "");
    const TReadPdf pdf = ReadPdf(Path);
    EXPECT_EQ(pdf.HasLanguage, c.Lang != nullptr);
    EXPECT_EQ(pdf.Language, c.Lang != nullptr ? c.Lang : "");
    EXPECT_EQ(pdf.Title, "Leaves");
    ASSERT_EQ(pdf.Pages.size(), 1u);
    // cairo's document as it wrote it, and after it the update or nothing.
    const std::string bytes = ReadFile(Path);
    // Each section of a PDF ends in a startxref of its own, so an appended update makes two and an
    // untouched document has one.
    EXPECT_EQ(Count(bytes, "startxref"), c.Lang != nullptr ? 2u : 1u);
    EXPECT_EQ(Count(bytes, "/Lang"), c.Lang != nullptr ? 1u : 0u);
  }
}

TEST_F(PdfLanguageTest, ADocumentNotLaidOutAsCairosGetsNoUpdate) {
  // Written without a language, so the bytes are cairo's alone and can be altered below.
  ASSERT_FALSE(WriteDocument(""));
  const std::string cairo = ReadFile(Path);
  // Serves the document from memory through the reading callback LanguageUpdate expects. substr
  // shortens a length that runs past the end but throws for an offset beyond it.
  const auto update = [](const std::string& document) {
    return LanguageUpdate([&](uint64_t offset, size_t length) { return document.substr(offset, length); },
                          document.size(), "en");
  };
  const std::optional<std::string> once = update(cairo);
  // The unaltered document has to be accepted first; otherwise the refusals below would prove
  // nothing about the alterations.
  ASSERT_TRUE(once.has_value());
  // The searched text is 10 characters long, so this is the position just behind "<<", where a new
  // entry can be inserted into the trailer dictionary.
  const size_t trailer = cairo.rfind("trailer\n<<") + 10;
  // Inserted entries stand ahead of cairo's own, so the false /Root comes before the real one.
  // Cutting 40 bytes takes away the closing startxref, its offset and the end-of-file mark.
  const std::string cases[] = {
      cairo + *once,                                                      // updated already (/Prev)
      cairo.substr(0, trailer) + " /Encrypt 9 0 R" + cairo.substr(trailer), // encrypted
      cairo.substr(0, cairo.size() - 40),                                 // cut short
      cairo.substr(0, trailer) + " /Root 999 0 R" + cairo.substr(trailer),  // no such catalog
  };
  for (const std::string& document : cases) EXPECT_FALSE(update(document).has_value()) << document.substr(trailer - 10);
  // Here the document is good and the language is not, which is refused as well.
  EXPECT_FALSE(LanguageUpdate([&](uint64_t o, size_t n) { return cairo.substr(o, n); }, cairo.size(), "English"));
}

TEST_F(PdfLanguageTest, ABooksLanguageThatIsNoTagIsSaidAndLeftOut) {
  class TRecorder : public IBookPdfListener {
  public:
    std::vector<std::string> Warnings;
    void Warning(const std::string& text) override { Warnings.push_back(text); }
    void Progress(int, int) override {}
  } listener;
  Put(Temp / "files/p.jpg", FlatPicture(30, 40, ".jpg", {1, 2, 3}));
  TBookPdfInput input;
  input.Files = Temp / "files";
  // The description holds no language; it comes from the input's metadata alone.
  input.Description = R"({"title": "Plain", "pageWidth": 30, "pageHeight": 40,
                          "pages": [{"picture": "p.jpg", "elements": [], "links": []}]})";
  input.Metadata.Language = "Deutsch";
  // A language that is no tag does not stop the book: its one page is still written and counted.
  ASSERT_EQ(WriteBookPdf(input, Path, listener), 1);
  EXPECT_EQ(listener.Warnings, (std::vector<std::string>{"The book's language \"Deutsch\" is no language tag "
                                                         "(such as \"en\" or \"pt-BR\"), so the document names none"}));
  EXPECT_FALSE(ReadPdf(Path).HasLanguage);
}
