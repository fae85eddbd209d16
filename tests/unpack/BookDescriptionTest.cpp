// The page view's description of a book (pageview/book.json): written by the
// unpacking from the parsed models, naming each page's files where the
// unpacking put them, with the book's bookmarks and links.
#include "unpack/BookDescription.h"
#include "text/Errors.h"

#include "support/TestPictures.h"
#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"
#include "unpack/Landings.h"
#include "unpack/Unpacking.h"
#include "workfolder/WorkSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace ldk;
using namespace ldk::test;
using nlohmann::json;

namespace {

// A real picture that can be decoded, for pages whose pictures must survive the unpacking. Tests
// of damaged pictures use plain text as the blob instead.
std::string Jpeg(int width, int height) { return FlatPicture(width, height, ".jpg", {128, 128, 128}); }


class BookDescriptionTest : public ::testing::Test {
protected:
  TTempFolder Temp;
  // The folder the session in Temp's work folder unpacks into. Names in the description are
  // relative to it, so a test can put one behind this path to reach the file.
  std::string Files = Temp / "work/files/";

  // The unpacking decodes page pictures with libvips, which has to be started first. A failed
  // assertion here keeps the test's body from running.
  void SetUp() override { ASSERT_EQ(VIPS_INIT("leafdeck-test"), 0); }

