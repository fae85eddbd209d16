#include "support/TestPictures.h"
#include "support/ChapterBook.h"

#include "support/ContainerBuilder.h"

#include <vips/vips8>

#include <stdexcept>

namespace ldk::test {

namespace {

// A flat picture of 300 x 400, light enough to read as paper.
std::string FlatJpeg(int red, int green, int blue) {
  return FlatPicture(300, 400, ".jpg", {double(red), double(green), double(blue)});
}


} // namespace

const std::vector<TChapterBookPage>& ChapterBookPages() {
  static const std::vector<TChapterBookPage> pages = {
      {1, "Spring opens the book", "m.jpg"},  {1, "Blossom on the pear tree", "m.jpg"},
      {1, "Rain in April", "m.jpg"},          {1, "Spring ends here", "m.jpg"},
      {2, "Autumn begins with apples", "m.jpg"}, {2, "Chestnuts in October", "m.jpg"},
      {2, "The last leaf falls", "m.png"},
  };
  return pages;
}

const std::vector<std::pair<std::string, int>>& ChapterBookMarks() {
  static const std::vector<std::pair<std::string, int>> marks = {
      {"Spring", 1}, {"Autumn", 5}, {"Chestnuts", 6}, {"Nowhere", 99}};
  return marks;
}

std::string WriteChapterBook(const std::string& path, bool laterChapters) {
  if (VIPS_INIT("leafdeck-test") != 0) throw std::runtime_error("libvips failed to start");
  TContainerBuilder builder;
  std::string chapters;
  int chapter = 0;
  const auto& pages = ChapterBookPages();
  for (size_t i = 0; i < pages.size(); ++i) {
    const TChapterBookPage& page = pages[i];
    const bool listed = page.Chapter == 1 || laterChapters;
    if (listed && page.Chapter != chapter) {
      if (chapter != 0) chapters += "</Pages></chapter>";
      chapters += "<chapter><Pages>";
      chapter = page.Chapter;
    }
    const int n = static_cast<int>(i) + 1;
    // Light colours, a different one for every page.
    const TBlobPair picture = builder.AddBlob(FlatJpeg(255 - 8 * n, 240, 200 + 6 * n));
    const TBlobPair text = builder.AddBlob(page.Text);
    const std::string links =
        n == 2 ? "<links><link x=\"50\" y=\"50\" width=\"200\" height=\"100\" page=\"6\"/></links>" : "";
    if (!listed) continue;
    chapters += "<page mobilefile1=\"" + page.Mobilefile1 + "\" mobilefile2=\"res/pages/page_" + std::to_string(n) +
                ".jpg\" photoviewthumb=\"t.jpg\" searchtxt=\"res/pages/text_" + std::to_string(n) + ".txt\"" +
                PairAttributes("pos_mobilefile2", "size_mobilefile2", picture) + PairAttributes("pos_search_", "size_search_", text) +
                "><elem/>" + links + "</page>";
  }
  chapters += "</Pages></chapter>";
  std::string marks;
  for (const auto& [title, page] : ChapterBookMarks())
    marks += "<bookmark title=\"" + title + "\" page=\"" + std::to_string(page) + "\" color=\"3355443\"/>";
  const std::string book = XmlDocument("<book title=\"" + std::string(ChapterBookTitle) + "\" pagewidth=\"" +
                                       std::to_string(ChapterBookPageWidth) + "\" pageheight=\"" +
                                       std::to_string(ChapterBookPageHeight) +
                                       "\" thumbscale=\"0.2\"><bookmarks>" + marks + "</bookmarks><Chapters>" +
                                       chapters + "</Chapters></book>");
  builder.WriteTo(path, book, XmlDocument("<project><exetitle>Two Seasons</exetitle></project>"));
  return path;
}

} // namespace ldk::test
