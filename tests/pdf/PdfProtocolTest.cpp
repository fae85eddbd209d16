// The worker protocol and the words file: what one side writes the other
// reads back whole, and what is not whole or exact is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "pdf/PageWords.h"
#include "pdf/PdfProtocol.h"
#include "support/TestSupport.h"
#include "text/Errors.h"

namespace ldk {
namespace {

// Fills in the parts whose encoding could go wrong: letters of several bytes, a link to a page and
// one with -1 and an address, and picture bytes with a NUL among them. Their length is given
// explicitly, as a plain literal would end at that NUL.
TPdfPage SamplePage() {
  TPdfPage page;
  page.Index = 7;
  page.Shape = {792, 612, 90};
  page.Text = "Καλημέρα\nworld";
  page.Words = {{"Καλημέρα", {10.5, 20.25, 50, 12}}, {"world", {70, 20, 30, 12}}};
  page.Links = {{{1, 2, 3, 4}, 3, ""}, {{5, 6, 7, 8}, -1, "https://example.org/"}};
  page.Picture = {3, 2, std::string("\xFF\xD8 jpeg \0 bytes", 14)};
  page.Warnings = {"a warning"};
  return page;
}

// A frame is a length of 4 bytes and then the payload. The result is a view into the frame, so the
// frame has to live as long as the view is used; a temporary passed in lasts until the end of the
// whole expression.
std::string_view Payload(const std::string& frame) { return std::string_view(frame).substr(4); }

// Turns the outcome into a text: the message of the refusal, or "(read)" if the payload was
// accepted, so an accepted one fails the comparison in a readable way. Another kind of exception
// is not caught and fails the test.
std::string Refusal(std::string_view payload) {
  try {
    DecodePdfMessage(payload);
  } catch (const Exception& e) {
    return e.what();
  }
  return "(read)";
}

TEST(PdfProtocolTest, MessagesReadBackAsWritten) {
  const TPdfPage page = SamplePage();
  const std::string frame = EncodePdfPageDone(page);
  // The length at the front does not count its own 4 bytes. Compared with the frame's size, it
  // shows that the whole payload is announced.
  ASSERT_EQ(PdfFrameLength(frame), frame.size() - 4);
  const TPdfMessage message = DecodePdfMessage(Payload(frame));
  ASSERT_EQ(message.Kind, TPdfMessageKind::PageDone);
  const TPdfPage& back = message.Page.Page;
  EXPECT_FALSE(message.Page.Failed());
  EXPECT_EQ(back.Index, 7);
  EXPECT_EQ(back.Shape.Rotation, 90);
  EXPECT_EQ(back.Text, page.Text);
  ASSERT_EQ(back.Words.size(), 2u);
  EXPECT_EQ(back.Words[0].Text, "Καλημέρα");
  // 20.25 has an exact binary form, so plain equality is right for it.
  EXPECT_EQ(back.Words[0].Box.Y, 20.25);
  ASSERT_EQ(back.Links.size(), 2u);
  EXPECT_EQ(back.Links[0].TargetPage, 3);
  EXPECT_EQ(back.Links[1].Url, "https://example.org/");
  EXPECT_EQ(back.Picture.Jpeg, page.Picture.Jpeg);
  EXPECT_EQ(back.Warnings, page.Warnings);

  TPdfDocument document;
  document.Title = "Title";
  document.Author = "Author";
  document.Language = "de";
  document.Pages = {{612, 792, 0}, {792, 612, 270}};
  document.PageLabels = {"i", "1"};
  // One entry has a child and one has the target -1, so both the nesting and an entry that leads
  // to no page must survive.
  document.Outline = {{"Part", 0, {{"Chapter", 1, {}}}}, {"Nowhere", -1, {}}};
  const TPdfMessage opened = DecodePdfMessage(Payload(EncodePdfOpened(document)));
  ASSERT_EQ(opened.Kind, TPdfMessageKind::Opened);
  EXPECT_EQ(opened.Document.Title, "Title");
  EXPECT_EQ(opened.Document.Language, "de");
  EXPECT_EQ(opened.Document.Pages[1].Rotation, 270);
  EXPECT_EQ(opened.Document.PageLabels, document.PageLabels);
  ASSERT_EQ(opened.Document.Outline.size(), 2u);
  EXPECT_EQ(opened.Document.Outline[0].Children[0].Title, "Chapter");
  EXPECT_EQ(opened.Document.Outline[1].TargetPage, -1);

  TPdfPageRequest request;
  request.Index = 4;
  request.Render.Width = 900;
  request.Render.Height = 1200;
  request.Render.Quality = 60;
  request.Render.Words = false;
  const TPdfMessage asked = DecodePdfMessage(Payload(EncodePdfPageRequest(request)));
  EXPECT_EQ(asked.PageRequest.Index, 4);
  EXPECT_EQ(asked.PageRequest.Render.Width, 900);
  EXPECT_EQ(asked.PageRequest.Render.Height, 1200);
  EXPECT_EQ(asked.PageRequest.Render.Quality, 60);
  EXPECT_FALSE(asked.PageRequest.Render.Words);
  // The request never sets this field, so it must arrive with the value it started with, beside
  // Words, which was switched off.
  EXPECT_TRUE(asked.PageRequest.Render.Picture);

  const TPdfMessage open = DecodePdfMessage(Payload(EncodePdfOpen({"/a/b.pdf", "pw"})));
  EXPECT_EQ(open.Open.Path, "/a/b.pdf");
  EXPECT_EQ(open.Open.Password, "pw");
  const TPdfMessage failed = DecodePdfMessage(Payload(EncodePdfOpenFailed({TPdfOpenError::WrongPassword, "x"})));
  EXPECT_EQ(failed.OpenFailure.Reason, TPdfOpenError::WrongPassword);
  const TPdfMessage pageFailed = DecodePdfMessage(Payload(EncodePdfPageFailed(3, "broken")));
  // A failed page comes back in the same structure as a finished one, told apart by its failure
  // text, and its index still says which page it was.
  EXPECT_EQ(pageFailed.Page.Page.Index, 3);
  EXPECT_EQ(pageFailed.Page.Failure, "broken");
}

TEST(PdfProtocolTest, EveryCutOfAMessageIsRefused) {
  const std::string frame = EncodePdfPageDone(SamplePage());
  const std::string_view payload = Payload(frame);
  // Goes through every length from 0 to one byte short of the whole. No shorter part may pass for
  // a message, so each read in the decoder has to check what is left.
  for (size_t length = 0; length < payload.size(); ++length)
    EXPECT_THROW(DecodePdfMessage(payload.substr(0, length)), Exception) << length;
  // The opposite case: a message that is complete but has one byte behind it is refused as well,
  // so the decoder must have used up the payload exactly.
  std::string longer(payload);
  longer += '\0';
  EXPECT_EQ(Refusal(longer), "PDF worker message: 1 bytes after the message's end");
}

// The payload of a page message with bytes at an offset overwritten.
std::string Patched(TPdfPage page, size_t offset, const std::string& bytes) {
  // The payload is copied out while the encoded frame still exists. As many bytes are replaced as
  // are put in, so the length stays the same and the offsets in the test below keep their meaning.
  std::string payload(Payload(EncodePdfPageDone(page)));
  payload.replace(offset, bytes.size(), bytes);
  return payload;
}

// Writes the lowest byte first: 45 becomes 2D 00 00 00. Negative numbers are passed as uint32_t,
// so -2 becomes FE FF FF FF.
std::string Le32(uint32_t value) {
  return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

// Copies the bits of the number with memcpy, since reading a double through a pointer of another
// type is undefined, and writes the lower half first.
std::string Le64(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Le32(uint32_t(bits)) + Le32(uint32_t(bits >> 32));
}

TEST(PdfProtocolTest, MessagesThatAreNotExactAreRefused) {
  // The message of this page is 53 bytes long: the picture's width, height and length take 37 to
  // 48 and the number of warnings the last four. The messages follow from that: a text of 1000
  // bytes would begin at 29, behind its length, and after the number of words at 29 to 32 there
  // are 20 bytes left.
  TPdfPage empty;
  empty.Shape = {100, 100, 0};
  // Offsets in an empty page's message: kind 0, index 1, shape 5 (width,
  // height, rotation), text 25, words 29, links 33, picture 37.
  const struct {
    // A std::string and not a C string, because the payloads contain NUL bytes.
    std::string Payload;
    std::string Message;
  } cases[] = {
      {"", "PDF worker message: a byte of 1 bytes is cut off at byte 0 of 0"},
      {"\x63", "PDF worker message: an unknown kind 99"},
      {Patched(empty, 1, Le32(uint32_t(-2))), "PDF worker message: a page -2 is not a page"},
      {Patched(empty, 1, Le32(uint32_t(-1))), "PDF worker message: a page without an index"},
      {Patched(empty, 21, Le32(45)), "PDF worker message: a rotation of 45 degrees"},
      {Patched(empty, 5, Le64(std::numeric_limits<double>::quiet_NaN())),
       "PDF worker message: a page's width is not a finite number"},
      {Patched(empty, 5, Le64(0)), "PDF worker message: a page without an area"},
      {Patched(empty, 25, Le32(1000)), "PDF worker message: a page's text of 1000 bytes is cut off at byte 29 of 53"},
      {Patched(empty, 29, Le32(0x10000000)),
       "PDF worker message: 268435456 words do not fit in the 20 bytes left"},
      {Patched(empty, 37, Le32(4)), "PDF worker message: a picture of 4 x 0 pixels in 0 bytes"},
      {std::string("\x02") + Le32(1) + std::string(1, '\x03') + Le32(0) + Le32(0) + Le64(150) + Le32(101) +
           Le32(100) + Le64(0),
       "PDF worker message: a picture's settings out of range"},
      {std::string("\x02") + Le32(1) + std::string(1, '\x03') + Le32(uint32_t(-1)) + Le32(100) + Le64(150) +
           Le32(85) + Le32(100) + Le64(100),
       "PDF worker message: a picture's settings out of range"},
      {std::string("\x0c\x09") + Le32(0), "PDF worker message: an unknown reason 9"},
      {std::string("\x0e") + Le32(0) + Le32(0), "PDF worker message: a failure without a message"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Refusal(c.Payload), c.Message);
  // Fewer than 4 bytes do not yet make a length, so the answer is empty and no error. A complete
  // length is refused when it is 0 or above MaxPdfFrameBytes.
  EXPECT_FALSE(PdfFrameLength("\x01\x00\x00"));
  EXPECT_THROW(PdfFrameLength(Le32(MaxPdfFrameBytes + 1)), Exception);
  EXPECT_THROW(PdfFrameLength(Le32(0)), Exception);
}

TEST(PdfProtocolTest, AnOutlineDeeperThanTheLimitIsRefused) {
  TPdfDocument document;
  document.Pages = {{612, 792, 0}};
  TPdfOutlineItem item{"leaf", 0, {}};
  // Starting from the leaf, 64 wrappings give 65 levels, so the first child of the result is
  // exactly as deep as allowed.
  for (int depth = 0; depth < 64; ++depth)
    item = TPdfOutlineItem{"level", 0, {item}};
  document.Outline = {item.Children[0]}; // 64 levels
  // Encoded before the deeper outline is set, so this frame holds the 64 allowed levels. It is
  // used again below, as the writer will not make a deeper one.
  const std::string frame = EncodePdfOpened(document);
  EXPECT_EQ(DecodePdfMessage(Payload(frame)).Document.Outline.size(), 1u);
  document.Outline = {item}; // 65
  // The writer keeps to the limit too, so it cannot produce a frame that its own reader would turn
  // away.
  EXPECT_EQ(test::MessageOf([&] { EncodePdfOpened(document); }), "PDF worker message: an outline deeper than 64 levels");
  // A frame that a writer without the limit made: its 65th level is refused.
  std::string payload(Payload(frame));
  // The leaf's empty list of entries, the 4 bytes before the 4 of the
  // warnings' count, gets one entry of its own.
  payload.replace(payload.size() - 8, 4, Le32(1) + Le32(0) + Le32(0) + Le32(0));
  // The entry put in is twelve zero bytes: an empty title, page 0 and no children. It hangs below
  // the 64th level, so the reader must count the depth itself and not rely on the writer.
  EXPECT_EQ(Refusal(payload), "PDF worker message: an outline deeper than 64 levels");
}

TEST(PageWordsTest, WordsReadBackInTenThousandthsOfThePage) {
  TPdfPage page;
  page.Shape = {600, 800, 0};
  // A position is divided by the page's size and multiplied by 10000. For "Hello", x is 60 of 600
  // and y is 80 of 800, both 1000; the width of 120 gives 2000 and the height of 16 gives 200.
  page.Words = {{"Hello", {60, 80, 120, 16}},
                {"", {0, 0, 1, 1}},
                {"edge", {590, 790, 40, 40}}, // reaches past the page: cut at its edge
                {std::string(255, 'x') + "é", {0, 0, 10, 10}}};
  size_t dropped = 0;
  const TPageWords placed = PlaceWords(page, &dropped);
  // Four words go in and three come out, yet the count is 2, because a word that was shortened is
  // counted although it stays in the list. The last one has 257 bytes; a cut at 256 would fall
  // inside the é, so the cut is made at 255.
  EXPECT_EQ(dropped, 2u) << "the empty word and the one cut short";
  ASSERT_EQ(placed.Words.size(), 3u);
  EXPECT_EQ(placed.Words[0].X, 1000);
  EXPECT_EQ(placed.Words[0].Y, 1000);
  EXPECT_EQ(placed.Words[0].Width, 2000);
  EXPECT_EQ(placed.Words[0].Height, 200);
  // 590 + 40 is beyond the width of 600. The word keeps its left edge and loses width until it
  // ends exactly at 10000.
  EXPECT_EQ(placed.Words[1].X + placed.Words[1].Width, PageWordsUnit);
  EXPECT_EQ(placed.Words[2].Text, std::string(255, 'x')) << "cut before the two bytes of é";
  const std::string text = EncodePageWords(placed);
  // Fixes the written form itself, which reading back would not show: the order of the fields,
  // each word as a list with its text last, and coordinates as whole numbers.
  const std::string start = R"({"format":"leafdeck-words","version":1,"width":600.0,"height":800.0,"words":[[1000,1000,2000,200,"Hello"],)";
  EXPECT_EQ(text.substr(0, start.size()), start);
  const TPageWords back = DecodePageWords(text);
  EXPECT_EQ(back.Width, 600);
  ASSERT_EQ(back.Words.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.Words[i].Text, placed.Words[i].Text);
    EXPECT_EQ(back.Words[i].X, placed.Words[i].X);
    EXPECT_EQ(back.Words[i].Height, placed.Words[i].Height);
  }
  // A word whose bytes are not UTF-8 is written all the same.
  TPageWords broken = placed;
  // FF never occurs in UTF-8. It comes back as EF BF BD, the replacement character, so one bad
  // byte does not cost the word or the file.
  broken.Words[0].Text = "a\xFF";
  EXPECT_EQ(DecodePageWords(EncodePageWords(broken)).Words[0].Text, "a\xEF\xBF\xBD");
}

TEST(PageWordsTest, FilesThatAreNotWordsFilesAreRefused) {
  // The head is valid and stops where the list of words belongs, so a case that uses it can fail
  // only through what it adds.
  const std::string head = R"({"format":"leafdeck-words","version":1,"width":600,"height":800,"words":)";
  const struct {
    std::string Text;
    std::string Message;
  } cases[] = {
      {"[]", "Invalid words file: not a JSON object"},
      {"{", "Invalid words file: not a JSON object"},
      {R"({"format":"other","version":1})", "Invalid words file: its format is not \"leafdeck-words\""},
      {R"({"format":[1],"version":1})", "Invalid words file: its format is not \"leafdeck-words\""},
      {R"({"format":"leafdeck-words","version":2})", "Invalid words file: version 2 is not 1"},
      {R"({"format":"leafdeck-words"})", "Invalid words file: version none is not 1"},
      {R"({"format":"leafdeck-words","version":1,"width":0,"height":1,"words":[]})",
       "Invalid words file: a page width that is not a size"},
      {R"({"format":"leafdeck-words","version":1,"width":1,"words":[]})", "Invalid words file: no page height"},
      {head + "{}}", "Invalid words file: no list of words"},
      {head + "[[1,2,3,\"x\"]]}", "Invalid words file: a word that is not [x, y, w, h, text]"},
      {head + "[[1.5,2,3,4,\"x\"]]}", "Invalid words file: a word's x is not a whole number"},
      {head + "[[10001,2,3,4,\"x\"]]}", "Invalid words file: a word's x of 10001 is off the page (0 to 10000)"},
      {head + "[[9000,2,3000,4,\"x\"]]}", "Invalid words file: a word that reaches beyond the page"},
      {head + "[[1,2,3,4,\"\"]]}", "Invalid words file: a word of 0 bytes (1 to 256)"},
      {std::string(TPageWordsLimits::Bytes + 1, ' '),
       "Invalid words file: 4194305 bytes exceed the 4194304 Leafdeck reads"},
  };
  for (const auto& c : cases) {
    try {
      DecodePageWords(c.Text);
      ADD_FAILURE() << "read: " << c.Text.substr(0, 80);
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), c.Message);
    }
  }
  std::string many = head + "[";
  for (size_t i = 0; i <= TPageWordsLimits::Words; ++i)
    many += std::string(i ? "," : "") + "[0,0,1,1,\"w\"]";
  EXPECT_THROW(DecodePageWords(many + "]}"), Exception);
}

} // namespace
} // namespace ldk