  // Unpacks the book and reads the description it wrote.
  json Unpack(const TContainerBuilder& b, const std::string& book, const std::string& project) {
    b.WriteTo(Temp / "book.bin", book, project);
    const std::unique_ptr<TWorkSession> session = TWorkSession::StartIn(Temp / "work/");
    TUnpacking unpacking(session->Folder(), nullptr);
    unpacking.Open(Temp / "book.bin");
    unpacking.Split();
    return json::parse(ReadFile(Files + BookDescriptionFile));
  }
};

TEST_F(BookDescriptionTest, NamesEachPagesFilesWhereTheUnpackingPutThem) {
  TContainerBuilder b;
  // The project's preloader refers to this blob. Its file name there is start.swf, yet the
  // description calls it book.swf.
  const TBlobPair movie = b.AddBlob("FWS not really a movie");
  const TBlobPair p1 = b.AddBlob(Jpeg(40, 30));
  const TBlobPair t1 = b.AddBlob("oak acorn");
  const TBlobPair p3 = b.AddBlob(Jpeg(40, 30));
  const TBlobPair t3 = b.AddBlob("ginkgo");
  // The book mixes good entries with ones to drop. With three pages, the bookmark and the link to
  // page 4 lead nowhere, and "two" is no number. The link with an empty page lives by its address,
  // whose spaces are trimmed. The backslashes in the first picture's path come out as slashes.
  const std::string book = XmlDocument(
      "<book title=\"Trees &amp; leaves\" pagewidth=\"40\" pageheight=\"30\" startpage=\"2\" ltr=\"false\">"
      "<bookmarks><bookmark title=\"Oak\" page=\"1\" color=\"13408563\"/>"
      "<bookmark title=\"Beyond\" page=\"4\" color=\"1\"/>"
      "<bookmark title=\"Ginkgo\" page=\"3\" color=\"4278190335\"/></bookmarks>"
      "<Chapters><chapter><Pages>"
      "<page mobilefile1=\"x.jpg\" mobilefile2=\"res\\pages\\Oak.jpg\" photoviewthumb=\"t.jpg\" "
      "searchtxt=\"res/pages/oak.txt\"" + PairAttributes("pos_mobilefile2", "size_mobilefile2", p1) +
      PairAttributes("pos_search_", "size_search_", t1) + "><elem/><links>"
      "<link x=\"1\" y=\"2\" width=\"3\" height=\"4\" page=\"3\"/>"
      "<link x=\"5\" y=\"6\" width=\"7\" height=\"8\" page=\"\"><urls><url src=\" https://example.org/a \"/></urls></link>"
      "<link x=\"0\" y=\"0\" width=\"9\" height=\"9\" page=\"4\"/>"
      "<link x=\"0\" y=\"0\" width=\"9\" height=\"9\" page=\"two\"/>"
      "</links></page>"
      // Named, but not carried: no files.
      "<page mobilefile1=\"x.png\" mobilefile2=\"res/pages/birch.jpg\" searchtxt=\"res/pages/birch.txt\"><elem/></page>"
      "<page mobilefile1=\"x.png\" mobilefile2=\"res/pages/ginkgo.jpg\" photoviewthumb=\"t.PNG\" "
      "searchtxt=\"res/pages/ginkgo.txt\"" + PairAttributes("pos_mobilefile2", "size_mobilefile2", p3) +
      PairAttributes("pos_search_", "size_search_", t3) + "><elem/></page>"
      "</Pages></chapter></Chapters></book>");
  // The window title is there to lose: the book has a title of its own, so "Window" must not
  // appear in the description.
  const std::string project = XmlDocument("<project><exetitle>Window</exetitle><preloader><filename>start.swf</filename>"
                                          "<pos_>" + std::to_string(movie.Pos) + "</pos_><size_>" +
                                          std::to_string(movie.Size) + "</size_></preloader></project>");
  json d = Unpack(b, book, project);
  // The identity is another test's (PageViewPagesTest).
  ASSERT_TRUE(d["identity"].is_string());
  // Taken out so that the rest can be compared as a whole; that it is a string has been asserted
  // just before.
  d.erase("identity");

  // Colours keep their low 24 bits: 13408563 is 0xCC9933 and gives #cc9933, while 4278190335 is
  // 0xFF0000FF and loses its top byte to give #0000ff. Thumbnails count from 0 and the other
  // numbered files from 1, so page 3 has thumb_2 beside page0003. The extensions come from the
  // names in the book, with their case, hence thumb_0003.PNG.
  const json expected = json::parse(R"({
    "format": 1, "title": "Trees & leaves", "author": null, "language": null,
    "pageWidth": 40, "pageHeight": 30, "startPage": 2,
    "rightToLeft": true, "movie": "book.swf",
    "pages": [
      {"picture": "res/pages/Oak.jpg", "small": "res/mobile/page0001_i1.jpg",
       "thumbnail": "res/thumbnails/thumb_0.png", "photoThumbnail": "res/pages/thumb_0001.jpg",
       "text": "res/pages/oak.txt", "words": null, "label": null,
       "links": [{"x": 1, "y": 2, "width": 3, "height": 4, "page": 3, "url": null},
                 {"x": 5, "y": 6, "width": 7, "height": 8, "page": null, "url": "https://example.org/a"}],
       "stiff": false, "download": null, "elements": []},
      {"picture": null, "small": null, "thumbnail": null, "photoThumbnail": null, "text": null, "words": null,
       "label": null, "links": [], "stiff": false, "download": null, "elements": []},
      {"picture": "res/pages/ginkgo.jpg", "small": "res/mobile/page0003_i1.png",
       "thumbnail": "res/thumbnails/thumb_2.png", "photoThumbnail": "res/pages/thumb_0003.PNG",
       "text": "res/pages/ginkgo.txt", "words": null, "label": null, "links": [], "stiff": false, "download": null,
       "elements": []}],
    "chapters": [{"firstPage": 1, "pageCount": 3}],
    "bookmarks": [{"title": "Oak", "page": 1, "color": "#cc9933"},
                  {"title": "Ginkgo", "page": 3, "color": "#0000ff"}],
    "background": {"color": "#000000", "color2": null, "picture": null, "repeat": false},
    "download": null, "downloads": false
  })");
  EXPECT_EQ(d, expected) << d.dump(1);
  // Every name is a file the unpacking wrote.
  for (const json& page : d["pages"]) {
    for (const char* key : {"picture", "small", "thumbnail", "photoThumbnail", "text"}) {
      // The second page has no files, so its entries are null and there is nothing to look for.
      if (!page[key].is_null()) {
        EXPECT_TRUE(FileExists(Files + page[key].get<std::string>())) << page[key];
      }
    }
  }
  EXPECT_TRUE(FileExists(Files + "book.swf"));
}

TEST_F(BookDescriptionTest, ABookWithoutMovieOrPagesFallsBackToTheWindowTitle) {
  TContainerBuilder b;
  // The values are out of range on purpose: a width of -3 becomes 0, and start page 5 of a book
  // without pages becomes 1. The title's accented letters show that its UTF-8 survives the trip.
  const json d = Unpack(b, XmlDocument("<book startpage=\"5\" pagewidth=\"-3\"><Chapters><chapter/></Chapters></book>"),
                        XmlDocument("<project><exetitle>Só título</exetitle></project>"));
  EXPECT_EQ(d["title"], "Só título");
  EXPECT_EQ(d["movie"], nullptr);
  EXPECT_EQ(d["pageWidth"], 0);
  EXPECT_EQ(d["startPage"], 1);
  // An empty list and not null, so a reader of the description can go through the pages without a
  // special case.
  EXPECT_EQ(d["pages"], json::array());
}

