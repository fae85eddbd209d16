/*
 * Keeps a growing list of sizes of one picture and makes each new size from a level already there.
 * Level first looks for an exact match, otherwise resamples from the level that Source picks and
 * appends the result, which later calls can then start from. Resampled alone stores nothing.
 */
#include "pictures/PlaneLevels.h"

#include <algorithm>

namespace ldk {

const TLevel& TPlaneLevels::Source(int32_t width, int32_t height) const {
  // At least one level must have been added before. The first one stays chosen when none is large
  // enough; with 4000x3000, 2000x1500 and 1000x750, a request for 900x600 gets the last.
  const TLevel* best = &FLevels.front();
  for (const TLevel& level : FLevels)
    if (level.Width >= width && level.Height >= height &&
        (best->Width < width || best->Height < height ||
         int64_t(level.Width) * level.Height < int64_t(best->Width) * best->Height))
      best = &level;
  return *best;
}

TPlanes TPlaneLevels::Resampled(int32_t width, int32_t height, const TWindow& window) const {
  const TLevel& source = Source(width, height);
  TPlanes planes;
  planes.Colour = source.Planes.Colour;
  // Each plane brings its own extent, since subsampled chroma planes differ in size from the
  // first; the extent lists run parallel to the planes.
  for (size_t i = 0; i < source.Planes.Planes.size(); ++i)
    planes.Planes.push_back(LanczosResample(source.Planes.Planes[i], source.ExtentWidth[i], source.ExtentHeight[i],
                                            width, height, window));
  return planes;
}

const TLevel& TPlaneLevels::Level(int32_t width, int32_t height) {
  // Only a level whose every plane has that size (not a decoded one with
  // subsampled chroma) can be taken as it is.
  for (const TLevel& level : FLevels)
    if (level.Width == width && level.Height == height &&
        std::all_of(level.Planes.Planes.begin(), level.Planes.Planes.end(),
                    [&](const TPlane& p) { return p.Width == width && p.Height == height; }))
      return level;
  TLevel level;
  level.Width = width;
  level.Height = height;
  level.Planes = Resampled(width, height, TWindow{0, 0, width, height});
  level.ExtentWidth.assign(level.Planes.Planes.size(), width);
  level.ExtentHeight.assign(level.Planes.Planes.size(), height);
  // Appending may move the levels in memory, which invalidates references handed out earlier.
  FLevels.push_back(std::move(level));
  return FLevels.back();
}

} // namespace ldk
