// The book check and the unpacking judge a container alike: every pair
// that the unpacking refuses (a blob inside another, beyond the blob area,
// a group whose records do not fit it, a name it will not write) is a
// problem of the check with the unpacking's own message, and a book that
// opens in spite of what it lacks is one the check says that of.
#include "unpack/BookCheck.h"
#include "unpack/Unpacking.h"

#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"
#include "support/ToolRunner.h"
#include "workfolder/WorkSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace ldk;
using namespace ldk::test;

namespace {

std::string Num(uint64_t value) { return std::to_string(value); }

// A project carries a pair as two child elements, where a book carries it as attributes through
// PairAttributes. A pair of Pos 30 and Size 8 becomes a pos_ element holding 30, followed by a
// size_ element holding 8.
std::string Elements(const std::string& pos, const std::string& size, TBlobPair p) {
  return "<" + pos + ">" + Num(p.Pos) + "</" + pos + "><" + size + ">" + Num(p.Size) + "</" + size + ">";
}
std::string Elements(TBlobPair p) { return Elements("pos_", "size_", p); }
// The inner text is pasted in as it stands, so it has to be well-formed XML already. The exetitle
// comes before it in every project made here.
std::string Project(const std::string& inner = "") {
  return XmlDocument("<project><exetitle>Judged</exetitle>" + inner + "</project>");
}
// A book of one chapter (with chapter's attributes) of pages, and further
// chapters' pages.
std::string Book(const std::string& attributes, const std::string& chapter, const std::string& pages,
                 const std::string& later = "") {
  // Both attribute strings follow the tag name directly, so a caller's text has to begin with a
  // space, as " bgsound=..." does; otherwise it would run into the element's name.
  std::string chapters = "<chapter" + chapter + "><Pages>" + pages + "</Pages></chapter>";
  // With no later pages there is a single chapter. The second one matters because the same lack
  // may refuse the book in the first chapter and cost just the page view in a later one.
  if (!later.empty()) chapters += "<chapter><Pages>" + later + "</Pages></chapter>";
  return XmlDocument("<book" + attributes + "><Chapters>" + chapters + "</Chapters></book>");
}

// The cases of a broken download need this switch in the project: downloads are unpacked where the
// book offers them, so without it the broken pair would bring no error.
constexpr const char* DownloadsOn = "<navbtn><download>true</download></navbtn>";

// A case takes one of three shapes. With Error and LineBefore, the check has to repeat the
// unpacking's whole error; with Error and Lines, it refuses in its own words; with Error empty,
// the book opens and Lines holds all that the check reports, where no lines means no problem.
struct TCase {
  // Becomes part of the test's name through CaseName, so it must be unique among the cases and
  // made of letters, digits and underscores, as GoogleTest requires.
  const char* Name;
  // The book XML and the project XML over the blobs added to the builder.
  std::function<std::pair<std::string, std::string>(TContainerBuilder&)> Make;
  // A book the unpacking refuses: how its error begins, and the check's one
  // line up to the error, which follows it whole.
  std::string Error;
  std::string LineBefore;
  // A book that opens (Error empty), or one whose refusal the check tells
  // in words of its own: the check's lines.
  std::vector<std::string> Lines = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of TCase.
// It lets a failure show the case's name in place of the raw bytes of the struct.
void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

// The builders are stored, not run, so listing the cases writes no container. A pair's Pos is the
// offset where its bytes end and Size counts back from there. That gives two ways to break a pair:
// push Pos past the blobs, or make Size greater than Pos, so that the start would fall before the
// file.
std::vector<TCase> Cases() {
  return {
      {"ChapterSoundInsideAnotherBlob",
       [](TContainerBuilder& b) {
         const TBlobPair search = b.AddBlob("zzzzzzzzzzzz");
         // The sound's pair ends inside the search index's bytes, which
         // read as its length.
         const TBlobPair sound{search.Pos - 8, 7};
         // The letter z is byte 0x7A, so the four bytes before the sound's end read as 0x7A7A7A7A,
         // which is the 2054847098 in the expected error.
         return std::make_pair(Book(" searchindex=\"search.txt\"" + PairAttributes("pos_search_", "size_search_", search),
                                    PairAttributes("pos_", "size_", sound) + " bgsound=\"sea.mp3\"", "<page/>"),
                               Project());
       },
       "Invalid container: bgsound length 2054847098 at offset ", "bgsound \"res/sounds/bg.mp3\": "},
      {"SearchIndexBeyondTheBlobArea",
       [](TContainerBuilder& b) {
         const TBlobPair search = b.AddBlob("index");
         // The blob just added is the last one, so an end 12 bytes past its own lies outside the
         // blob area whatever Size says.
         return std::make_pair(Book(" searchindex=\"search.txt\"" +
                                        PairAttributes("pos_search_", "size_search_", {search.Pos + 12, 9}),
                                    "", "<page/>"),
                               Project());
       },
       "Invalid container: search index pos_ ", "searchindex \"res/other/search.txt\": "},
      {"SearchIndexNamedOutOfItsFolder",
       [](TContainerBuilder& b) {
         const TBlobPair search = b.AddBlob("index");
         // The pair itself is good here; the name alone causes the refusal. The last part of the
         // path is what counts as the file name, and ".." as a name would lead out of res/other.
         return std::make_pair(
             Book(" searchindex=\"res/other/..\"" + PairAttributes("pos_search_", "size_search_", search), "",
                  "<page/>"),
             Project());
       },
       "Invalid file name \"..\" (searchindex): \"..\" would leave the folder", "searchindex \"res/other/..\": "},
      {"BackgroundBeyondTheBlobArea",
       [](TContainerBuilder& b) {
         const TBlobPair back = b.AddBlob("back");
         return std::make_pair(Book("", "", "<page/>"),
                               Project("<background><filename>b.jpg</filename>" + Elements({back.Pos + 30, 8}) +
                                       "</background>"));
       },
       "Invalid container: background pos_ ", "background filename \"res/other/background.jpg\": "},
      {"LogoLargerThanItsPos",
       [](TContainerBuilder& b) {
         const TBlobPair logo = b.AddBlob("logo");
         // A Size one greater than Pos puts the start at -1, the smallest excess that must be
         // refused. The error therefore names size_ and not pos_.
         return std::make_pair(Book("", "", "<page/>"),
                               Project("<logo><filename>l.png</filename>" + Elements({logo.Pos, logo.Pos + 1}) +
                                       "</logo>"));
       },
       "Invalid container: logo size_ ", "logo filename \"res/other/logo.png\": "},
      {"ButtonRecordLongerThanItsGroup",
       [](TContainerBuilder& b) {
         // This group is laid out by hand because its record has to lie about its length. A record
         // is its data, then its type, then its length; the ini text and the ini's length close
         // the group, which is read from its end.
         b.AddRaw("data");
         b.AddU32(3);
         b.AddU32(0x7FFFFFFF);
         const std::string ini = "[info]\nnext=n.png\n";
         b.AddRaw(ini);
         b.AddU32(uint32_t(ini.size()));
         // Pos is taken after the last byte was added, so the group ends there. Its size is 4
         // bytes of data, 8 for type and length, 18 of ini text and 4 for the ini's length, 34 in
         // all. The pair is right, and just the record's claim of 2147483647 bytes is wrong.
         const TBlobPair group{uint32_t(b.Size()), uint32_t(4 + 8 + ini.size() + 4)};
         return std::make_pair(Book("", "", "<page/>"), Project("<navbtn>" + Elements(group) + "</navbtn>"));
       },
       "Invalid container: navbtn record length 2147483647 at offset ", "navbtn \"res/navbtn/info.ini\": "},
      {"ButtonNamedOutOfItsFolder",
       [](TContainerBuilder& b) {
         const TBlobPair group = b.AddGroup("[info]\nnext=../n.png\n", {{3, "next button"}});
         return std::make_pair(Book("", "", "<page/>"), Project("<navbtn>" + Elements(group) + "</navbtn>"));
       },
       "Invalid file name \"../n.png\" (navbtn info.ini key next): ", "navbtn \"res/navbtn/info.ini\": "},
      {"ButtonInAFolderThePlayerDoesNotCreate",
       [](TContainerBuilder& b) {
         // The name stays inside res/navbtn, so it is not refused as a name; the unpacking fails
         // later, when it creates the file. Its message then differs from the check's, which is
         // why this case gives Lines and leaves LineBefore empty.
         const TBlobPair group = b.AddGroup("[info]\nnext=sub/n.png\n", {{3, "next button"}});
         return std::make_pair(Book("", "", "<page/>"), Project("<navbtn>" + Elements(group) + "</navbtn>"));
       },
       "Cannot create file \"", "",
       {"navbtn info.ini key next \"sub/n.png\": the folder \"res/navbtn/sub/\" is not one the player creates, so "
        "the file cannot be written there"}},
      {"BarRecordOfATypeWithoutAName",
       [](TContainerBuilder& b) {
         // Type 0 takes its name from topfile, but type 2 has no name to go under, and for the
         // navbar that refuses the book. A button record of an unknown type is passed over
         // instead, as ButtonRecordOfAnUnknownType shows.
         const TBlobPair group = b.AddGroup("[info]\n", {{0, "top bar"}, {2, "odd"}});
         return std::make_pair(Book("", "", "<page/>"),
                               Project("<navbar><topfile>top.png</topfile>" + Elements(group) + "</navbar>"));
       },
       "Invalid container: navbar record of type 2 at offset ", "navbar \"res/navbar/info.ini\": "},
      {"BarWithoutItsTopFileName",
       [](TContainerBuilder& b) {
         // The same group as a good book would have, but the project gives no topfile, so the
         // record of type 0 is left with a blank name.
         const TBlobPair group = b.AddGroup("[info]\n", {{0, "top bar"}});
         return std::make_pair(Book("", "", "<page/>"), Project("<navbar>" + Elements(group) + "</navbar>"));
       },
       "Invalid file name \"\" (navbar topfile): the name is blank", "navbar \"res/navbar/info.ini\": "},
      {"BookDownloadLargerThanItsPos",
       [](TContainerBuilder& b) {
         // A broken download of the whole book refuses it, while a broken download of a page is
         // left out and the book still opens; compare PageDownloadBeyondTheBlobArea.
         const TBlobPair pdf = b.AddBlob("%PDF");
         return std::make_pair(Book(" download=\"b.pdf\"" +
                                        PairAttributes("pos_download_", "size_download_", {pdf.Pos, pdf.Pos + 1}),
                                    "", "<page/>"),
                               Project(DownloadsOn));
       },
       "Invalid container: book download size_ ", "download \"res/downloads/b.pdf\": "},
      {"LanguagePackLengthBeyondTheFile",
       [](TContainerBuilder& b) {
         // The pair is sound, 3 bytes of data and 4 of length making 7. The fault lies in the
         // stored length, which claims 1000 bytes where 3 precede it.
         b.AddRaw("zip");
         b.AddU32(1000);
         const TBlobPair langs{uint32_t(b.Size()), 7};
         return std::make_pair(Book(PairAttributes("pos_langs_", "size_langs_", langs), "", "<page/>"), Project());
       },
       "Invalid container: language pack length 1000 at offset ", "language pack \"res/languages/langs.zip\": "},
      {"EngineMovieBeyondTheBlobArea",
       [](TContainerBuilder&) {
         return std::make_pair(Book("", "", "<page/>"),
                               Project("<pos_mag_>4000</pos_mag_><size_mag_>8</size_mag_>"));
       },
       "Invalid container: mag.swf pos_ 4000 lies beyond the end of the blob data at offset ",
       "engine movie \"res/other/mag.swf\": "},
      {"PageElementBeyondTheBlobArea",
       [](TContainerBuilder&) {
         // The unpacking counts this page from 0 and the check counts it from 1, so the error says
         // page 0 and the line says page 1. Elements count from 1 in both: the empty txt comes
         // first, which makes the img element 2.
         return std::make_pair(
             Book("", "", "<page><elem><txt/><img src=\"res/pages/e.png\" pos_=\"99999\" size_=\"10\"/></elem></page>"),
             Project());
       },
       "Invalid container: page 0 element 2 pos_ 99999 lies beyond the end of the blob data at offset ",
       "element 2 src of page 1 \"res/pages/e.png\": "},
      {"PageSearchTextWithoutAName",
       [](TContainerBuilder& b) {
         const TBlobPair text = b.AddBlob("words");
         // There is no searchtxt attribute, so the check has no file name to quote and its line
         // goes straight from the page to the error.
         return std::make_pair(Book("", "", "<page" + PairAttributes("pos_search_", "size_search_", text) + "/>"),
                               Project());
       },
       "Invalid file name \"\" (page 0 searchtxt): the name is blank", "searchtxt of page 1: "},
      {"SecondPagePictureLargerThanItsPos",
       [](TContainerBuilder& b) {
         const TBlobPair picture = b.AddBlob("picture");
         // The empty first page shows that the count moves on: the error calls the second page 1,
         // the check calls it 2. They also name the file differently, as the large picture and by
         // its attribute, mobilefile2.
         return std::make_pair(Book("", "",
                                    "<page/><page mobilefile2=\"res/pages/p.jpg\"" +
                                        PairAttributes("pos_mobilefile2", "size_mobilefile2",
                                                       {picture.Pos, picture.Pos + 4}) +
                                        "/>"),
                               Project());
       },
       "Invalid container: page 1 large picture size_ ", "mobilefile2 of page 2 \"res/pages/p.jpg\": "},

      // Books that open, without what they lack.
      {"SoundNamedWithoutItsBlob",
       [](TContainerBuilder&) { return std::make_pair(Book("", " bgsound=\"sea.mp3\"", "<page/>"), Project()); },
       "", "", {"bgsound \"res/sounds/bg.mp3\": named, but not in the book"}},
      {"PageDownloadBeyondTheBlobArea",
       [](TContainerBuilder&) {
         // The builder gets no blob in this case, and its blob area then ends at offset 20, the
         // number in the expected line. The error reaches the check's line whole, behind the words
         // that say what the reader loses.
         return std::make_pair(Book("", "", "<page download=\"p.pdf\" pos_download_=\"99999\" size_download_=\"9\"/>"),
                               Project(DownloadsOn));
       },
       "", "",
       {"download of page 1 \"res/downloads/page_0000.pdf\": the download is left out: Invalid container: page 0 "
        "download pos_ 99999 lies beyond the end of the blob data at offset 20"}},
      {"LaterChapterElementBeyondTheBlobArea",
       [](TContainerBuilder&) {
         // An element like this in the first chapter refuses the book. In a later chapter it
         // serves the page view alone, so the book opens, and the message counts pages from 1
         // through the whole book: page 2 is the second chapter's first.
         return std::make_pair(
             Book("", "", "<page/>", "<page><elem><img src=\"res/pages/e.png\" pos_=\"99999\" size_=\"10\"/></elem></page>"),
             Project());
       },
       "", "",
       {"element 1 src of page 2 \"res/pages/e.png\": the page view goes without it: Invalid container: page 2 "
        "element 1 src pos_ 99999 lies beyond the end of the blob data at offset 20"}},
      // The words file is the page view's alone, also in the first chapter:
      // its lack costs it only.
      {"FirstChapterWordsBeyondTheBlobArea",
       [](TContainerBuilder&) {
         return std::make_pair(
             Book("", "", "<page words=\"res/pages/w.json\" pos_words=\"99999\" size_words=\"9\"/>"), Project());
       },
       "", "",
       {"words of page 1 \"res/pages/w.json\": the page view goes without it: Invalid container: page 1 words "
        "pos_ 99999 lies beyond the end of the blob data at offset 20"}},
      {"WordsNamedWithoutTheirBlob",
       [](TContainerBuilder&) { return std::make_pair(Book("", "", "<page words=\"w.json\"/>"), Project()); },
       "", "", {"words of page 1 \"w.json\": named, but not in the book"}},
      {"ButtonRecordOfAnUnknownType",
       [](TContainerBuilder& b) {
         // The odd record stands before a good one, so the unpacking has to step over its data to
         // reach the next button. Neither side reports it.
         const TBlobPair group = b.AddGroup("[info]\nnext=n.png\n", {{19, "odd"}, {3, "next button"}});
         return std::make_pair(Book("", "", "<page/>"), Project("<navbtn>" + Elements(group) + "</navbtn>"));
       },
       "", "", {}},
      {"EverythingInItsPlace",
       [](TContainerBuilder& b) {
         // Guards against false alarms: a search index, a sound, both bars and a page's text, each
         // with a good pair and a name, must give no line at all.
         const TBlobPair search = b.AddBlob("index");
         const TBlobPair sound = b.AddBlob("ID3 sound");
         const TBlobPair group = b.AddGroup("[info]\n", {{0, "top bar"}, {1, "bottom bar"}});
         const TBlobPair text = b.AddBlob("page words");
         return std::make_pair(
             Book(" searchindex=\"search.txt\"" + PairAttributes("pos_search_", "size_search_", search),
                  " bgsound=\"sea.mp3\"" + PairAttributes("pos_", "size_", sound),
                  "<page searchtxt=\"res/pages/s.txt\"" + PairAttributes("pos_search_", "size_search_", text) + "/>"),
             Project("<navbar><topfile>top.png</topfile><bottomfile>bottom.png</bottomfile>" + Elements(group) +
                     "</navbar>"));
       },
       "", "", {}},
  };
}

class BookCheckTest : public ::testing::TestWithParam<TCase> {
protected:
  TTempFolder Temp;
  // Initialised from Temp, so it has to stay declared after it.
  std::string Path = Temp / "book.bin";

