/*
 * Fills two template documents in memory while each page's own files go to disk as the page is
 * added. The constructor loads the templates and empties the page list; SetBook, AddPage and
 * SetContents then supply the book, and Finish writes the index, the contents and, last, both
 * documents. SetBook has to come before pages with links, because link areas are cut to the page
 * size it stores, and a size of 0 would leave none of them. SetContents has to come before Finish,
 * which reads the stored entries.
 */
#include "bookimport/SourceWriter.h"

#include "text/Errors.h"
#include "text/Numbers.h"
#include "text/Text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ldk {

namespace {

namespace fs = std::filesystem;

// Bookmark colours, one after the other: quiet ones that read on a light
// and a dark background alike (a bookmark without one would get a random
// colour each run, and the book another identity).
constexpr uint32_t BookmarkColours[] = {0x4f7cac, 0x7a9e59, 0xc0834a, 0x9c6b98, 0x5c9a9a, 0xb35d5d};

// Pads to at least four digits: 7 gives "0007", while 12345 stays whole.
std::string Number4(int64_t i) {
  std::string text = std::to_string(i);
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  // The error code is dropped here because a folder that could not be made shows up as a failed
  // write below.
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the stream, so the check after it also catches bytes that fail to reach the
  // disk only now.
  out.close();
  if (!out) throw Exception("Cannot write \"" + path + "\": " + std::strerror(errno));
}

void LoadTemplate(const std::string& path, pugi::xml_document& doc) {
  const pugi::xml_parse_result result = doc.load_file(path.c_str());
  if (!result) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw Exception("Template \"" + path + "\" does not exist");
    throw Exception("Template \"" + path + "\": " + result.description() + " at offset " +
                    std::to_string(result.offset));
  }
  if (!doc.document_element()) throw Exception("Template \"" + path + "\" has no root element");
}

// Takes the template's element when there is one, so that a setting is replaced in place and not
// written twice.
pugi::xml_node Child(pugi::xml_node parent, const char* name) {
  pugi::xml_node child = parent.child(name);
  return child ? child : parent.append_child(name);
}

// A project setting is an element's text.
void SetText(pugi::xml_node object, const char* name, const std::string& value) {
  pugi::xml_node element = Child(object, name);
  while (element.first_child()) element.remove_child(element.first_child());
  element.append_child(pugi::node_pcdata).set_value(value.c_str());
}

void SetAttribute(pugi::xml_node node, const char* name, const std::string& value) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) a = node.append_attribute(name);
  a.set_value(value.c_str());
}

std::string DocumentText(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

// Recurses into the children, so the nesting of the items is that of the entries. An entry that
// leads nowhere keeps its item with an empty page, since its children hang from it.
void AddEntries(pugi::xml_node parent, const std::vector<TSourceEntry>& entries) {
  for (const TSourceEntry& entry : entries) {
    pugi::xml_node item = parent.append_child("item");
    item.append_attribute("title") = AttributeText(entry.Title).c_str();
    item.append_attribute("page") = entry.Page > 0 ? std::to_string(entry.Page).c_str() : "";
    AddEntries(item, entry.Children);
  }
}

} // namespace

std::string AttributeText(const std::string& text) {
  std::string clean = text;
  // The cast matters where char is signed: without it the bytes of UTF-8 letters would be
  // negative, fall below 0x20 and turn into spaces.
  for (char& c : clean)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return TrimBlanks(clean);
}

TSourceWriter::TSourceWriter(const std::string& templateFolder, const std::string& out) : FOut(out) {
  if (!FOut.empty() && FOut.back() != '/') FOut += '/';
  std::string folder = templateFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  LoadTemplate(folder + "project.xml", FProject);
  LoadTemplate(folder + "book.xml", FBook);
  int64_t colour = 0;
  // A colour that does not parse leaves the background at 0, black; the mask keeps the low 24
  // bits.
  if (TryParseInt64(FProject.document_element().child("background").child_value("color"), colour))
    FBackground = static_cast<uint32_t>(colour) & 0xffffffu;
  pugi::xml_node book = FBook.document_element();
  pugi::xml_node chapters = Child(book, "Chapters");
  pugi::xml_node chapter = Child(chapters, "chapter");
  // This is a handle into FBook's tree, so pages appended through it are already in the document
  // that Finish saves.
  FPagesNode = Child(chapter, "Pages");
  // Pages the template may carry are no pages of this book.
  while (FPagesNode.first_child()) FPagesNode.remove_child(FPagesNode.first_child());
}

