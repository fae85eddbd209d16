#pragma once
// The resources of a book, once, in the order the unpacking takes them out
// of the container. The unpacking (TUnpacking::Split), `leafdeck pack`
// (which fills in their pairs from a source folder) and the book check
// (CheckBook) all walk this table; each entry says which object of the
// models holds the resource's settings, the names of its pos_/size_ pair
// and of the setting that names its file, how the container holds it, when
// the unpacking takes it, and where it lands (Layout.h).
//
// The settings are named as the models declare them and read through the
// models' settings tables, so the packer can write a pair by the same names.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "book/MProjects.h"
#include "project/LdkProjects.h"

namespace ldk {

// The object of the models that holds a resource's settings.
enum class TResourceHolder {
  Project,      // the project's root, or the object of its setting Object
  Book,         // the book's root
  FirstChapter, // the first chapter of the book
};

// How the container holds a resource.
enum class TResourceForm {
  LengthField, // a blob found by its length field (LengthFieldLookup)
  Sized,       // a blob found by its size_ (SizeLookup)
  Group,       // a group blob: the settings file "info.ini", then records (TGroupWalk)
  Pages,       // the first chapter's pages, each with files of its own (the page step)
};

// When the unpacking takes a resource out of the container.
enum class TResourcePresence {
  NameAndPair,     // the name is not blank, pos_ and size_ are not 0
  NameAndPositive, // the name is not blank, pos_ is above 0 (a signed pos_), size_ is not 0
  Pair,            // pos_ and size_ are not 0
  // The name is not blank and pos_ is not 0. A name whose pos_ is 0 names a
  // file the container lacks: the unpacking passes over it with a log line
  // (NamedWithoutBlob), and the packer leaves such a name out, since older
  // players test the name alone and fail on the pair.
  NameAndPos,
  ShownDownload,   // the project's download button is on and pos_ is not 0
  Always,
};

// How the records of a group are named; a record's type indexes Keys.
enum class TRecordNames {
  None,
  IniKeys,  // by the value of that key in the group's info.ini
  Settings, // by the holder's setting of that name
};

struct TResource {
  // The unpacking's step, logged as "Finish " + Step when Logged.
  const char* Step;
  bool Logged;
  // Reported to the listener after the step, in parts of 100; 0 for none.
  int Progress;
  // A scope of its own whose log line and error a failure of the step
  // passes through before the unpacking's; null for none.
  const char* Scope;

  TResourceHolder Holder;
  const char* Object; // the holder's object setting that holds the rest; "" for the holder itself
  const char* Name;   // the setting that names the file; "" when the file has a fixed name
  const char* Pos;
  const char* Size;
  // Pairs whose pos_ is signed keep it below 2^31.
  bool SignedPos;

  TResourceForm Form;
  TResourcePresence Presence;
  // Where the file lands, relative to files/, made from the name (for a
  // group, its info.ini).
  std::string (*Relative)(const std::string& name);
  // The landing keeps the book's file name, so it is checked as a name
  // from the book.
  bool KeepsName;
  // A zip archive extracted into this folder (relative to files/) and
  // removed; null for other files.
  std::string (*ExtractTo)();

  TRecordNames Records;
  std::span<const char* const> Keys;
  std::string (*RecordRelative)(const std::string& name, const std::string& what);

  // The blob in the unpacking's messages, and in the packer's; null for
  // the landing's file name and the landing (BlobWhat, PackBlobWhat).
  const char* What;
  const char* PackWhat;
  // A movie whose frame size is checked (pack, info --check), and the
  // setting the problem names; null for other files.
  const char* Movie;
};

// The table, in unpacking order.
extern const std::array<TResource, 17> ResourceTable;

// Whether the models have r's holder: the first chapter may be missing.
bool HasResourceHolder(const TResource& r, const TMBook& book);
// r's holder; raises an index error when it is the first chapter of a book
// without chapters.
const TDeclaredObject& ResourceHolder(const TResource& r, const TLdkProject& project, const TMBook& book);

// The file's name as r's name setting holds it; empty for a fixed name.
std::string ResourceName(const TResource& r, const TDeclaredObject& holder);
// The name a Settings-named group record of type key has: the holder's
// setting key.
std::string RecordName(const TResource& r, const TDeclaredObject& holder, const std::string& key);
// The values of r's pair, widened with the sign of a signed pos_.
struct TResourcePair {
  int64_t Pos = 0;
  int64_t Size = 0;
};
TResourcePair ResourcePair(const TResource& r, const TDeclaredObject& holder);
// Whether the unpacking takes r out of the container (its Presence).
bool ResourcePresent(const TResource& r, const TDeclaredObject& holder, const TLdkProject& project);
// Whether r names a file whose blob the container lacks, for a resource of
// the presence NameAndPos.
bool NamedWithoutBlob(const TResource& r, const TDeclaredObject& holder);

// The blob as the unpacking's messages and the packer's name it.
std::string BlobWhat(const TResource& r);
std::string PackBlobWhat(const TResource& r);
// The name setting as messages name it: "background filename", "searchindex".
std::string NameLabel(const TResource& r);
// A group record's setting as messages name it, for the key of its type:
// "navbtn info.ini key next", "navbar topfile".
std::string RecordLabel(const TResource& r, const std::string& key);

} // namespace ldk