  // The unpacking's error; empty when the book opens.
  std::string Unpack() {
    // Stands outside the try, so a work folder that cannot be made fails the test and is not
    // mistaken for a refusal of the book. The session is declared before the unpacking that uses
    // its folder and is therefore destroyed after it.
    std::unique_ptr<TWorkSession> session = TWorkSession::StartIn(Temp / "work/");
    TUnpacking unpacking(session->Folder(), nullptr);
    unpacking.SetPageWorkers(1);
    // Some faults show when the container is opened and others when its files are written, so both
    // calls share one try and either error is returned as the refusal.
    try {
      unpacking.Open(Path);
      unpacking.Split();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  // Opens the container afresh and writes nothing into the work folder. Nothing is caught here, so
  // a case must leave the container readable enough for the opener. The lines keep the order in
  // which the check reports them.
  std::vector<std::string> Check() {
    TProjectOpener opener;
    opener.Open(Path);
    std::vector<std::string> lines;
    for (const TBookProblem& problem : CheckBook(opener)) lines.push_back(problem.Line());
    return lines;
  }
};

TEST_P(BookCheckTest, TheCheckAndTheUnpackingJudgeAlike) {
  const TCase& c = GetParam();
  TContainerBuilder b;
  // Make has to run before WriteTo: it adds the blobs to the builder and puts their offsets into
  // the two XML texts.
  const auto [book, project] = c.Make(b);
  b.WriteTo(Path, book, project);
  const std::string error = Unpack();
  const std::vector<std::string> lines = Check();
  // The book must open, and the lines are compared as a whole, so an extra or misplaced one fails
  // as well.
  if (c.Error.empty()) {
    EXPECT_EQ(error, "") << "the book does not open";
    EXPECT_EQ(lines, c.Lines);
    return;
  }
  // Searching backwards from position 0 can match at the start alone, which makes this a test of
  // the prefix. The rest of the message, often an offset, is left open here.
  EXPECT_EQ(error.rfind(c.Error, 0), 0u) << error;
  // The error the unpacking really gave is put behind LineBefore, so the check has to match it to
  // the last character, beyond the prefix written in the case.
  EXPECT_EQ(lines, c.Lines.empty() ? std::vector<std::string>{c.LineBefore + error} : c.Lines);
}

std::string CaseName(const ::testing::TestParamInfo<TCase>& info) { return info.param.Name; }

INSTANTIATE_TEST_SUITE_P(Containers, BookCheckTest, ::testing::ValuesIn(Cases()), CaseName);

// As a reader meets it: the book `info --check` finds fault with is the book
// `extract` refuses, in the same words.
TEST(BookCheckTool, InfoCheckSaysWhatExtractRefuses) {
  TTempFolder temp;
  TContainerBuilder b;
  const TBlobPair search = b.AddBlob("index");
  b.WriteTo(temp / "book.bin",
            Book(" searchindex=\"search.txt\"" + PairAttributes("pos_search_", "size_search_", {search.Pos + 12, 9}),
                 "", "<page/>"),
            Project());
  const TRun extract = RunLeafdeck(temp, {"extract", "--quiet", temp / "book.bin", temp / "out"});
  // Asserted, not just expected: the text cut from the error output below means nothing unless
  // extract refused the book in this way.
  ASSERT_EQ(extract.ExitCode, 1);
  ASSERT_EQ(extract.Err.rfind("leafdeck: Invalid container: search index pos_ ", 0), 0u) << extract.Err;
  // Drops the ten characters of "leafdeck: ". The line break at the end stays, and it is what ends
  // the warning line in the expected output before "1 warning".
  const std::string error = extract.Err.substr(10);
  const TRun check = RunLeafdeck(temp, {"info", "--check", temp / "book.bin"});
  // A single warning is enough for the check to exit with 1, the same code extract gives for this
  // book.
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_EQ(check.Out, "warning: searchindex \"res/other/search.txt\": " + error + "1 warning\n");
}

} // namespace
