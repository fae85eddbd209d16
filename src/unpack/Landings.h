#pragma once
// What the unpacking wrote of the pages' files: one landing for each file
// of a page (a row of container/PageFileTable.h) that it made or tried to
// make, the first chapter's in the page step, the later chapters' page view
// copies after every step. The page view's description of the book is
// built from them once the files are made (BookDescription.h).
#include "container/PageFileTable.h"

#include <set>
#include <string>
#include <vector>

namespace ldk {

enum class TLandingState {
  Written,
  // It could not be made; the file costs that file only (a page's
  // download, a later chapter's page view copy).
  Failed,
  // Written as the book carries it, but it is no picture the page view
  // could show: the page shows as placeholders.
  Undecodable,
};

struct TLanding {
  TPageFileRole Role = TPageFileRole::SearchText;
  // The page through the whole book, from 0, and the element in the page's
  // list, from 0; -1 for the page's own.
  int Page = 0;
  int Element = -1;
  // Where it is (or would have been), relative to files/.
  std::string Relative;
  TLandingState State = TLandingState::Written;

  bool operator==(const TLanding&) const = default;
};

class TLandings {
public:
  // Landings come page by page, in the book's order, one pass after
  // another: the page step's of the first chapter, then the page view's of
  // every chapter (a later pass starts again from an earlier page).
  void Add(TLanding landing);

  // The landing of role on page (of element, or -1 for the page's own); none
  // when the unpacking made no such file.
  const TLanding* Find(int page, TPageFileRole role, int element = -1) const;
  // Whether the file at relative could not be made: a page view copy that
  // other elements naming the same file would show.
  bool Lost(const std::string& relative) const { return FLost.contains(relative); }

  const std::vector<TLanding>& All() const { return FAll; }

private:
  std::vector<TLanding> FAll;
  // Where each pass begins in FAll.
  std::vector<size_t> FPasses;
  std::set<std::string, std::less<>> FLost;
};

} // namespace ldk
