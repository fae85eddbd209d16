#pragma once
// The sizes of one picture made so far, each kept as a source for smaller
// ones: the decoded picture first, then every whole-picture size asked for.
// A picture is resampled from the smallest level that still holds enough
// detail, so each reduction costs little more than its output.
#include <cstdint>
#include <vector>

#include "pictures/PicturePlanes.h"

namespace ldk {

class TPlaneLevels {
public:
  bool Empty() const { return FLevels.empty(); }
  // The first level: the decoded picture.
  void Add(TLevel level) { FLevels.push_back(std::move(level)); }

  // The smallest level at least width x height, else the largest.
  const TLevel& Source(int32_t width, int32_t height) const;
  // The window of the whole picture scaled to width x height.
  TPlanes Resampled(int32_t width, int32_t height, const TWindow& window) const;
  // The whole picture at width x height, kept as a source for smaller ones.
  // The reference stays valid until the next call.
  const TLevel& Level(int32_t width, int32_t height);

private:
  std::vector<TLevel> FLevels;
};

} // namespace ldk