// Title, direction and page size replace the template's values, but an empty author or language
// leaves whatever the template has. The page size goes into both documents and is kept for
// AddLinks.
void TSourceWriter::SetBook(const TSourceBook& source) {
  FTitle = AttributeText(source.Title);
  FPageWidth = source.PageWidth;
  FPageHeight = source.PageHeight;
  pugi::xml_node book = FBook.document_element();
  SetAttribute(book, "title", FTitle);
  const std::string author = AttributeText(source.Author), language = AttributeText(source.Language);
  if (!author.empty()) SetAttribute(book, "author", author);
  if (!language.empty()) SetAttribute(book, "lang", language);
  SetAttribute(book, "ltr", source.RightToLeft ? "false" : "true");
  SetAttribute(book, "pagewidth", std::to_string(source.PageWidth));
  SetAttribute(book, "pageheight", std::to_string(source.PageHeight));
  pugi::xml_node project = FProject.document_element();
  SetText(project, "exetitle", FTitle);
  SetText(project, "tag_title", FTitle);
  SetText(Child(project, "title"), "value", FTitle);
  SetText(project, "right2left", source.RightToLeft ? "true" : "false");
  SetText(project, "pagewidth", std::to_string(source.PageWidth));
  SetText(project, "pageheight", std::to_string(source.PageHeight));
}

void TSourceWriter::AddPage(const TSourcePage& source) {
  // The index counts from 0 and names the picture; index + 1 names the text and words files and is
  // the page number in the search index. The first page thus has page_0000 and text_0001.
  const int64_t index = FPages++;
  const std::string n0 = Number4(index), n1 = Number4(index + 1);
  pugi::xml_node page = FPagesNode.append_child("page");
  const std::string picture = "res/pages/page_" + n0 + source.Extension;
  WriteBytes(FOut + "files/" + picture, source.Picture);
  if (!source.Text.empty()) {
    const std::string text = "res/pages/text_" + n1 + ".txt";
    WriteBytes(FOut + "files/" + text, source.Text);
    page.append_attribute("searchtxt") = text.c_str();
    FIndex.AddPage(index + 1, source.Text);
  }
  // Of the four picture names set here, only mobilefile2 is a file written by this class.
  page.append_attribute("mobilefile1") = ("res/mobile/page" + n1 + "_i1.jpg").c_str();
  page.append_attribute("mobilefile2") = picture.c_str();
  page.append_attribute("pagethumb") = ("res/thumbnails/thumb_" + std::to_string(index) + ".png").c_str();
  page.append_attribute("photoviewthumb") = ("res/pages/thumb_" + n1 + ".jpg").c_str();
  const std::string label = AttributeText(source.Label);
  if (!label.empty()) page.append_attribute("label") = label.c_str();
  if (!source.Words.empty()) {
    const std::string words = "res/pages/words_" + n1 + ".json";
    WriteBytes(FOut + "files/" + words, source.Words);
    page.append_attribute("words") = words.c_str();
  }
  AddLinks(page, source);
}

