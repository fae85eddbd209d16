/*
 * Opens a PDF with qpdf and reads what lies around the page content: visible boxes, labels,
 * outline, title, author, language and links. The constructor loads the file and fills the page
 * handles, their frames and a lookup from object id to page index; the other methods work from
 * that shared state. Outline entries and link annotations take one path: TargetOf picks the
 * destination and PageOf follows it to a page index, or to -1. A failure to open raises
 * TPdfOpenFailed, while trouble in the labels or the outline only adds a warning to the document.
 */
#include "pdfreader/PdfStructure.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "pdf/PdfLabels.h"
#include "pdf/PdfLinks.h"

namespace ldk {

namespace {

// Bounds on what a hostile file could make us walk.
constexpr size_t MaxOutlineItems = 20000;
constexpr int MaxOutlineDepth = 32;
constexpr size_t MaxLinksPerPage = 2000;
constexpr size_t MaxLabelRanges = 20000;
// PageOf starts at hop 0 and gives up above 4, so a destination may be followed four times. A name
// that leads to a dictionary whose /D is an array needs two.
constexpr int MaxDestinationHops = 4;

std::string TextOf(QPDFObjectHandle value) {
  if (!value.isString())
    return {};
  std::string text = value.getUTF8Value();
  // Titles end in a NUL or a line break more often than one would think.
  while (!text.empty() && (text.back() == '\0' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text;
}

// Takes the corners in either order: [612 792 0 0] becomes x 0 to 612 and y 0 to 792. A box
// without area is refused, so on true both sides are positive; on false the outputs may be unset
// and must not be used.
bool BoxOf(QPDFObjectHandle box, double& x0, double& y0, double& x1, double& y1) {
  if (!box.isArray() || box.getArrayNItems() != 4)
    return false;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle item = box.getArrayItem(i);
    if (!item.isNumber())
      return false;
    v[i] = item.getNumericValue();
    if (!std::isfinite(v[i]))
      return false;
  }
  x0 = std::min(v[0], v[2]);
  x1 = std::max(v[0], v[2]);
  y0 = std::min(v[1], v[3]);
  y1 = std::max(v[1], v[3]);
  return x1 - x0 > 0 && y1 - y0 > 0;
}

// The visible box as the renderer takes it: the crop box within the media
// box, the media box without one, US Letter without either.
TPdfFrame FrameOf(QPDFPageObjectHelper& page) {
  TPdfFrame frame;
  double mx0, my0, mx1, my1;
  // getAttribute also finds values inherited from the page tree; false asks for no copy, since
  // nothing is changed here.
  if (BoxOf(page.getAttribute("/MediaBox", false), mx0, my0, mx1, my1)) {
    frame = {mx0, my0, mx1, my1, 0};
    double cx0, cy0, cx1, cy1;
    if (BoxOf(page.getAttribute("/CropBox", false), cx0, cy0, cx1, cy1)) {
      // Clips the crop box to the media box: with media 0 0 612 792, a crop of -10 20 300 900
      // becomes 0 20 300 792. If nothing is left, the media box stays.
      cx0 = std::max(cx0, mx0);
      cy0 = std::max(cy0, my0);
      cx1 = std::min(cx1, mx1);
      cy1 = std::min(cy1, my1);
      if (cx1 - cx0 > 0 && cy1 - cy0 > 0)
        frame = {cx0, cy0, cx1, cy1, 0};
    }
  }
  QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
  if (rotate.isInteger())
    frame.Rotation = NormalRotation(rotate.getIntValue());
  return frame;
}

} // namespace

struct TPdfStructure::TState {
  // Declared first and so destroyed last, after the page helpers and the name tree that refer to
  // it.
  QPDF File;
  std::vector<QPDFPageObjectHelper> Pages;
  std::vector<TPdfFrame> Frames;
  std::map<QPDFObjGen, int32_t> PageIndex;
  bool NamesRead = false;
  std::unique_ptr<QPDFNameTreeObjectHelper> Names;

