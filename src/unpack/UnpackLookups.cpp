#include "unpack/UnpackLookups.h"

#include "book/MPageElements.h"
#include "container/Layout.h"
#include "text/Errors.h"
#include "text/Text.h"
#include "unpack/UnpackSupport.h"

namespace ldk {

std::string UnpackTarget(const TUnpackFile& file) {
  return file.Name.empty() ? FixedTarget(file.Relative) : CheckedTarget(FilesRoot() + file.Relative, file.Name, file.Label);
}

std::optional<TUnpackFile> ResourceFile(const TProjectOpener& opener, const TResource& r,
                                        const TDeclaredObject& holder, const TLdkProject& project) {
  if (!ResourcePresent(r, holder, project)) return std::nullopt;
  const TResourcePair pair = ResourcePair(r, holder);
  const std::string name = ResourceName(r, holder);
  TUnpackFile file;
  file.Relative = r.Relative(name);
  // A name from the book is checked as the book gives it, its file name part.
  if (r.KeepsName) {
    file.Name = ExtractFileName(name);
    file.Label = NameLabel(r);
  }
  file.What = BlobWhat(r);
  file.Blob = r.Form == TResourceForm::LengthField ? opener.LengthFieldBlob(pair.Pos, pair.Size, file.What)
                                                   : opener.SizeBlob(pair.Pos, pair.Size, file.What);
  return file;
}

std::string MissingBlobLine(const TResource& r, const TDeclaredObject& holder) {
  return "The " + PackBlobWhat(r) + " " + Quoted(ResourceName(r, holder)) +
         " is not in the book, so the book opens without it";
}

TGroupWalk ResourceGroup(const TProjectOpener& opener, const TResource& r, const TDeclaredObject& holder) {
  const TResourcePair pair = ResourcePair(r, holder);
  return opener.GroupBlob(pair.Pos, pair.Size, BlobWhat(r));
}

TUnpackFile GroupSettingsFile(const TResource& r, const TGroupWalk& walk) {
  return {walk.Settings(), r.Relative(""), "", "", std::string(r.Object) + " info.ini"};
}

std::optional<TUnpackFile> GroupRecordFile(const TResource& r, const TDeclaredObject& holder,
                                           const TGroupRecord& record,
                                           const std::function<std::string(const std::string& key)>& settingsValue) {
  std::string key, name;
  if (r.Records == TRecordNames::IniKeys) {
    // A record of no known type, or without a name, is dropped.
    if (record.Type >= r.Keys.size()) return std::nullopt;
    key = r.Keys[record.Type];
    name = settingsValue(key);
    if (IsBlank(name)) return std::nullopt;
  } else {
    if (record.Type >= r.Keys.size())
      throw Exception("Invalid container: " + std::string(r.Object) + " record of type " +
                      std::to_string(record.Type) + " at offset " + std::to_string(record.Data.Offset) +
                      " has no file name");
    key = r.Keys[record.Type];
    name = RecordName(r, holder, key);
  }
  const std::string label = RecordLabel(r, key);
  return TUnpackFile{record.Data, r.RecordRelative(name, label), name, label, label};
}

std::string TPagePair::Setting() const {
  const std::string element = "element " + std::to_string(Element + 1);
  switch (Kind) {
  case TPageFileKind::SearchText:
    return "searchtxt";
  case TPageFileKind::Download:
    return "download";
  case TPageFileKind::ElementFile:
    return element + " src";
  case TPageFileKind::Preview:
    return element + " preview";
  case TPageFileKind::LargePicture:
    break;
  }
  return "mobilefile2";
}

std::vector<TPagePair> PagePairs(const TMPage& page, bool downloads) {
  std::vector<TPagePair> pairs;
  auto add = [&](TPageFileKind kind, int element, const std::string& name, uint32_t pos, uint32_t size) {
    if (pos != 0 || !IsBlank(name)) pairs.push_back({kind, element, name, pos, size});
  };
  add(TPageFileKind::SearchText, -1, page.searchtxt, page.pos_search_, page.size_search_);
  if (downloads) add(TPageFileKind::Download, -1, page.download, page.pos_download_, page.size_download_);
  for (int j = 0; j < page.elem->Count(); ++j) {
    const auto* element = dynamic_cast<const TBasicVisualPageFileElement*>(page.elem->Items(j));
    if (element == nullptr) continue;
    add(TPageFileKind::ElementFile, j, element->src, element->pos_, element->size_);
    if (const auto* video = dynamic_cast<const TMVid*>(element))
      add(TPageFileKind::Preview, j, video->preview, video->pos_pre_, video->size_pre_);
  }
  add(TPageFileKind::LargePicture, -1, page.mobilefile2, page.pos_mobilefile2, page.size_mobilefile2);
  return pairs;
}

TUnpackFile PageFile(const TProjectOpener& opener, int index, const TPagePair& pair) {
  const std::string page = "page " + std::to_string(index) + " ";
  const std::string element = page + "element " + std::to_string(pair.Element + 1);
  // The setting's name and the blob's, as the page step's messages give them.
  std::string label, what;
  switch (pair.Kind) {
  case TPageFileKind::SearchText:
    label = page + "searchtxt";
    what = page + "search text";
    break;
  case TPageFileKind::Download:
    what = page + "download";
    break;
  case TPageFileKind::ElementFile:
    label = element + " src";
    what = element;
    break;
  case TPageFileKind::Preview:
    label = what = element + " preview";
    break;
  case TPageFileKind::LargePicture:
    label = page + "mobilefile2";
    what = page + "large picture";
    break;
  }
  TUnpackFile file;
  if (pair.Kind == TPageFileKind::Download) {
    // Under a name of ours.
    file.Relative = layout::PageDownload(index, pair.Name);
  } else {
    file.Relative = layout::Named(pair.Name, label);
    file.Name = pair.Name;
    file.Label = label;
  }
  file.What = what;
  file.Blob = opener.SizeBlob(pair.Pos, pair.Size, what);
  return file;
}

} // namespace ldk
