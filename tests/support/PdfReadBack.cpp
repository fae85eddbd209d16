/*
 * Reads PDF files back by two routes. ReadPdf walks the objects with the qpdf library and copies
 * what it finds into plain structs, while the other public functions run pdftotext or qpdf through
 * Capture and interpret their output. Within ReadPdf the map from page objects to page numbers is
 * filled first, because links and outline entries both reach their page numbers through it.
 */
#include "support/PdfReadBack.h"

// The qpdf 11 interfaces without PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <array>
#include <cstdio>
#include <map>
#include <regex>
#include <stdexcept>
#include <sys/wait.h>

namespace ldk::test {

namespace {

std::string Info(QPDF& pdf, const char* key) {
  QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
  if (!info.isDictionary() || !info.hasKey(key)) return "";
  return info.getKey(key).getUTF8Value();
}

// Accepts a destination array, whose first item is the page, or a dictionary holding that array
// under /D. Pages are matched by object number and generation; whatever leads to no known page
// gives 0.
int PageOf(const std::map<QPDFObjGen, int>& pages, QPDFObjectHandle dest) {
  if (dest.isDictionary() && dest.hasKey("/D")) dest = dest.getKey("/D");
  if (!dest.isArray() || dest.getArrayNItems() < 1) return 0;
  const auto it = pages.find(dest.getArrayItem(0).getObjGen());
  return it == pages.end() ? 0 : it->second;
}

// dest, a named one looked up.
QPDFObjectHandle Resolved(QPDFOutlineDocumentHelper& outlines, QPDFObjectHandle dest) {
  return dest.isString() || dest.isName() ? outlines.resolveNamedDest(dest) : dest;
}

// Adds each entry before its children, so the flat list keeps the tree in its levels: A with child
// B, followed by C, gives A 0, B 1, C 0.
void Outline(QPDFOutlineDocumentHelper& outlines, std::vector<QPDFOutlineObjectHelper> items, int level,
             const std::map<QPDFObjGen, int>& pages, std::vector<TReadOutlineEntry>& entries) {
  for (QPDFOutlineObjectHelper& item : items) {
    entries.push_back({item.getTitle(), PageOf(pages, Resolved(outlines, item.getDest())), level});
    Outline(outlines, item.getKids(), level + 1, pages, entries);
  }
}

// Reads to the end of the output before pclose waits for the command. status is the wait status,
// not a bare exit code, so callers only compare it with 0.
std::string Capture(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  status = pclose(pipe);
  return output;
}

// Nothing can be escaped inside single quotes in the shell, so a quote in the text closes the
// string, adds an escaped quote and opens it again.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

} // namespace

TReadPdf ReadPdf(const std::string& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  TReadPdf result;
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  std::map<QPDFObjGen, int> numbers;
  for (size_t i = 0; i < pages.size(); ++i) numbers[pages[i].getObjectHandle().getObjGen()] = int(i) + 1;
  QPDFOutlineDocumentHelper outlines(pdf);
  for (size_t i = 0; i < pages.size(); ++i) {
    QPDFPageObjectHelper& page = pages[i];
    TReadPage out;
    // A media box need not start at 0, hence the subtraction. The page's rotation is not applied
    // to the size.
    const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    out.Width = box.urx - box.llx;
    out.Height = box.ury - box.lly;
    // true makes qpdf also descend into form XObjects, so pictures nested in them are found as
    // well.
    page.forEachImage(true, [&](QPDFObjectHandle& image, QPDFObjectHandle&, std::string const&) {
      TReadPicture picture;
      QPDFObjectHandle dict = image.getDict();
      if (dict.getKey("/Filter").isName()) picture.Filter = dict.getKey("/Filter").getName();
      picture.Width = dict.getKey("/Width").getIntValueAsInt();
      picture.Height = dict.getKey("/Height").getIntValueAsInt();
      // Returns from the callback only, so the walk goes on with the next image.
      if (picture.Width == 1 && picture.Height == 1) return;
      const auto data = image.getRawStreamData();
      picture.Bytes.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      // JPEG data is kept only as stored. For the rest, qpdf undoes general-purpose filters such
      // as Flate, and throws when it cannot, which ends ReadPdf.
      if (picture.Filter != "/DCTDecode") {
        const auto decoded = image.getStreamData(qpdf_dl_generalized);
        picture.Decoded.assign(reinterpret_cast<const char*>(decoded->getBuffer()), decoded->getSize());
      }
      out.Pictures.push_back(std::move(picture));
    });
    // getAttribute also finds resources inherited from a parent node of the page tree; false asks
    // for no private copy of a shared dictionary.
    QPDFObjectHandle fonts = page.getAttribute("/Resources", false).getKey("/Font");
    if (fonts.isDictionary())
      for (const std::string& key : fonts.getKeys())
        if (fonts.getKey(key).getKey("/BaseFont").isName())
          out.Fonts.push_back(fonts.getKey(key).getKey("/BaseFont").getName());
    for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations("/Link")) {
      QPDFObjectHandle object = annotation.getObjectHandle();
      TReadLink link;
      const QPDFObjectHandle::Rectangle rect = annotation.getRect();
      link.Left = rect.llx;
      link.Bottom = rect.lly;
      link.Right = rect.urx;
      link.Top = rect.ury;
      if (object.hasKey("/Dest")) {
        link.Page = PageOf(numbers, Resolved(outlines, object.getKey("/Dest")));
      }
      QPDFObjectHandle action = object.getKey("/A");
      if (action.isDictionary() && action.getKey("/URI").isString()) link.Uri = action.getKey("/URI").getUTF8Value();
      out.Links.push_back(link);
    }
    result.Pages.push_back(std::move(out));
  }
  Outline(outlines, outlines.getTopLevelOutlines(), 0, numbers, result.Outline);
  result.Title = Info(pdf, "/Title");
  result.Author = Info(pdf, "/Author");
  result.Subject = Info(pdf, "/Subject");
  result.Keywords = Info(pdf, "/Keywords");
  result.Creator = Info(pdf, "/Creator");
  return result;
}