  // The page a destination leads to: an explicit one ([page /XYZ …], a
  // page number in its place), a name of the catalog's /Dests or of the
  // /Names tree, or a dictionary with /D.
  int32_t PageOf(QPDFObjectHandle destination, int hops = 0) {
    // Names and dictionaries can point back at themselves; the hop limit ends such a circle.
    if (hops > MaxDestinationHops)
      return -1;
    if (destination.isName() || destination.isString()) {
      // qpdf gives names with their leading slash, so it is cut off here and put back for
      // dictionary lookups.
      const std::string key = destination.isName() ? destination.getName().substr(1) : destination.getUTF8Value();
      QPDFObjectHandle root = File.getRoot();
      QPDFObjectHandle dests = root.getKey("/Dests");
      if (destination.isName() && dests.isDictionary() && dests.hasKey("/" + key))
        return PageOf(dests.getKey("/" + key), hops + 1);
      // The tree is looked for once, at the first destination that needs it. The flag is set
      // before the attempt, so a document without a tree is not asked again. The final false turns
      // off qpdf's repair of the tree.
      if (!NamesRead) {
        NamesRead = true;
        QPDFObjectHandle names = root.getKey("/Names");
        if (names.isDictionary() && names.getKey("/Dests").isDictionary())
          Names = std::make_unique<QPDFNameTreeObjectHelper>(names.getKey("/Dests"), File, false);
      }
      QPDFObjectHandle found;
      if (Names && Names->findObject(key, found))
        return PageOf(found, hops + 1);
      // A string reaches the /Dests dictionary only here, after the tree; a name has already tried
      // it first.
      if (dests.isDictionary() && dests.hasKey("/" + key))
        return PageOf(dests.getKey("/" + key), hops + 1);
      return -1;
    }
    if (destination.isDictionary())
      return PageOf(destination.getKey("/D"), hops + 1);
    if (!destination.isArray() || destination.getArrayNItems() < 1)
      return -1;
    QPDFObjectHandle target = destination.getArrayItem(0);
    // A page number counts from 0: in a document of 10 pages, 9 is the last one and 10 gives -1.
    if (target.isInteger()) {
      const long long number = target.getIntValue();
      return number >= 0 && number < int64_t(Pages.size()) ? int32_t(number) : -1;
    }
    const auto found = PageIndex.find(target.getObjGen());
    return found == PageIndex.end() ? -1 : found->second;
  }

  // The page an outline entry or a link annotation leads to.
  int32_t TargetOf(QPDFObjectHandle item) {
    // /Dest wins when both keys are present, even if it leads nowhere; the action is then not
    // tried.
    if (item.hasKey("/Dest"))
      return PageOf(item.getKey("/Dest"));
    QPDFObjectHandle action = item.getKey("/A");
    if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
      return PageOf(action.getKey("/D"));
    return -1;
  }

  // Siblings are walked in the loop and children by recursion, so the depth limit also bounds the
  // stack. count and seen are shared by all levels, which makes the entry limit hold for the whole
  // outline.
  void ReadOutline(QPDFObjectHandle first, std::vector<TPdfOutlineItem>& into, int depth, size_t& count,
                   std::set<QPDFObjGen>& seen, std::vector<std::string>& warnings) {
    for (QPDFObjectHandle item = first; item.isDictionary(); item = item.getKey("/Next")) {
      if (item.isIndirect() && !seen.insert(item.getObjGen()).second)
        return; // a loop: each entry is read once
      if (count >= MaxOutlineItems) {
        // count is pushed one past the limit with the warning, so the outer levels, which meet the
        // limit again as they unwind, stop without repeating it.
        if (count++ == MaxOutlineItems)
          warnings.push_back("the outline is cut at " + std::to_string(MaxOutlineItems) + " entries");
        return;
      }
      ++count;
      TPdfOutlineItem entry;
      entry.Title = TextOf(item.getKey("/Title"));
      entry.TargetPage = TargetOf(item);
      QPDFObjectHandle child = item.getKey("/First");
      if (child.isDictionary()) {
        // Top entries are depth 1. An entry at depth 32 is kept, but its children are dropped.
        if (depth >= MaxOutlineDepth) {
          if (warnings.empty() || warnings.back().find("levels") == std::string::npos)
            warnings.push_back("the outline is cut at " + std::to_string(MaxOutlineDepth) + " levels");
        } else {
          ReadOutline(child, entry.Children, depth + 1, count, seen, warnings);
        }
      }
      into.push_back(std::move(entry));
    }
  }