// Page links go under "links" and addresses under "elem", which is put before the page's other
// children. Both are made at the first link that needs them, so a page without links gets neither.
// The cap counts over the whole book, not per page.
void TSourceWriter::AddLinks(pugi::xml_node page, const TSourcePage& source) {
  pugi::xml_node links, elements;
  for (const TSourceLink& link : source.Links) {
    if (FLinks >= MaxSourceLinks) {
      ++FLinksLeftOut;
      continue;
    }
    // Whole pixels that cover the area, cut to the page; an area of no
    // finite place (which a damaged file may give) is none.
    const TPdfBox& box = link.Box;
    // Clamping comes before the cast, because converting a double outside the range of int32_t is
    // undefined.
    const auto within = [](double value, int32_t end) {
      return static_cast<int32_t>(std::clamp(value, 0.0, static_cast<double>(end)));
    };
    // The sums are tested too, as two finite numbers can add up to infinity.
    if (!std::isfinite(box.X) || !std::isfinite(box.Y) || !std::isfinite(box.X + box.Width) ||
        !std::isfinite(box.Y + box.Height))
      continue;
    // Edges are rounded outwards: X 10.4 with Width 5.2 gives left 10 and right 16, so a width of
    // 6.
    const int32_t left = within(std::floor(box.X), FPageWidth);
    const int32_t top = within(std::floor(box.Y), FPageHeight);
    const int32_t right = within(std::ceil(box.X + box.Width), FPageWidth);
    const int32_t bottom = within(std::ceil(box.Y + box.Height), FPageHeight);
    // A box wholly off the page collapses here: on a page 600 wide, X 650 gives left and right
    // both 600. It is skipped without using up the cap.
    if (right <= left || bottom <= top) continue;
    ++FLinks;
    const std::string x = std::to_string(left), y = std::to_string(top), w = std::to_string(right - left),
                      h = std::to_string(bottom - top);
    if (link.Page > 0) {
      if (!links) links = page.append_child("links");
      pugi::xml_node l = links.append_child("link");
      l.append_attribute("x") = x.c_str();
      l.append_attribute("y") = y.c_str();
      l.append_attribute("width") = w.c_str();
      l.append_attribute("height") = h.c_str();
      l.append_attribute("page") = std::to_string(link.Page).c_str();
      continue;
    }
    // A web or mail address: a link area that shows nothing of itself.
    if (!elements) elements = page.prepend_child("elem");
    pugi::xml_node area = elements.append_child("area");
    area.append_attribute("left") = x.c_str();
    area.append_attribute("top") = y.c_str();
    area.append_attribute("width") = w.c_str();
    area.append_attribute("height") = h.c_str();
    area.append_attribute("alpha") = "0";
    const std::string url = AttributeText(link.Url);
    // The scheme is matched in any case, and a shorter address simply does not match. Only the
    // part after its seven characters is stored.
    if (LowerAscii(url.substr(0, 7)) == "mailto:") {
      area.append_attribute("linktype") = "email";
      area.append_attribute("email") = url.substr(7).c_str();
    } else {
      area.append_attribute("linktype") = "url";
      area.append_attribute("url") = url.c_str();
    }
  }
}

void TSourceWriter::SetContents(const std::vector<TSourceEntry>& entries) { FContents = entries; }

// What the template carries of a search index, bookmarks or contents is replaced, or removed when
// this book has none, so that nothing of the template's points to files this book lacks.
void TSourceWriter::Finish() {
  pugi::xml_node book = FBook.document_element();
  pugi::xml_node project = FProject.document_element();
  if (!FIndex.Empty()) {
    WriteBytes(FOut + "files/res/other/search.xml", FIndex.Xml(FPages));
    SetAttribute(book, "searchindex", "res/other/search.xml");
  } else {
    book.remove_attribute("searchindex");
  }
  book.remove_child("bookmarks");
  pugi::xml_node bookmarks;
  size_t colour = 0;
  for (const TSourceEntry& entry : FContents) {
    // Only the first level is looked at: an entry without a page gets no bookmark, and its
    // children do not take its place.
    if (entry.Page < 1) continue;
    // The constructor made sure of "Chapters"; without it there would be no place to insert
    // before.
    if (!bookmarks) bookmarks = book.insert_child_before("bookmarks", book.child("Chapters"));
    pugi::xml_node mark = bookmarks.append_child("bookmark");
    mark.append_attribute("title") = AttributeText(entry.Title).c_str();
    mark.append_attribute("page") = std::to_string(entry.Page).c_str();
    // The counter moves only for bookmarks written, so skipped entries use up no colour; the
    // seventh bookmark takes the first colour again.
    mark.append_attribute("color") = BookmarkColours[colour++ % std::size(BookmarkColours)];
  }
  if (!FContents.empty()) {
    pugi::xml_document toc;
    pugi::xml_node decl = toc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = toc.append_child("toc");
    root.append_attribute("title") = FTitle.c_str();
    AddEntries(root, FContents);
    WriteBytes(FOut + "files/res/other/toc.xml", DocumentText(toc));
    SetText(Child(project, "toc"), "filename", "toc.xml");
  } else {
    project.remove_child("toc");
  }
  // Both documents are saved last, since the steps above still change them.
  WriteBytes(FOut + "book.xml", DocumentText(FBook));
  WriteBytes(FOut + "project.xml", DocumentText(FProject));
}

} // namespace ldk
