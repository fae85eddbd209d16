#include "unpack/Landings.h"

#include "text/Errors.h"

#include <algorithm>

namespace ldk {

void TLandings::Add(TLanding landing) {
  if (!FAll.empty() && landing.Page < FAll.back().Page)
    throw Exception("The landing of page " + std::to_string(landing.Page + 1) + " comes after page " +
                    std::to_string(FAll.back().Page + 1));
  if (landing.State == TLandingState::Failed) FLost.insert(landing.Relative);
  FAll.push_back(std::move(landing));
}

const TLanding* TLandings::Find(int page, TPageFileRole role, int element) const {
  auto it = std::lower_bound(FAll.begin(), FAll.end(), page,
                             [](const TLanding& landing, int p) { return landing.Page < p; });
  for (; it != FAll.end() && it->Page == page; ++it)
    if (it->Role == role && it->Element == element) return &*it;
  return nullptr;
}

} // namespace ldk