  std::vector<std::string> Labels(std::vector<std::string>& warnings) {
    QPDFObjectHandle tree = File.getRoot().getKey("/PageLabels");
    if (!tree.isDictionary())
      return {};
    std::vector<TPdfLabelRange> ranges;
    QPDFNumberTreeObjectHelper labels(tree, File, false);
    for (auto item = labels.begin(); item != labels.end(); ++item) {
      if (ranges.size() >= MaxLabelRanges) {
        warnings.push_back("the page labels are cut at " + std::to_string(MaxLabelRanges) + " ranges");
        break;
      }
      QPDFObjectHandle label = item->second;
      if (!label.isDictionary())
        continue;
      TPdfLabelRange range;
      range.FirstPage = item->first;
      QPDFObjectHandle style = label.getKey("/S");
      // The name includes its slash, so "/D" has size 2 and gives 'D'. Longer names and letters
      // outside the list end as 0.
      range.Style = style.isName() && style.getName().size() == 2 ? style.getName()[1] : char(0);
      if (std::string("DRrAa").find(range.Style) == std::string::npos)
        range.Style = 0;
      range.Prefix = TextOf(label.getKey("/P"));
      QPDFObjectHandle start = label.getKey("/St");
      range.Start = start.isInteger() ? start.getIntValue() : 1;
      ranges.push_back(std::move(range));
    }
    return PageLabelsOf(std::move(ranges), int64_t(Pages.size()));
  }
};

TPdfStructure::TPdfStructure(const std::string& path, const std::string& password)
    : State(std::make_unique<TState>()) {
  QPDF& file = State->File;
  // Otherwise qpdf would print its warnings about the file to standard error.
  file.setSuppressWarnings(true);
  try {
    file.processFile(path.c_str(), password.empty() ? nullptr : password.c_str());
    for (auto& page : QPDFPageDocumentHelper(file).getAllPages()) {
      // The size before the push is the index this page is about to get, so this line must come
      // before Pages grows.
      State->PageIndex.emplace(page.getObjectHandle().getObjGen(), int32_t(State->Pages.size()));
      State->Frames.push_back(FrameOf(page));
      State->Pages.push_back(page);
    }
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password)
      throw TPdfOpenFailed({password.empty() ? TPdfOpenError::NeedsPassword : TPdfOpenError::WrongPassword, {}});
    if (e.getErrorCode() == qpdf_e_unsupported && file.isEncrypted())
      throw TPdfOpenFailed({TPdfOpenError::UnsupportedEncryption, {}});
    throw TPdfOpenFailed({TPdfOpenError::Damaged, e.getMessageDetail()});
  } catch (const std::exception& e) {
    throw TPdfOpenFailed({TPdfOpenError::Damaged, e.what()});
  }
}

TPdfStructure::~TPdfStructure() = default;

int32_t TPdfStructure::PageCount() const { return int32_t(State->Pages.size()); }

// An index out of range throws; a negative one turns into a huge size_t and throws too.
const TPdfFrame& TPdfStructure::Frame(int32_t index) const { return State->Frames.at(size_t(index)); }

TPdfDocument TPdfStructure::Document() {
  TPdfDocument document;
  QPDFObjectHandle info = State->File.getTrailer().getKey("/Info");
  if (info.isDictionary()) {
    document.Title = TextOf(info.getKey("/Title"));
    document.Author = TextOf(info.getKey("/Author"));
  }
  QPDFObjectHandle root = State->File.getRoot();
  document.Language = TextOf(root.getKey("/Lang"));
  for (const auto& frame : State->Frames)
    document.Pages.push_back(ShapeOf(frame));
  // Labels and outline have a try block each, so damage in one leaves the other readable.
  // Top-level outline entries finished before an error are kept.
  try {
    document.PageLabels = State->Labels(document.Warnings);
  } catch (const std::exception& e) {
    document.Warnings.push_back(std::string("the page labels cannot be read: ") + e.what());
  }
  try {
    QPDFObjectHandle outlines = root.getKey("/Outlines");
    if (outlines.isDictionary()) {
      size_t count = 0;
      std::set<QPDFObjGen> seen;
      State->ReadOutline(outlines.getKey("/First"), document.Outline, 1, count, seen, document.Warnings);
    }
  } catch (const std::exception& e) {
    document.Warnings.push_back(std::string("the outline cannot be read: ") + e.what());
  }
  return document;
}

std::vector<TPdfLink> TPdfStructure::Links(int32_t index) {
  std::vector<TPdfLink> links;
  QPDFObjectHandle annots = State->Pages.at(size_t(index)).getObjectHandle().getKey("/Annots");
  if (!annots.isArray())
    return links;
  const TPdfFrame& frame = State->Frames[size_t(index)];
  // The limit counts annotations of every kind, not just links: of 2500 entries, the first 2000
  // are looked at.
  const int count = std::min(annots.getArrayNItems(), int(MaxLinksPerPage));
  for (int i = 0; i < count; ++i) {
    QPDFObjectHandle annot = annots.getArrayItem(i);
    if (!annot.isDictionary() || !annot.getKey("/Subtype").isNameAndEquals("/Link"))
      continue;
    double x0, y0, x1, y1;
    if (!BoxOf(annot.getKey("/Rect"), x0, y0, x1, y1))
      continue;
    TPdfLink link;
    link.Box = ToUpright(frame, x0, y0, x1, y1);
    link.TargetPage = State->TargetOf(annot);
    QPDFObjectHandle action = annot.getKey("/A");
    // A web address is considered only when no page was found, so a link carries a page or a URL,
    // not both.
    if (link.TargetPage < 0 && action.isDictionary() && action.getKey("/S").isNameAndEquals("/URI")) {
      QPDFObjectHandle uri = action.getKey("/URI");
      if (uri.isString() && IsKeptUrl(uri.getStringValue()))
        link.Url = uri.getStringValue();
    }
    // Links with neither a page nor a kept URL are left out.
    if (link.TargetPage >= 0 || !link.Url.empty())
      links.push_back(std::move(link));
  }
  return links;
}

} // namespace ldk