// What a book made from a PDF adds: its author and language, each page's
// label and words file. The words files of every chapter's pages land in
// the page view's own folder, numbered through the book; one the container
// does not carry whole is null, with its log line, and costs nothing else.
TEST_F(BookDescriptionTest, LabelsAuthorLanguageAndWordsFilesOfEveryChapter) {
  TContainerBuilder b;
  // Two of the four pages get a words blob. The second page names a file without a pair, and the
  // fourth has a pair that lies far beyond the container, so both ways of lacking one are covered.
  const TBlobPair w1 = b.AddBlob("{\"words\": 1}");
  const TBlobPair w3 = b.AddBlob("{\"words\": 3}");
  const TBlobPair text = b.AddBlob("page four");
  auto page = [](const std::string& attributes) { return "<page " + attributes + "/>"; };
  // The third page opens the second chapter, so its page0003.json shows that the numbering runs on
  // through the book. The blank label of the second page and the missing one of the fourth must
  // both come out as null.
  const std::string book = XmlDocument(
      "<book author=\" Ada Lovelace \" lang=\"en-GB\"><Chapters><chapter><Pages>" +
      page("label=\"i\" words=\"res/pages/w1.json\"" + PairAttributes("pos_words", "size_words", w1)) +
      page("label=\" \" words=\"res/pages/w2.json\"") + "</Pages></chapter><chapter><Pages>" +
      page("label=\"A-3\" words=\"w3.json\"" + PairAttributes("pos_words", "size_words", w3)) +
      page("words=\"w4.json\" pos_words=\"99999999\" size_words=\"20\" searchtxt=\"t.txt\"" +
           PairAttributes("pos_search_", "size_search_", text)) +
      "</Pages></chapter></Chapters></book>");
  const json d = Unpack(b, book, XmlDocument("<project/>"));
  EXPECT_EQ(d["author"], "Ada Lovelace");
  EXPECT_EQ(d["language"], "en-GB");
  // Gathered into lists so that one comparison covers the four pages and their order.
  std::vector<json> labels, words;
  for (const json& p : d["pages"]) {
    labels.push_back(p["label"]);
    words.push_back(p["words"]);
  }
  EXPECT_EQ(labels, (std::vector<json>{"i", nullptr, "A-3", nullptr}));
  EXPECT_EQ(words, (std::vector<json>{"pageview/words/page0001.json", nullptr, "pageview/words/page0003.json",
                                      nullptr}));
  // The contents are compared too, since a right name over another page's words would pass the
  // checks above.
  EXPECT_EQ(ReadFile(Files + "pageview/words/page0001.json"), "{\"words\": 1}");
  EXPECT_EQ(ReadFile(Files + "pageview/words/page0003.json"), "{\"words\": 3}");
  // A pair that cannot be read must not leave an empty or partial file behind.
  EXPECT_FALSE(FileExists(Files + "pageview/words/page0004.json"));
  // The page whose words are lost keeps its text.
  EXPECT_EQ(d["pages"][3]["text"], "pageview/texts/page0004.txt");
  // The log counts pages from 1, as the file names do.
  const std::string log = ReadFile(Files + "Log/log1.txt");
  EXPECT_NE(log.find("Page view: page 4: no words: "), std::string::npos) << log;
  // Nothing of the book's own is written under the name it gives a words file.
  EXPECT_FALSE(FileExists(Files + "res/pages/w1.json"));
}

// A page whose picture cannot be decoded: the page view takes its
// placeholder (the small picture) for the zoom too; the other pages and the
// rest of the description stay as they were.
TEST_F(BookDescriptionTest, APagePictureThatCannotBeDecodedIsLeftOut) {
  TContainerBuilder b;
  const TBlobPair good = b.AddBlob(Jpeg(40, 30));
  const TBlobPair damaged = b.AddBlob("no picture at all");
  // The n in the file name counts from 0, as the thumbnails do, while the small pictures count
  // from 1. The damaged page is therefore page_1, thumb_1 and page0002.
  auto page = [](int n, TBlobPair p) {
    return "<page mobilefile1=\"m.jpg\" photoviewthumb=\"t.jpg\" mobilefile2=\"res/pages/page_" + std::to_string(n) +
           ".jpg\"" + PairAttributes("pos_mobilefile2", "size_mobilefile2", p) + "/>";
  };
  // The damaged page stands between two good ones, so the last page shows that the work goes on
  // after the failure.
  const std::string pages = page(0, good) + page(1, damaged) + page(2, good);
  const json d = Unpack(b, XmlDocument("<book pagewidth=\"40\" pageheight=\"30\"><Chapters><chapter><Pages>" + pages +
                                       "</Pages></chapter></Chapters></book>"),
                        XmlDocument("<project/>"));
  EXPECT_EQ(d["pages"][0]["picture"], "res/pages/page_0.jpg");
  // Just the entry of the large picture is lost. The small picture and the thumbnail of the same
  // page are still named.
  EXPECT_EQ(d["pages"][1]["picture"], nullptr);
  EXPECT_EQ(d["pages"][1]["small"], "res/mobile/page0002_i1.jpg");
  EXPECT_EQ(d["pages"][1]["thumbnail"], "res/thumbnails/thumb_1.png");
  EXPECT_EQ(d["pages"][2]["picture"], "res/pages/page_2.jpg");
}

