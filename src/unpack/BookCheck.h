#pragma once
// What a reader's unpacking would meet in a book, found without unpacking
// it: the rules `leafdeck pack` warns by (over a source folder) and
// `leafdeck info --check` reports by (over a packed book). Each problem is
// one line that names the setting, the page and the file.
#include "container/ProSaver.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ldk {

class TByteStream;

struct TBookProblem {
  // The setting that names the file: a page file's as the page file table
  // gives it (TPageFile::Setting), a resource's ("preloader filename").
  std::string Setting;
  // The page's number through the whole book, counted from 1; 0 for none.
  int64_t Page = 0;
  // The file as the book names it, or where it lands; empty for none.
  std::string File;
  std::string Problem;

  // "SETTING of page 2 \"FILE\": PROBLEM", "preloader filename \"book.swf\":
  // PROBLEM".
  std::string Line() const;
  bool operator==(const TBookProblem&) const = default;
};

// How pack and info --check count problems: "1 warning", "2 warnings".
std::string WarningCount(size_t count);

// A name the book gives relative to files/ that the player would refuse
// (absolute, "..", a drive) or could not write: a folder the work folder
// does not have (the player creates only its fixed tree), or control
// characters. None for a name the player writes.
std::optional<std::string> TargetNameProblem(const std::string& name);

// A page picture that cannot be decoded (the page shows as a placeholder),
// or whose proportions differ from the book's page size (pageWidth x
// pageHeight, unchecked when either is below 1) by more than a pixel of
// rounding.
std::optional<std::string> PagePictureProblem(const std::string& bytes, const std::string& name, int32_t pageWidth,
                                              int32_t pageHeight);

// A movie whose frame size the page step and the engine would read as
// 0 x 0 (no SWF signature), or cannot read at all.
std::optional<std::string> MovieProblem(TByteStream& stream, const std::string& name);

// Every problem of a book opened by opener, in unpacking order (the resource
// table's). Every pair the unpacking looks up is looked up by the
// unpacking's own functions, so that what the unpacking refuses is a
// problem here with the unpacking's message: a pair that addresses no blob
// of the container, a group whose records do not fit it, a name the player
// refuses. Beyond them: a file named but not in the book, the start movie and
// the engine movies that are no SWF movies, a first chapter without pages,
// page files landing where the player cannot write, page pictures that
// cannot be decoded or have other proportions, and the same of the later
// chapters' pages, whose files only the page view uses.
std::vector<TBookProblem> CheckBook(const TProjectOpener& opener);

} // namespace ldk
