#pragma once
// The files of a page, once, in the order the page step takes them: the
// files a page or its elements carry in the container (each named by one
// setting and held at one pos_/size_ pair), and the pictures the unpacking
// derives from the page's large picture. The page step and the page view's
// own files of later chapters (src/unpack), the page view's description of
// the book, the book check and `leafdeck pack` all walk this table, so that
// a new kind of page file is one more row.
//
// Like the resource table (ResourceTable.h), the settings are named as the
// models declare them and read through the models' settings tables, so the
// packer writes a pair by the same names. Where each file lands is the
// layout's (Layout.h).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ldk {

class TDeclaredObject;
class TBasicVisualPageElement;
class TMPage;
struct TPageFile;

// What a row's file is to the book.
enum class TPageFileRole {
  SearchText,   // the page's text for the search index
  Words,        // the page's words with their places (Leafdeck's own, docs/PDF.md)
  Download,     // the page's download file
  ElementFile,  // an element's own file
  Preview,      // a video's preview picture
  LargePicture, // the full page picture, as the author gave it
  // Derived from the large picture by the unpacking; no pair of their own.
  SmallPicture,
  PhotoThumb,
  PageThumb,
};

// The object that holds a row's settings.
enum class TPageFileHolder {
  Page,
  FileElement, // every element with a file of its own
  Video,
};

// A page picture larger than this is not read into memory (a page picture
// of 2^28 pixels, the most the picture functions take, stays far below it).
constexpr uint64_t MaxPictureFileBytes = uint64_t(256) << 20;
// A later chapter's search text larger than this is no page's text.
constexpr uint64_t MaxPageTextBytes = uint64_t(4) << 20;
// Nor is a later chapter's element file or download larger than this one of
// the book's.
constexpr uint64_t MaxPageFileBytes = uint64_t(2) << 30;
// Nor a words file larger than the 4 MiB its format allows.
constexpr uint64_t MaxWordsFileBytes = uint64_t(4) << 20;

struct TPageFileKind {
  TPageFileRole Role;
  TPageFileHolder Holder;
  // The setting that names the file (for a derived picture, the one the
  // unpacking names it in, whose extension it may keep), and its pair;
  // "" for the derived pictures, which the container does not carry.
  const char* Name;
  const char* Pos;
  const char* Size;

  // The file in the page step's messages, after "page I" and an element's
  // "element K": "search text", "" for an element's own file.
  const char* Noun;
  // The blob in the packer's messages, after "page N" and "element K".
  const char* PackNoun;
  // Where a first chapter's file lands, relative to files/, for the page at
  // index (from 0) of the chapter; label names the setting where a name
  // from the book is refused. Raises for such a name.
  std::string (*Landing)(const TPageFile& file, int64_t index, const std::string& label);
  // The landing is the book's own name for the file: it is checked as a
  // name from the book, and an element that names the file without
  // carrying it shows this one. Else the name is one of ours.
  bool KeepsName;
  // A first chapter's file whose failure costs that file only, with this
  // line in the log; null: its failure fails the page.
  const char* LostLine;
  // Taken only where the book offers downloads (the project's navbtn
  // download).
  bool OnlyWithDownloads;
  // Only the page view reads the file: the page step never writes it, and
  // the page view makes its copy for every chapter's page, the first's too
  // (its ViewLanding, which Landing then gives as well).
  bool ViewOnly;

  // The page view's own copy for a page of a later chapter (number counts
  // from 0 through the whole book), relative to files/; null for none.
  std::string (*ViewLanding)(const TPageFile& file, int number);
  // The page view makes its copy after the elements' (of a page's own
  // files); the others before them, in the table's order.
  bool ViewAfterElements;
  // The copy's blob in messages: "page view " + ViewNoun + " N" (and "-K"
  // for an element's); what its failure loses: "no " + ViewLost (and " K").
  const char* ViewNoun;
  const char* ViewLost;
  // The copy's bytes at most, and its noun in the message that refuses
  // more ("the text of 5000000 bytes is too large").
  uint64_t ViewLimit;
  const char* ViewLimitNoun;

  // The file's key in the page view's description (BookDescription.h).
  const char* Key;
};

// The table, in the page step's order: the page's own files before its
// elements, each element's, the page's own after them, then the derived
// pictures.
extern const std::array<TPageFileKind, 9> PageFileTable;

// The row of role.
const TPageFileKind& PageFileRow(TPageFileRole role);

// One file of one page: a row, the object holding its settings and what
// they hold.
struct TPageFile {
  const TPageFileKind* Kind = nullptr;
  const TDeclaredObject* Holder = nullptr;
  // The element's place in the page's list, from 0; -1 for the page's own.
  int Element = -1;
  // The name as the book gives it, and the pair (0 for a derived picture).
  std::string Name;
  uint32_t Pos = 0;
  uint32_t Size = 0;

  // The setting in the lines of the check and the packer: "searchtxt",
  // "element 2 src".
  std::string Setting() const;
  // The blob in the page step's messages, for the page at index (from 0) of
  // the first chapter: "page 0 search text", "page 0 element 2".
  std::string What(int64_t index) const;
  // The same in the packer's, page number counting from 1: "page 1",
  // "page 1 element 2", "page 1 download".
  std::string PackWhat(int64_t number) const;
  // The page view's copy in messages and what its failure loses, page
  // number counting from 0: "page view text 1", "text".
  std::string ViewWhat(int number) const;
  std::string ViewLost() const;
  // Where the first chapter's file lands (Kind->Landing), named as the page
  // step names the setting ("page 0 searchtxt"); raises for a name the
  // player refuses.
  std::string Landing(int64_t index) const;
};

// The file of kind held by holder (the page, or its element at element).
TPageFile FileOf(const TPageFileKind& kind, const TDeclaredObject& holder, int element = -1);

// The files page carries or names, in the table's order, each element's in
// its place; only where the book offers downloads its download. Files with
// neither a name nor a blob are left out.
std::vector<TPageFile> PageFiles(const TMPage& page, bool downloads);
// The page's own files, of the rows before the elements' (before = true) or
// after them; and the files of one element (at index of the page's list);
// left out as PageFiles leaves them.
std::vector<TPageFile> PageOwnFiles(const TMPage& page, bool downloads, bool before);
// The page's own files, in the order the page view makes its copies of a
// later chapter's: of the rows it makes before the elements' (before =
// true) or after them.
std::vector<TPageFile> PageViewOwnFiles(const TMPage& page, bool downloads, bool before);
std::vector<TPageFile> ElementFiles(const TBasicVisualPageElement& element, int index);
// Whether element holds kind's settings (never for a page's own row).
bool HoldsPageFile(const TPageFileKind& kind, const TBasicVisualPageElement& element);

// The page's own file of role (one of the derived pictures, say).
TPageFile PageFileOf(const TMPage& page, TPageFileRole role);

// The file of role (of the element at element, or the page's own) among
// files whose blob the container carries (pos_ not 0); none otherwise.
std::optional<TPageFile> CarriedFile(const std::vector<TPageFile>& files, TPageFileRole role, int element = -1);

} // namespace ldk
