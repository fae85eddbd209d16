#pragma once
// Where the unpacking finds each file of a book in the container and where
// it puts it, worked out without writing anything. The unpacking copies what
// these give; the book check (BookCheck.h) calls the same functions and
// reports where they raise, so that a book the check passes is one the
// unpacking opens, with the same message where it would not.
#include "book/MProjects.h"
#include "container/ProSaver.h"
#include "container/ResourceTable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ldk {

// One file the unpacking writes: its bytes in the container and where they
// land.
struct TUnpackFile {
  TBlobRange Blob;
  // Relative to files/.
  std::string Relative;
  // For a landing named by the book: the name as the target check names it
  // (CheckedTarget) and its setting; Name is empty for a name of ours.
  std::string Name;
  std::string Label;
  // The blob in messages.
  std::string What;
};

// Where file goes in the work folder of the current session, checked
// (CheckedTarget).
std::string UnpackTarget(const TUnpackFile& file);

// The file of r, a resource held as one blob (a length-field or a sized
// one), when the unpacking takes it (ResourcePresent); none otherwise.
// Raises as the unpacking does: a name that would leave the folder, a pair
// that does not address a blob of the container.
std::optional<TUnpackFile> ResourceFile(const TProjectOpener& opener, const TResource& r,
                                        const TDeclaredObject& holder, const TLdkProject& project);

// The line the unpacking logs for a resource that names a file the
// container lacks (NamedWithoutBlob), for which the book goes without it.
std::string MissingBlobLine(const TResource& r, const TDeclaredObject& holder);

// The walk over r's group blob (r present), its settings file, and the file
// of each record: none for a record the unpacking drops (a type without a
// key, a blank name). settingsValue gives the value of a key of the group's
// settings file. Raises as the unpacking does: a record of the navigation
// bar with a type of no name, a name that would leave the folder.
TGroupWalk ResourceGroup(const TProjectOpener& opener, const TResource& r, const TDeclaredObject& holder);
TUnpackFile GroupSettingsFile(const TResource& r, const TGroupWalk& walk);
std::optional<TUnpackFile> GroupRecordFile(const TResource& r, const TDeclaredObject& holder,
                                           const TGroupRecord& record,
                                           const std::function<std::string(const std::string& key)>& settingsValue);

// A file a page names or carries.
enum class TPageFileKind { SearchText, Download, ElementFile, Preview, LargePicture };

struct TPagePair {
  TPageFileKind Kind = TPageFileKind::SearchText;
  // The element's place in the page's list, from 0; -1 for the page's own.
  int Element = -1;
  // The name as the book gives it, and the pair.
  std::string Name;
  uint32_t Pos = 0;
  uint32_t Size = 0;
  // The setting in the book check's lines: "searchtxt", "download",
  // "element 2 src", "element 2 preview", "mobilefile2".
  std::string Setting() const;
};

// Each file page names or carries, in the order the page step takes them:
// its search text, its download (only where the book offers downloads),
// each file element's file and each video's preview, its large picture.
// Files with neither a name nor a blob are left out. The page step takes
// those whose pos_ is not 0.
std::vector<TPagePair> PagePairs(const TMPage& page, bool downloads);

// pair's file for the page at index (from 0) of the first chapter, as the
// page step takes it. Raises as the page step does: a name it refuses, a
// pair that does not address a blob of the container.
TUnpackFile PageFile(const TProjectOpener& opener, int index, const TPagePair& pair);

} // namespace ldk
