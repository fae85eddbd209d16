// TProjectOpener: reading the trailer and both XML documents, and the caption
// that opening for the unpacking reports between them, over containers built
// in the test.
#include "container/ProSaver.h"

#include "unpack/Unpacking.h"
#include "text/Errors.h"
#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ldk;
using namespace ldk::test;

namespace {

// The containers built here hold player and blobs, book XML, its four-byte length, project XML,
// its four-byte length. Opening works backwards from the end of the file, and the failure cases
// break that chain at different links. The fixture joins a TUnpacking to a recording listener and
// keeps a reference to its opener, so a test calls Open first and then asks the opener for
// documents, limits and blobs. ErrorOf turns an expected exception into its message for
// comparison.
std::string ErrorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    return e.what();
  }
  // Recorded without ending the test, so a loop over cases still goes on to the next one.
  ADD_FAILURE() << "no error raised";
  return "";
}

// Records each report, and for the caption its text and what the opener
// had parsed at that moment.
class TRecordingListener : public IUnpackListener {
public:
  struct TEntry {
    std::string Kind;
    std::string Text;
    std::string BookTitleThen;
    // -1 means that no book object was reachable, 0 that there was one without chapters. The title
    // is empty in both cases and cannot tell them apart.
    int ChaptersThen = -1;
  };
  const TProjectOpener* Opener = nullptr;
  std::vector<TEntry> Entries;

  void Caption(const std::string& text) override {
    TEntry e{"caption", text, "", -1};
    if (Opener != nullptr && Opener->Book() != nullptr) {
      e.BookTitleThen = Opener->Book()->title;
      e.ChaptersThen = Opener->Book()->Chapters->Count();
    }
    Entries.push_back(e);
  }
  void Progress(int32_t done, int32_t) override { Entries.push_back({"progress", std::to_string(done), "", -1}); }
  void Done() override { Entries.push_back({"done", "", "", -1}); }
  void Notice(const std::string& text) override { Entries.push_back({"notice", text, "", -1}); }
};

// The title ends in a two-byte UTF-8 letter, to show that text comes through unchanged. A hex
// escape takes in as many hex digits as follow it, so no such digit may stand right after \xA9.
const std::string ProjectXml = XmlDocument("<project><exetitle>Tide Tables \xC3\xA9</exetitle></project>");
const std::string BookXml =
    XmlDocument("<book title=\"Tides\"><Chapters><chapter><Pages><page/><page/></Pages></chapter></Chapters></book>");

// Members are built in the order declared, and that order matters: Folder needs Temp, Unpacker
// needs Folder and Window, and Opener comes from Unpacker.
class ProSaverTest : public ::testing::Test {
protected:
  TTempFolder Temp;
  std::string Path = Temp / "book";
  TRecordingListener Window;
  // Opening writes nothing.
  TWorkFolder Folder{Temp.Path(), "work"};
  TUnpacking Unpacker{Folder, &Window};
  const TProjectOpener& Opener = Unpacker.Opener();

  void SetUp() override { Window.Opener = &Opener; }
};