// With the landings of an unpacking, a page's file is named only where it
// was written, under the name it was written as; the identity stays the
// book's.
TEST_F(BookDescriptionTest, WithLandingsOnlyWhatWasWrittenIsNamed) {
  // The models are loaded from the XML alone and no container is written, so the pairs need only
  // be present. The second page names x.png twice, once with a pair and once without, to have two
  // elements share one copy.
  const std::string book = XmlDocument(
      "<book><Chapters><chapter><Pages>"
      "<page mobilefile1=\"m.jpg\" mobilefile2=\"res/pages/a.jpg\" pos_mobilefile2=\"1\" size_mobilefile2=\"5\" "
      "searchtxt=\"res/pages/a.txt\" pos_search_=\"1\" size_search_=\"5\">"
      "<elem><img src=\"res/pages/e.png\" pos_=\"1\" size_=\"5\"/></elem></page>"
      "</Pages></chapter><chapter><Pages>"
      "<page searchtxt=\"t.txt\" pos_search_=\"1\" size_search_=\"5\"><elem><img src=\"x.png\" pos_=\"1\" "
      "size_=\"5\"/><img src=\"x.png\"/></elem></page>"
      "</Pages></chapter></Chapters></book>");
  TMBook model(nullptr);
  model.LoadFromStream(book.data(), book.size());
  TLdkProject project(nullptr);
  // Without landings the description is a plan: it names what the unpacking would write, and
  // serves below as the measure for the one with landings.
  const json planned = json::parse(DescribeBook(project, model));

  // A landing gives the role, the page counted from 0 through the book, the element counted from 0
  // or -1 for a file of the page itself, the name it was written as and the outcome. The first
  // page's thumbnails get none on purpose.
  TLandings landings;
  landings.Add({TPageFileRole::SearchText, 0, -1, "res/pages/a.txt", TLandingState::Written});
  landings.Add({TPageFileRole::ElementFile, 0, 0, "res/pages/e.png", TLandingState::Written});
  // The picture could not be decoded, so it must not be named, although the small picture of the
  // same page, written below, still is.
  landings.Add({TPageFileRole::LargePicture, 0, -1, "res/pages/a.jpg", TLandingState::Undecodable});
  landings.Add({TPageFileRole::SmallPicture, 0, -1, "res/mobile/page0001_i1.jpg", TLandingState::Written});
  landings.Add({TPageFileRole::SearchText, 1, -1, "pageview/texts/page0002.txt", TLandingState::Failed});
  // The failed copy is recorded for the first element alone. The second has no landing of its own
  // and must lose the file through the name they share.
  landings.Add({TPageFileRole::ElementFile, 1, 0, "pageview/elements/page0002-1.png", TLandingState::Failed});
  const json written = json::parse(DescribeBook(project, model, &landings));

  // The identity must not depend on how an unpacking went, or the same book would count as another
  // one after a failed step.
  EXPECT_EQ(written["identity"], planned["identity"]);
  const json& first = written["pages"][0];
  EXPECT_EQ(first["text"], "res/pages/a.txt");
  EXPECT_EQ(first["elements"][0]["file"], "res/pages/e.png");
  EXPECT_EQ(first["picture"], nullptr);
  EXPECT_EQ(first["small"], "res/mobile/page0001_i1.jpg");
  // Planned, but with no landing: never written.
  EXPECT_EQ(planned["pages"][0]["thumbnail"], "res/thumbnails/thumb_0.png");
  EXPECT_EQ(first["thumbnail"], nullptr);
  // A copy that could not be made is lost to every element that names it.
  EXPECT_EQ(planned["pages"][1]["elements"][1]["file"], "pageview/elements/page0002-1.png");
  EXPECT_EQ(written["pages"][1]["text"], nullptr);
  EXPECT_EQ(written["pages"][1]["elements"][0]["file"], nullptr);
  EXPECT_EQ(written["pages"][1]["elements"][1]["file"], nullptr);
  // The rest is as planned.
  json rest = written, plannedRest = planned;
  for (json* d : {&rest, &plannedRest}) (*d)["pages"] = nullptr;
  EXPECT_EQ(rest, plannedRest);
}

