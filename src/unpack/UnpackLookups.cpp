/*
 * Turns rows of the resource and page file tables into TUnpackFile values, which pair a byte range
 * in the container with a landing below files/. ResourceFile does this for a single blob; a group
 * takes ResourceGroup for the walk, GroupSettingsFile for its settings, then GroupRecordFile for
 * the records the walk yields. Where ini keys name the records, the settings have to be readable
 * before the first record is looked up. UnpackTarget comes last and makes the landing a checked
 * absolute path.
 */
#include "unpack/UnpackLookups.h"

#include "container/Layout.h"
#include "text/Errors.h"
#include "text/Text.h"
#include "unpack/UnpackSupport.h"

namespace ldk {

std::string UnpackTarget(const TWorkFolder& folder, const TUnpackFile& file) {
  // An empty Name means a landing of ours, whose refusal is worded by FixedTarget; otherwise the
  // book's name and Label go into the message. Both checks look at the disk as it is at this
  // moment.
  return file.Name.empty() ? FixedTarget(folder, file.Relative)
                           : CheckedTarget(folder, folder.FilesPath(file.Relative), file.Name, file.Label);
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
    // Only the message uses this name; the landing above was worked out from the full one.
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
  // Type indexes Keys in both branches, but a type out of range ends differently: with three keys,
  // types 0 to 2 are known, and type 3 is dropped here while it raises in the other branch.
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

TUnpackFile PageFile(const TProjectOpener& opener, int index, const TPageFile& file) {
  TUnpackFile out;
  // A name from the book is checked as the book gives it; a name of ours
  // is one of the fixed tree's.
  if (file.Kind->KeepsName) {
    out.Name = file.Name;
    // index counts from 0, so a refusal on the first page reads "page 0".
    out.Label = "page " + std::to_string(index) + " " + file.Setting();
  }
  out.Relative = file.Landing(index);
  out.What = file.What(index);
  out.Blob = opener.SizeBlob(file.Pos, file.Size, out.What);
  return out;
}

} // namespace ldk
