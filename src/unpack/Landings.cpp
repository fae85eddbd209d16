/*
 * Landings stay in the order they came, cut into passes within which pages never go down, so each
 * pass can be searched by halves.
 */
#include "unpack/Landings.h"

#include <algorithm>

namespace ldk {

void TLandings::Add(TLanding landing) {
  // Pages 0, 0, 1, 0 make passes beginning at 0 and 3.
  if (FAll.empty() || landing.Page < FAll.back().Page) FPasses.push_back(FAll.size());
  if (landing.State == TLandingState::Failed) FLost.insert(landing.Relative);
  FAll.push_back(std::move(landing));
}

const TLanding* TLandings::Find(int page, TPageFileRole role, int element) const {
  // The earliest pass with a match wins.
  for (size_t p = 0; p < FPasses.size(); ++p) {
    const auto begin = FAll.begin() + std::ptrdiff_t(FPasses[p]);
    const auto end = p + 1 < FPasses.size() ? FAll.begin() + std::ptrdiff_t(FPasses[p + 1]) : FAll.end();
    auto it = std::lower_bound(begin, end, page, [](const TLanding& landing, int n) { return landing.Page < n; });
    for (; it != end && it->Page == page; ++it)
      if (it->Role == role && it->Element == element) return &*it;
  }
  return nullptr;
}

} // namespace ldk