TEST_F(ProSaverTest, OpensAWellFormedContainer) {
  TContainerBuilder b;
  const TBlobPair bg = b.AddBlob("background picture");
  const TBlobPair nav = b.AddGroup("[info]\nnext=n.png\n", {{3, "next"}});
  const TBlobPair search = b.AddBlob("search index");
  // The documents quote the offsets the builder returned, so the blobs have to be added before
  // this text is composed.
  const std::string project = XmlDocument(
      "<project>\n  <exetitle>Tide Tables</exetitle>\n  <background><filename>bg.jpg</filename><pos_>" +
      std::to_string(bg.Pos) + "</pos_><size_>" + std::to_string(bg.Size) + "</size_></background>\n"
      "  <navbtn><pos_>" + std::to_string(nav.Pos) + "</pos_><size_>" + std::to_string(nav.Size) +
      "</size_></navbtn>\n</project>\n");
  const std::string book = XmlDocument("<book title=\"Tides\" searchindex=\"s.txt\" pos_search_=\"" +
                                       std::to_string(search.Pos) + "\" size_search_=\"" +
                                       std::to_string(search.Size) +
                                       "\"><Chapters><chapter><Pages><page/><page/><page/></Pages></chapter>"
                                       "</Chapters></book>");
  b.WriteTo(Path, book, project);

  Unpacker.Open(Path);
  EXPECT_EQ(Opener.FileName(), Path);
  EXPECT_EQ(Opener.Project()->exetitle, "Tide Tables");
  EXPECT_EQ(Opener.Book()->title, "Tides");
  ASSERT_EQ(Opener.Book()->Chapters->Count(), 1);
  EXPECT_EQ(Opener.Book()->Chapters->Items(0)->Pages->Count(), 3);
  // With 100 bytes of player and blobs, a book of 200 and a project of 150, the file has 458 bytes
  // and the project starts at 458 - 4 - 150 = 304, which is 100 + 200 + 4.
  const uint64_t size = b.Size() + book.size() + 4 + project.size() + 4;
  EXPECT_EQ(Opener.ProjectStart(), size - 4 - project.size());
  EXPECT_EQ(Opener.BlobLimit(), b.Size());

  EXPECT_EQ(Opener.File().Read(Opener.LengthFieldBlob(Opener.Project()->background->pos_,
                                                       Opener.Project()->background->size_, "background"),
                                "background"),
            "background picture");
  EXPECT_EQ(Opener.File().Read(Opener.SizeBlob(Opener.Book()->pos_search_, Opener.Book()->size_search_, "search"),
                                "search"),
            "search index");
  TGroupWalk walk = Opener.GroupBlob(Opener.Project()->navbtn->pos_, Opener.Project()->navbtn->size_, "navbtn");
  EXPECT_EQ(Opener.File().Read(walk.Settings(), "ini"), "[info]\nnext=n.png\n");
  TGroupRecord r;
  ASSERT_TRUE(walk.Next(r));
  EXPECT_EQ(r.Type, 3u);
  EXPECT_EQ(Opener.File().Read(r.Data, "next"), "next");
  EXPECT_FALSE(walk.Next(r));

  ASSERT_EQ(Window.Entries.size(), 1u);
  EXPECT_EQ(Window.Entries[0].Kind, "caption");
  EXPECT_EQ(Window.Entries[0].Text, "Tide Tables");
}

// The listener looks at the opener from inside Caption, since after Open returns both documents
// are there, whichever was read first.
TEST_F(ProSaverTest, CaptionFollowsTheProjectXmlAndPrecedesTheBookXml) {
  TContainerBuilder().WriteTo(Path, BookXml, ProjectXml);
  Unpacker.Open(Path);
  ASSERT_EQ(Window.Entries.size(), 1u);
  EXPECT_EQ(Window.Entries[0].Kind, "caption");
  EXPECT_EQ(Window.Entries[0].Text, "Tide Tables \xC3\xA9");
  // The book was still empty when the caption went out.
  EXPECT_EQ(Window.Entries[0].BookTitleThen, "");
  // 0 and not -1: the book object already exists at the caption, before its chapters are read.
  EXPECT_EQ(Window.Entries[0].ChaptersThen, 0);
  EXPECT_EQ(Opener.Book()->Chapters->Count(), 1);
}

TEST_F(ProSaverTest, ABadBookXmlStillLeavesTheCaption) {
  TContainerBuilder().WriteTo(Path, XmlDocument("<book><Chapters></book>"), ProjectXml);
  EXPECT_NE(ErrorOf([&] { Unpacker.Open(Path); }), "");
  ASSERT_EQ(Window.Entries.size(), 1u);
  EXPECT_EQ(Window.Entries[0].Text, "Tide Tables \xC3\xA9");
}

// The book XML is well formed here, but the project XML is parsed first and fails before there is
// a title to report.
TEST_F(ProSaverTest, ABadProjectXmlSendsNoCaption) {
  TContainerBuilder().WriteTo(Path, BookXml, XmlDocument("<project><exetitle>x</project>"));
  EXPECT_NE(ErrorOf([&] { Unpacker.Open(Path); }), "");
  EXPECT_TRUE(Window.Entries.empty());
}

