#include "container/Layout.h"

#include "container/ProSaver.h"
#include "text/Text.h"
#include "workfolder/uPathGetter.h"

namespace ldk {

std::string PageNumber(int64_t i) {
  std::string text = std::to_string(i);
  // 7 becomes "0007", while 12345 stays as it is.
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

namespace layout {

std::string Background(const std::string& filename) {
  return GetBackgroundPath() + "background" + ExtractFileExt(filename);
}
std::string NavBtnInfo() { return GetNavButtonsInfoFile(); }
std::string NavBtnFile(const std::string& name, const std::string& what) {
  return GetNavButtonsPath() + SafeRelativeName(name, what);
}
std::string NavBarInfo() { return GetNavBarInfoFile(); }
std::string NavBarFile(const std::string& name, const std::string& what) {
  // The folder of the settings file.
  return GetNavBarPath() + SafeRelativeName(name, what);
}
std::string Preloader() { return "book.swf"; }
std::string Logo(const std::string& filename) {
  return GetLogoPath() + "logo" + LowerAscii(ExtractFileExt(filename));
}
std::string Toc(const std::string& filename) {
  return GetTocPath() + SafeRelativeName(ExtractFileName(filename), "toc filename");
}
std::string SearchIndex(const std::string& searchindex) {
  return GetSearchPath() + SafeRelativeName(ExtractFileName(searchindex), "searchindex");
}
std::string BookDownload(const std::string& download) {
  return GetDownloadsPath() + SafeRelativeName(ExtractFileName(download), "download");
}
std::string LanguagesFolder() { return GetLanguagesPath(); }
std::string LanguagePack() { return GetLanguagesPath() + "langs.zip"; }
std::string BackgroundSound() { return GetSoundsPath() + "bg.mp3"; }
std::string PageDownload(int64_t index, const std::string& download) {
  return GetDownloadsPath() + "page_" + PageNumber(index) + ExtractFileExt(download);
}
std::string SmallPicture(int64_t index, const std::string& extensionOf) {
  return GetMobilePath() + "page" + PageNumber(index + 1) + "_i1" + ExtractFileExt(extensionOf);
}
std::string PhotoThumb(int64_t index, const std::string& extensionOf) {
  return GetPagesPath() + "thumb_" + PageNumber(index + 1) + ExtractFileExt(extensionOf);
}
std::string PageThumb(int64_t index) { return GetThumbnailsPath() + "thumb_" + std::to_string(index) + ".png"; }
std::string Named(const std::string& name, const std::string& what) { return SafeRelativeName(name, what); }

namespace {

// The page view's own pictures keep a PNG's transparency; the rest are JPEG.
std::string OwnPictureExtension(const std::string& name) {
  return LowerAscii(ExtractFileExt(name)) == ".png" ? ".png" : ".jpg";
}

// The extension of a page view copy: the name's own, lower-cased, when it is
// short letters and digits; else none.
std::string CopyExtension(const std::string& name) {
  const std::string ext = LowerAscii(ExtractFileExt(name));
  if (ext.size() < 2 || ext.size() > 9) return "";
  for (size_t i = 1; i < ext.size(); ++i)
    if (!((ext[i] >= 'a' && ext[i] <= 'z') || (ext[i] >= '0' && ext[i] <= '9'))) return "";
  return ext;
}

} // namespace

std::string PageViewSmall(int number, const std::string& extensionOf) {
  return "pageview/pages/page" + PageNumber(number + 1) + OwnPictureExtension(extensionOf);
}
std::string PageViewThumb(int number, const std::string& extensionOf) {
  return "pageview/thumbs/page" + PageNumber(number + 1) + OwnPictureExtension(extensionOf);
}
std::string PageViewText(int number) { return "pageview/texts/page" + PageNumber(number + 1) + ".txt"; }
std::string PageViewWords(int number) { return "pageview/words/page" + PageNumber(number + 1) + ".json"; }
std::string PageViewElement(int number, int index, const std::string& name) {
  return "pageview/elements/page" + PageNumber(number + 1) + "-" + std::to_string(index + 1) + CopyExtension(name);
}
std::string PageViewPreview(int number, int index, const std::string& name) {
  return "pageview/elements/page" + PageNumber(number + 1) + "-" + std::to_string(index + 1) + "-preview" +
         CopyExtension(name);
}
std::string PageViewDownload(int number, const std::string& name) {
  return "pageview/downloads/page" + PageNumber(number + 1) + CopyExtension(name);
}
std::string Framework() {
  // The classic relative value of this one is the work root's, files/ included.
  return GetFrameworkFile().substr(GetFilesFolder("").size());
}
std::string Mag() { return GetMagFile(); }
std::string Toolbar() { return GetToolbarPath() + "toolbar.swf"; }
std::string InputImage() { return GetInputImageFile(); }
std::string VideoSkin() { return GetVideoSkinPath() + "videoskin.swf"; }
std::string ThumbMovie() { return GetThumbMoviePath() + "thumb.swf"; }

} // namespace layout

} // namespace ldk