// The description's folder appears only after every file of the book, so a
// book cannot put a file of its own there.
TEST_F(BookDescriptionTest, ABookFileCannotTakeTheDescriptionsPlace) {
  TContainerBuilder b;
  const TBlobPair t = b.AddBlob("{\"pages\": \"forged\"}");
  // The search text of a first-chapter page is written under the name the book gives it, which
  // makes it the way to aim a file at the description's own path.
  const std::string book = XmlDocument("<book><Chapters><chapter><Pages><page searchtxt=\"pageview/book.json\"" +
                                       PairAttributes("pos_search_", "size_search_", t) +
                                       "><elem/></page></Pages></chapter></Chapters></book>");
  b.WriteTo(Temp / "book.bin", book, XmlDocument("<project/>"));
  const std::unique_ptr<TWorkSession> session = TWorkSession::StartIn(Temp / "work/");
  TUnpacking unpacking(session->Folder(), nullptr);
  // Opened outside the expectation below, so the refusal has to come from Split, when the file is
  // to be written, and not from reading the container.
  unpacking.Open(Temp / "book.bin");
  EXPECT_ANY_THROW(unpacking.Split());
  // A refused unpacking leaves neither the forged file nor a description of its own.
  EXPECT_FALSE(FileExists(Files + BookDescriptionFile));
}

// Downloads are named only where the book offers them; a page download
// that could not be written is null.
TEST_F(BookDescriptionTest, DownloadsAreNamedWhereTheBookOffersThemAndWereWritten) {
  // The same book is unpacked with downloads off and on, so the project's switch is the one
  // difference between the rounds.
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    TContainerBuilder b;
    const TBlobPair whole = b.AddBlob("%PDF book");
    const TBlobPair page = b.AddBlob("%PDF page 2");
    // The first page's pair points beyond the container, the second's is good, and the third page
    // has no download. The first and the third must look alike in the description.
    const std::string book = XmlDocument(
        "<book download=\"Tides.PDF\"" + PairAttributes("pos_download_", "size_download_", whole) +
        "><Chapters><chapter><Pages><page download=\"a.pdf\" pos_download_=\"77777\" size_download_=\"9\"/>"
        "<page download=\"b.Pdf\"" + PairAttributes("pos_download_", "size_download_", page) + "/><page/>"
        "</Pages></chapter></Chapters></book>");
    const json d = Unpack(b, book,
                          XmlDocument(std::string("<project><navbtn><download>") + (on ? "true" : "false") +
                                      "</download></navbtn></project>"));
    EXPECT_EQ(d["downloads"], on);
    // The whole book's file keeps the name the book gives it, with its case.
    EXPECT_EQ(d["download"], on ? json("res/downloads/Tides.PDF") : json(nullptr));
    EXPECT_EQ(d["pages"][0]["download"], nullptr);
    // A page's file is named by its place counted from 0, so the second page's b.Pdf becomes
    // page_0001.Pdf; just the extension is kept.
    EXPECT_EQ(d["pages"][1]["download"], on ? json("res/downloads/page_0001.Pdf") : json(nullptr));
    EXPECT_EQ(d["pages"][2]["download"], nullptr);
    if (on) {
      EXPECT_EQ(ReadFile(Files + "res/downloads/page_0001.Pdf"), "%PDF page 2");
      EXPECT_EQ(ReadFile(Files + "res/downloads/Tides.PDF"), "%PDF book");
    }
    // Clears the unpacked files, so that the next round cannot find one left over from this round.
    std::filesystem::remove_all(Temp / "work");
  }
}

