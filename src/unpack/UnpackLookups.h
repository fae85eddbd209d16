#pragma once
// Where the unpacking finds each file of a book in the container and where
// it puts it, worked out without writing anything. The unpacking copies what
// these give; the book check (BookCheck.h) calls the same functions and
// reports where they raise, so that a book the check passes is one the
// unpacking opens, with the same message where it would not.
#include "book/MProjects.h"
#include "container/PageFileTable.h"
#include "container/ProSaver.h"
#include "container/ResourceTable.h"
#include "workfolder/WorkFolder.h"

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

// Where file goes in folder, checked (CheckedTarget).
std::string UnpackTarget(const TWorkFolder& folder, const TUnpackFile& file);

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

// file's blob and landing for the page at index (from 0) of the first
// chapter, as the page step takes it (a row of container/PageFileTable.h).
// Raises as the page step does: a name it refuses, a pair that does not
// address a blob of the container.
TUnpackFile PageFile(const TProjectOpener& opener, int index, const TPageFile& file);

} // namespace ldk