std::string PdfPageText(const std::string& path, int page) {
  int status = 0;
  const std::string n = std::to_string(page);
  // The same number as first and last page limits the output to one page, and the final dash sends
  // it to standard output.
  const std::string text = Capture("pdftotext -q -f " + n + " -l " + n + " " + Quoted(path) + " -", status);
  if (status != 0) throw std::runtime_error("pdftotext failed on " + path);
  std::string words;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r') {
      // A space is only remembered here and written before the next visible character, so leading
      // and trailing white space vanish and runs shrink to one space.
      space = !words.empty();
      continue;
    }
    if (space) words += ' ';
    space = false;
    words += c;
  }
  return words;
}

std::vector<TReadWord> PdfPageWords(const std::string& path, int page) {
  int status = 0;
  const std::string n = std::to_string(page);
  const std::string html = Capture("pdftotext -q -bbox -f " + n + " -l " + n + " " + Quoted(path) + " -", status);
  if (status != 0) throw std::runtime_error("pdftotext failed on " + path);
  // Static, so the expression is compiled once. Groups 1 to 4 are left, top, right and bottom, and
  // group 5 is the text, which keeps XML entities such as &amp; as they are written.
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  std::vector<TReadWord> words;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  return words;
}

std::string PdfProblems(const std::string& path) {
  int status = 0;
  // Errors are redirected into the captured output, so warnings can be found there too. An empty
  // result needs a zero status, the success sentence and no WARNING.
  const std::string said = Capture("qpdf --check " + Quoted(path) + " 2>&1", status);
  if (status == 0 && said.find("No syntax or stream encoding errors found") != std::string::npos &&
      said.find("WARNING") == std::string::npos)
    return "";
  // A failure without output still yields a message, because an empty string would mean success.
  return said.empty() ? "qpdf --check failed" : said;
}

} // namespace ldk::test