// Covers the opener used on its own, and an unpacking given a null listener, which it must not
// call through.
TEST_F(ProSaverTest, WorksWithoutAListener) {
  TContainerBuilder().WriteTo(Path, BookXml, ProjectXml);
  TProjectOpener opener;
  opener.Open(Path);
  EXPECT_EQ(opener.Project()->exetitle, "Tide Tables \xC3\xA9");
  TUnpacking unpacking(Folder, nullptr);
  unpacking.Open(Path);
  EXPECT_EQ(unpacking.Project().exetitle, "Tide Tables \xC3\xA9");
}

TEST_F(ProSaverTest, BytesAfterTheTrailerFail) {
  const std::string good = TContainerBuilder().Finish(BookXml, ProjectXml);
  // The last four bytes are read as the project length, low byte first, so a tail shifts or
  // replaces it. A newline becomes the top byte 0x0A and makes the length at least 167772160, more
  // than the file holds. 10 selects the last six bytes of the project XML and its old length
  // field. The final tail repeats the true length, but the range it selects starts four bytes into
  // the document.
  const std::string tails[] = {std::string(4, '\0'), "junk", "\n", U32Bytes(10), U32Bytes(0xFFFFFFFF),
                               U32Bytes(static_cast<uint32_t>(ProjectXml.size()))};
  for (const auto& tail : tails) {
    SCOPED_TRACE(testing::PrintToString(tail));
    WriteFile(Path, good + tail);
    TUnpacking opener(Folder, &Window);
    const std::string message = ErrorOf([&] { opener.Open(Path); });
    // rfind from position 0 can match at the start alone, so this asks whether the message begins
    // with the prefix; the reason after it differs between tails.
    EXPECT_EQ(message.rfind("Invalid container: ", 0), 0u) << message;
  }
  EXPECT_TRUE(Window.Entries.empty());
}

TEST_F(ProSaverTest, AFileWithoutAContainerFailsClearly) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Message;
  };
  // 35 bytes, so 31 lie before the trailer. The last four, "re.\n", are 72 65 2E 0A, which read
  // low byte first give 0x0A2E6572 = 170812786, the length in the message.
  const std::string text = "Just a text file, no book in here.\n";
  // Seven bytes are one short of two length fields. "the player" takes 10 bytes, so length 6
  // points to offset 4, inside it; in the blank case 14 - 4 = 10 selects nothing but whitespace.
  const TCase cases[] = {
      {"empty", "", "Invalid container: the file of 0 bytes is too short for a trailer"},
      {"seven bytes", "1234567", "Invalid container: the file of 7 bytes is too short for a trailer"},
      {"text", text,
       "Invalid container: project XML length 170812786 exceeds the 31 bytes before the trailer"},
      {"zero length", "the player" + U32Bytes(0),
       "Invalid container: project XML length 0 at offset 10: the file carries no book"},
      {"not XML", "the player" + U32Bytes(6),
       "Invalid container: no project XML at offset 4 (6 bytes): the file carries no book, or bytes follow its "
       "container"},
      {"blank", "the player   \n" + U32Bytes(4),
       "Invalid container: no project XML at offset 10 (4 bytes): the file carries no book, or bytes follow its "
       "container"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(Path, c.Bytes);
    TUnpacking opener(Folder, &Window);
    EXPECT_EQ(ErrorOf([&] { opener.Open(Path); }), c.Message);
  }
  // A real executable: whatever its last bytes say, the result is a clear
  // refusal.
  WriteFile(Path, ReadFile("/proc/self/exe"));
  TUnpacking opener(Folder, &Window);
  // The last bytes of the test binary vary with the build, so the start of the message is checked
  // and not the reason.
  const std::string message = ErrorOf([&] { opener.Open(Path); });
  EXPECT_EQ(message.rfind("Invalid container: ", 0), 0u) << message;
  EXPECT_TRUE(Window.Entries.empty());
}

