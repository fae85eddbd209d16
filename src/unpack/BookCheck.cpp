#include "unpack/BookCheck.h"

#include "container/ResourceTable.h"
#include "pictures/PagePictures.h"
#include "swf/SwfUtils.h"
#include "swf/uBitsEngine.h"
#include "text/Errors.h"
#include "text/Text.h"
#include "unpack/UnpackSupport.h"
#include "workfolder/uPathGetter.h"

#include <algorithm>
#include <cmath>

namespace ldk {

namespace {


class TChecker {
public:
  explicit TChecker(const TProjectOpener& opener) : FOpener(opener) {}
  std::vector<TBookProblem> Problems;

  void Add(std::string setting, int64_t page, std::string file, std::string problem) {
    Problems.push_back({std::move(setting), page, std::move(file), std::move(problem)});
  }

  void Movie(const std::string& setting, const std::string& file, TResourcePair pair) {
    try {
      TBlobByteStream stream(FOpener.File(), FOpener.SizeBlob(pair.Pos, pair.Size, setting), "blob");
      if (auto problem = MovieProblem(stream, file)) Add(setting, 0, file, *problem);
    } catch (const std::exception& e) {
      Add(setting, 0, file, MessageOf(e));
    }
  }

  // A file a page names, relative to files/, with its pair. Returns the
  // blob when it is there and its name is one the player writes.
  std::optional<TBlobRange> Named(const std::string& setting, int64_t page, const std::string& name, uint32_t pos,
                                  uint32_t size) {
    if (IsBlank(name)) return std::nullopt;
    try {
      SafeRelativeName(name, setting);
    } catch (const Exception&) {
      // A URL or the like: not a file of the book (the page step decides
      // what to do with it).
      if (pos == 0) return std::nullopt;
    }
    if (auto problem = TargetNameProblem(name)) {
      Add(setting, page, name, *problem);
      return std::nullopt;
    }
    if (pos == 0) {
      Add(setting, page, name, "named, but not in the book");
      return std::nullopt;
    }
    try {
      return FOpener.SizeBlob(pos, size, setting);
    } catch (const std::exception& e) {
      Add(setting, page, name, MessageOf(e));
      return std::nullopt;
    }
  }

  // The start and engine movies and the pages, in the table's order.
  void Run() {
    const TLdkProject& project = *FOpener.Project();
    const TMBook& book = *FOpener.Book();
    for (const TResource& resource : ResourceTable) {
      if (resource.Form == TResourceForm::Pages) {
        Pages(book);
      } else if (resource.Movie != nullptr) {
        const TDeclaredObject& holder = ResourceHolder(resource, project, book);
        if (ResourcePresent(resource, holder, project))
          Movie(resource.Movie, resource.Relative(""), ResourcePair(resource, holder));
      }
    }
  }

private:
  const TProjectOpener& FOpener;

  void Pages(const TMBook& book) {
    if (book.Chapters->Count() == 0 || book.Chapters->Items(0)->Pages->Count() == 0) {
      Add("Chapters", 0, "", "the first chapter has no pages");
      return;
    }
    const TMPages& pages = *book.Chapters->Items(0)->Pages;
    for (int i = 0; i < pages.Count(); ++i) {
      const TMPage& page = *pages.Items(i);
      const int64_t number = i + 1;
      Named("searchtxt", number, page.searchtxt, page.pos_search_, page.size_search_);
      for (int j = 0; j < page.elem->Count(); ++j) {
        const auto* element = dynamic_cast<const TBasicVisualPageFileElement*>(page.elem->Items(j));
        if (element == nullptr) continue;
        const std::string what = "element " + std::to_string(j + 1);
        Named(what + " src", number, element->src, element->pos_, element->size_);
        if (const auto* video = dynamic_cast<const TMVid*>(element))
          Named(what + " preview", number, video->preview, video->pos_pre_, video->size_pre_);
      }
      const auto large = Named("mobilefile2", number, page.mobilefile2, page.pos_mobilefile2, page.size_mobilefile2);
      if (!large) continue;
      if (large->Length > MaxPictureFileBytes) {
        Add("mobilefile2", number, page.mobilefile2,
            "the picture file is too large to read, so the page shows as a placeholder");
        continue;
      }
      try {
        const std::string bytes = FOpener.File().Read(*large, "mobilefile2");
        if (auto problem = PagePictureProblem(bytes, page.mobilefile2, book.pagewidth, book.pageheight))
          Add("mobilefile2", number, page.mobilefile2, *problem);
      } catch (const std::exception& e) {
        Add("mobilefile2", number, page.mobilefile2, MessageOf(e));
      }
    }
  }
};

} // namespace

std::string TBookProblem::Line() const {
  std::string line = Setting;
  if (Page > 0) line += " of page " + std::to_string(Page);
  if (!File.empty()) line += " \"" + File + "\"";
  return line + ": " + Problem;
}

std::optional<std::string> TargetNameProblem(const std::string& name) {
  std::string relative;
  try {
    relative = SafeRelativeName(name, "name");
  } catch (const Exception& e) {
    return MessageOf(e);
  }
  for (unsigned char c : relative)
    if (c < 0x20 || c == 0x7f) return std::string("the name holds a control character");
  const size_t slash = relative.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
  for (std::string known : FilesFolderTree()) {
    if (!known.empty() && known.back() != '/') known += '/';
    if (folder == known) return std::nullopt;
  }
  return "the folder \"" + folder + "\" is not one the player creates, so the file cannot be written there";
}

std::optional<std::string> PagePictureProblem(const std::string& bytes, const std::string& name, int32_t pageWidth,
                                              int32_t pageHeight) {
  int32_t width = 0, height = 0;
  try {
    TPagePicture picture(bytes, name);
    width = picture.Width();
    height = picture.Height();
    picture.Decode(TImageSize{200, 200});
  } catch (const std::exception& e) {
    return "the picture cannot be decoded, so the page shows as a placeholder: " + MessageOf(e);
  }
  if (pageWidth < 1 || pageHeight < 1 || width < 1 || height < 1) return std::nullopt;
  // Within a pixel of the page's proportions, measured in the picture's own
  // pixels along either side.
  const double expectedHeight = double(pageHeight) * width / pageWidth;
  const double expectedWidth = double(pageWidth) * height / pageHeight;
  if (std::abs(height - expectedHeight) <= 1 || std::abs(width - expectedWidth) <= 1) return std::nullopt;
  return "the picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels does not have the proportions of the book's page size " + std::to_string(pageWidth) + " x " +
         std::to_string(pageHeight);
}

std::optional<std::string> MovieProblem(TByteStream& stream, const std::string& name) {
  try {
    const TSwfFrameSize size = ReadSwfSize(stream, name);
    if (size.Width == 0 && size.Height == 0) return std::string("not a SWF movie (its frame size reads 0 x 0)");
  } catch (const std::exception& e) {
    return "the movie cannot be read: " + MessageOf(e);
  }
  return std::nullopt;
}

std::vector<TBookProblem> CheckBook(const TProjectOpener& opener) {
  TChecker checker(opener);
  checker.Run();
  return std::move(checker.Problems);
}

} // namespace ldk