// The background: its colour always, a gradient's second colour and its
// picture only where the book uses them.
TEST_F(BookDescriptionTest, TheBackgroundGivesWhatTheBookUses) {
  struct TCase {
    const char* Name;
    std::string Settings;
    // Whether the project gets a pair for the picture. A picture has to be both carried and
    // switched on with usefile before it is named.
    bool Carried;
    // Written below as a list of pairs, which nlohmann::json reads as an object because each pair
    // begins with a string.
    json Expected;
  };
  // The number 268500736 is 0x1000FF00 and gives #00ff00, so the top byte is dropped here too;
  // 16711680 is 0xFF0000, hence #ff0000. The picture is written under a fixed name, and of the
  // path in the book just the extension .JPG is kept.
  const std::vector<TCase> cases = {
      {"a colour", "<color>268500736</color>", false,
       {{"color", "#00ff00"}, {"color2", nullptr}, {"picture", nullptr}, {"repeat", false}}},
      {"a gradient", "<color>1</color><color2>16711680</color2><usegradient>true</usegradient>", false,
       {{"color", "#000001"}, {"color2", "#ff0000"}, {"picture", nullptr}, {"repeat", false}}},
      {"a picture", "<usefile>true</usefile><filename>C:\\art\\Back.JPG</filename>"
                    "<backgroundrepeat>true</backgroundrepeat>", true,
       {{"color", "#000000"}, {"color2", nullptr}, {"picture", "res/other/background.JPG"}, {"repeat", true}}},
      {"a picture it does not use", "<filename>back.jpg</filename>", true,
       {{"color", "#000000"}, {"color2", nullptr}, {"picture", nullptr}, {"repeat", false}}},
      {"a picture it does not carry", "<usefile>true</usefile><filename>back.jpg</filename>", false,
       {{"color", "#000000"}, {"color2", nullptr}, {"picture", nullptr}, {"repeat", false}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TContainerBuilder b;
    std::string pair;
    if (c.Carried) {
      // A picture that decodes, so a null in the description comes from the book's settings and
      // not from a damaged file.
      const TBlobPair picture = b.AddBlob(Jpeg(8, 8));
      pair = "<pos_>" + std::to_string(picture.Pos) + "</pos_><size_>" + std::to_string(picture.Size) + "</size_>";
    }
    const json d = Unpack(b, XmlDocument("<book><Chapters><chapter/></Chapters></book>"),
                          XmlDocument("<project><background>" + c.Settings + pair + "</background></project>"));
    EXPECT_EQ(d["background"], c.Expected);
    // Where a picture is named, the file must be there as well; the other cases name none.
    if (d["background"]["picture"].is_string()) {
      EXPECT_TRUE(FileExists(Files + d["background"]["picture"].get<std::string>()));
    }
    std::filesystem::remove_all(Temp / "work");
  }
}

// A name the unpacking would refuse is null, never a path outside files/.
TEST_F(BookDescriptionTest, ARefusedElementNameIsNull) {
  TContainerBuilder b;
  const TBlobPair file = b.AddBlob("x");
  // All the elements share this one good blob, so a null below is due to the name and not to the
  // pair.
  const std::string pair = PairAttributes("pos_", "size_", file);
  const std::string book = XmlDocument(
      "<book><Chapters><chapter><Pages><page><elem>"
      "<img src=\"../../outside/x.png\"" + pair + "/>"
      "<img src=\"/etc/passwd\"" + pair + "/>"
      "<vid src=\"res/pages/v.mp4\" preview=\"../p.jpg\"" + pair + PairAttributes("pos_pre_", "size_pre_", file) +
      "/>"
      "<snd src=\"res/pages/s.wav\"" + pair + "/>"
      "</elem></page></Pages></chapter></Chapters></book>");
  b.WriteTo(Temp / "book.bin", book, XmlDocument("<project/>"));
  const std::unique_ptr<TWorkSession> session = TWorkSession::StartIn(Temp / "work/");
  TUnpacking unpacking(session->Folder(), nullptr);
  unpacking.Open(Temp / "book.bin");
  // The models are described right after Open, without Split, so the names are judged with no file
  // written and no landings to take them out.
  const json d = json::parse(DescribeBook(unpacking.Project(), unpacking.Book()));
  const json& elements = d["pages"][0]["elements"];
  ASSERT_EQ(elements.size(), 4u);
  EXPECT_EQ(elements[0]["file"], nullptr);
  EXPECT_EQ(elements[1]["file"], nullptr);
  EXPECT_EQ(elements[2]["file"], "res/pages/v.mp4");
  // A refused preview costs the preview alone; the video it belongs to keeps its file.
  EXPECT_EQ(elements[2]["preview"], nullptr);
  EXPECT_EQ(elements[3]["file"], "res/pages/s.wav");
  // The sound gives no loop attribute, so this is the default.
  EXPECT_EQ(elements[3]["loop"], true);
}

// The file is the text of the description made before the steps, with the
// pictures the steps could not decode and the page view's files they could
// not make taken out of it as a tree would take them out, and not a byte
// more: for a description of megabytes, which reaches its file in pieces.
TEST_F(BookDescriptionTest, TheFileIsTheDescriptionWithoutWhatCouldNotBeMade) {
  TContainerBuilder b;
  // One blob for two pages, the first in the first chapter and the second in a later one, since an
  // undecodable picture costs each of them different files.
  const TBlobPair damaged = b.AddBlob("no picture at all");
  const TBlobPair file = b.AddBlob("GIF89a not really");
  const std::string picture = " mobilefile1=\"m.jpg\" photoviewthumb=\"t.jpg\" mobilefile2=\"res/pages/d.jpg\"" +
                              PairAttributes("pos_mobilefile2", "size_mobilefile2", damaged);
  // A thousand small pages, used three times, make the description large. The backslash and the
  // two bytes of the accented letter have to be escaped or kept just as the reference does it,
  // wherever a piece of the file ends.
  std::string crowd;
  for (int i = 0; i < 1000; ++i)
    crowd += "<page><elem><txt content=\"page " + std::to_string(i) + " \\ \xc3\xa9\" left=\"" + std::to_string(i) +
             "\"/></elem></page>";
  const std::string book = XmlDocument(
      "<book><Chapters><chapter><Pages>" + crowd + "<page" + picture + "/>" + crowd +
      "</Pages></chapter><chapter><Pages><page" + picture +
      "><elem><gif src=\"res/pages/g.gif\"" + PairAttributes("pos_", "size_", file) + "/>"
      "<img src=\"res/pages/gone.png\" pos_=\"99999999\" size_=\"8\"/></elem></page>" + crowd +
      "</Pages></chapter></Chapters></book>");
  b.WriteTo(Temp / "book.bin", book, XmlDocument("<project/>"));
  const std::unique_ptr<TWorkSession> session = TWorkSession::StartIn(Temp / "work/");
  TUnpacking unpacking(session->Folder(), nullptr);
  unpacking.Open(Temp / "book.bin");
  // In the order the description writes its keys.
  nlohmann::ordered_json expected = nlohmann::ordered_json::parse(DescribeBook(unpacking.Project(), unpacking.Book()));
  unpacking.Split();

  nlohmann::ordered_json& pages = expected["pages"];
  // Three crowds of 1000 and the two damaged pages. The first of these follows one crowd, at index
  // 1000; the second follows two crowds and that page, at 2001.
  ASSERT_EQ(pages.size(), 3002u);
  // In the first chapter the undecodable picture itself goes out of the description, while the
  // small picture stays.
  pages[1000]["picture"] = nullptr;
  // In the later chapter the small picture and the photo thumbnail are files made for the page
  // view, so these are what the damaged picture costs. The element's file goes too, because its
  // pair lies beyond the container.
  pages[2001]["small"] = nullptr;
  pages[2001]["photoThumbnail"] = nullptr;
  pages[2001]["elements"][1]["file"] = nullptr;
  const std::string written = ReadFile(Files + BookDescriptionFile);
  // Makes sure the text is over one mebibyte, so that writing it in pieces is really put to the
  // test.
  EXPECT_GT(written.size(), size_t(1) << 20);
  // Indented by one space, with non-ASCII letters left as they are and a line break at the end.
  // The replace handler puts a substitute for bytes that are not valid UTF-8, where the default
  // would throw.
  const std::string reference = expected.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  // The form with both ends stops at the shorter text, so a file that was cut off or ran on is not
  // read past its end.
  const auto [at, _] = std::mismatch(written.begin(), written.end(), reference.begin(), reference.end());
  // Compared as a truth value so that a failure does not print megabytes. The message shows 400
  // characters of each text, beginning 200 before the first difference, or at the start when that
  // is nearer.
  EXPECT_TRUE(written == reference) << "differs at " << at - written.begin() << ": "
                                    << written.substr(size_t(std::max<ptrdiff_t>(0, at - written.begin() - 200)), 400)
                                    << "\n--- instead of ---\n"
                                    << reference.substr(size_t(std::max<ptrdiff_t>(0, at - written.begin() - 200)), 400);
  const json d = json::parse(written);
  // Page and element count from 1 in the file name, so index 2001 and element 0 become page2002-1.
  EXPECT_EQ(d["pages"][2001]["elements"][0]["file"], "pageview/elements/page2002-1.gif");
  EXPECT_EQ(d["pages"][1000]["small"], "res/mobile/page1001_i1.jpg");
}

} // namespace

// The book's own contents, nested as its contents file nests them, with only
// entries that lead to a page of the book.
TEST(BookContentsTest, TheContentsFileGivesNestedEntriesOfTheBooksPages) {
  struct TCase {
    const char* Name;
    std::string Xml;
    const char* Contents; // the "contents" as JSON, or nullptr for none
  };
  // The second case covers what is left out: page 9 is beyond the three pages, so Far goes and its
  // child Near moves up in its place, with the spaces around its 3 ignored. An entry without a
  // title is dropped although its page exists, and so is one whose page is a word.
  const std::vector<TCase> cases = {
      {"nested", "<toc title=\"Book\"><item title=\"One\" page=\"1\"/><item title=\"Trees\" page=\"2\">"
                 "<item title=\"Oak\" page=\"2\"/><item title=\"Ash\" page=\"3\"/></item></toc>",
       R"([{"title":"One","page":1,"items":[]},{"title":"Trees","page":2,"items":[)"
       R"({"title":"Oak","page":2,"items":[]},{"title":"Ash","page":3,"items":[]}]}])"},
      {"an entry of no page of the book gives way to its own",
       "<toc><item title=\"Far\" page=\"9\"><item title=\"Near\" page=\" 3 \"/></item>"
       "<item title=\"\" page=\"1\"/><item title=\"Word\" page=\"two\"/></toc>",
       R"([{"title":"Near","page":3,"items":[]}])"},
      {"no entry", "<toc title=\"Book\"/>", nullptr},
      {"not XML", "<toc><item", nullptr},
      {"no file", "", nullptr},
  };
  for (const TCase& c : cases) {
    // The second argument is the number of pages in the book; an entry for a higher page leads
    // nowhere.
    const std::string out = ContentsOf(c.Xml, 3);
    if (c.Contents == nullptr) {
      // Broken XML and a missing file give the same empty text as contents without entries, and no
      // exception.
      EXPECT_EQ(out, "") << c.Name;
      continue;
    }
    // Both sides are parsed, so spacing and the order of keys do not count, but the order of the
    // entries does.
    EXPECT_EQ(json::parse(out), json::parse(c.Contents)) << c.Name;
  }
}

TEST(BookContentsTest, DeepOrLongContentsAreBounded) {
  std::string deep = "<toc>";
  // Each entry is left open, so the next one nests inside it, three levels deeper than the bound
  // allows. The loop after it closes them all.
  for (int i = 0; i < MaxContentsDepth + 3; ++i) deep += "<item title=\"L" + std::to_string(i + 1) + "\" page=\"1\">";
  for (int i = 0; i < MaxContentsDepth + 3; ++i) deep += "</item>";
  deep += "</toc>";
  json level = json::parse(ContentsOf(deep, 1));
  // Starts at 1 because the parsed list is the first level already: seven steps down reach level
  // 8.
  for (int i = 1; i < MaxContentsDepth; ++i) {
    ASSERT_EQ(level.size(), 1u) << "level " << i;
    // The assignment of nlohmann::json takes its argument by value, so the inner list is copied
    // before the outer one that holds it is replaced.
    level = level[0]["items"];
  }
  // The deepest entries stand side by side at the last level, in order.
  std::vector<std::string> last;
  for (const auto& entry : level) last.push_back(entry["title"]);
  // Eleven nested entries against a depth of 8 leave L8 to L11 together on the last level, so
  // nothing is lost. The names are written out, so this line has to follow a change of
  // MaxContentsDepth.
  EXPECT_EQ(last, (std::vector<std::string>{"L8", "L9", "L10", "L11"}));

  std::string longList = "<toc>";
  // A flat list, so the bound on depth plays no part and the number of entries alone decides. The
  // five beyond the bound are dropped without an error.
  for (int i = 0; i < MaxContentsEntries + 5; ++i) longList += "<item title=\"x\" page=\"1\"/>";
  longList += "</toc>";
  EXPECT_EQ(json::parse(ContentsOf(longList, 1)).size(), size_t(MaxContentsEntries));
}

// The unpacked sample-like book gets its contents in its description file,
// which stays one JSON document.
TEST(BookContentsTest, TheContentsAreAddedToTheDescriptionFile) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "leafdeck-contents-test.json";
  const std::string contents = R"([{"title":"One","page":1,"items":[]}])";
  // One description stands on a single line and the other is indented with a line break before its
  // closing brace, so the contents have to find their place in both forms.
  for (const std::string& description : {std::string("{\"pages\":[{}]}\n"), std::string("{\n \"pages\": []\n}\n")}) {
    {
      // The block closes the stream, and so flushes the text to disk, before AddContents opens the
      // file by name.
      std::ofstream out(file, std::ios::binary);
      out << description;
    }
    // Empty contents are what ContentsOf gives for a book that has none; the file must then stay
    // the same to the byte.
    AddContents(file.string(), "");
    EXPECT_EQ(ReadFile(file.string()), description);
    AddContents(file.string(), contents);
    const json read = json::parse(ReadFile(file.string()));
    EXPECT_EQ(read["contents"], json::parse(contents));
    // The pages are compared with those of the text as first written, so adding the contents must
    // not disturb what was there.
    EXPECT_EQ(read["pages"], json::parse(description)["pages"]);
  }
  {
    std::ofstream out(file, std::ios::binary);
    // The closing brace is missing, as in a file that was cut short, so there is no end of the
    // object to put the contents before.
    out << "{\"pages\":[]";
  }
  EXPECT_THROW(AddContents(file.string(), contents), ldk::Exception);
  std::filesystem::remove(file);
}