TEST_F(ProSaverTest, TrailerLengthsMustStayInsideTheFile) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Message;
  };
  // 1020 bytes and a four-byte document leave 1024 before the trailer, so 1025 is the smallest
  // project length that must be refused.
  const std::string player(1020, 'P');
  // The book cases carry a correct project length, because the book length is found just below the
  // project XML. In the third case that XML starts at offset 0, which leaves no four bytes for the
  // book length.
  const TCase cases[] = {
      {"project length 0xFFFFFFFF", player + "<x/>" + U32Bytes(0xFFFFFFFF),
       "Invalid container: project XML length 4294967295 exceeds the 1024 bytes before the trailer"},
      {"project length one too many", player + "<x/>" + U32Bytes(1025),
       "Invalid container: project XML length 1025 exceeds the 1024 bytes before the trailer"},
      {"project XML fills the file", "<p/>" + U32Bytes(4),
       "Invalid container: no room for the book XML length below the project XML at offset 0"},
      {"book length 0xFFFFFFFF", player + U32Bytes(0xFFFFFFFF) + ProjectXml +
                                     U32Bytes(static_cast<uint32_t>(ProjectXml.size())),
       "Invalid container: book XML length 4294967295 exceeds the 1020 bytes before the project XML"},
      {"book length past the start", "<b/>" + U32Bytes(5) + ProjectXml +
                                         U32Bytes(static_cast<uint32_t>(ProjectXml.size())),
       "Invalid container: book XML length 5 exceeds the 4 bytes before the project XML"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(Path, c.Bytes);
    TProjectOpener opener;
    EXPECT_EQ(ErrorOf([&] { opener.Open(Path); }), c.Message);
  }
}

TEST_F(ProSaverTest, BlobOffsetsMustLieBelowTheBookXml) {
  TContainerBuilder b;
  const TBlobPair blob = b.AddBlob("data");
  b.WriteTo(Path, BookXml, ProjectXml);
  Unpacker.Open(Path);
  const uint64_t end = Opener.File().Size();
  // A blob's pos_ is the offset just behind it, not its start. This blob is the last one, so its
  // pos_ equals the limit and is still accepted.
  EXPECT_EQ(Opener.File().Read(Opener.SizeBlob(blob.Pos, blob.Size, "logo"), "logo"), "data");
  // An offset into the XML documents, one past the end of the file, and the
  // largest offset a pair can hold.
  EXPECT_EQ(ErrorOf([&] { Opener.SizeBlob(blob.Pos + 5, 9, "logo"); }),
            "Invalid container: logo pos_ " + std::to_string(blob.Pos + 5) +
                " lies beyond the end of the blob data at offset " + std::to_string(blob.Pos));
  EXPECT_EQ(ErrorOf([&] { Opener.LengthFieldBlob(static_cast<int64_t>(end + 1), 8, "bg"); }),
            "Invalid container: bg pos_ " + std::to_string(end + 1) +
                " lies beyond the end of the blob data at offset " + std::to_string(blob.Pos));
  EXPECT_NE(ErrorOf([&] { Opener.GroupBlob(0xFFFFFFFF, 8, "navbar"); }), "");
  // The signed offset of the background arrives with its sign.
  Opener.Project()->background->pos_ = -8;
  // Taken as unsigned, -8 would be a huge offset and give the message about the end of the blob
  // data instead.
  EXPECT_EQ(ErrorOf([&] { Opener.LengthFieldBlob(Opener.Project()->background->pos_, 8, "background"); }),
            "Invalid container: background pos_ -8 lies at or below the start of the file");
}

TEST_F(ProSaverTest, OpeningAgainReplacesEverything) {
  TContainerBuilder().WriteTo(Path, BookXml, ProjectXml);
  Unpacker.Open(Path);
  const std::string second = Temp / "second";
  // This book has no chapters and its player another length, so a chapter or a limit left over
  // from the first container would show.
  TContainerBuilder("other player").WriteTo(second, XmlDocument("<book title=\"B\"/>"),
                                            XmlDocument("<project><exetitle>Second</exetitle></project>"));
  Unpacker.Open(second);
  // Opener was bound before either call: the same object is refilled, and the reference stays
  // good.
  EXPECT_EQ(Opener.FileName(), second);
  EXPECT_EQ(Opener.Project()->exetitle, "Second");
  EXPECT_EQ(Opener.Book()->title, "B");
  EXPECT_EQ(Opener.Book()->Chapters->Count(), 0);
  // 12 is the length of "other player"; without blobs the book XML starts right behind it.
  EXPECT_EQ(Opener.BlobLimit(), 12u);
}

} // namespace
