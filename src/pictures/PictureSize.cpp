/*
 * Works out the size of a picture fitted into a box and refuses sizes beyond the limits. Products
 * are formed in 64 bits, so 32-bit sides cannot overflow them.
 */
#include "pictures/PictureSize.h"

#include <limits>

#include "text/Errors.h"
#include "text/Numbers.h"
#include "text/Text.h"

namespace ldk {

namespace {

// Rounds num / den (den > 0) to the nearest integer, halves to even, exactly.
int64_t DivideHalfEven(int64_t num, int64_t den) {
  // Integer division cuts towards zero and leaves a negative remainder, which the test below does
  // not handle.
  if (num < 0)
    return RoundHalfEven(static_cast<double>(num) / static_cast<double>(den));
  int64_t q = num / den;
  int64_t r2 = (num % den) * 2;
  // Comparing twice the remainder with den finds the half exactly: 5 / 2 stays 2, while 7 / 2 goes
  // from 3 to 4.
  if (r2 > den || (r2 == den && (q & 1) != 0))
    ++q;
  return q;
}

int32_t ClampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

} // namespace

TImageSize FitSize(int32_t srcWidth, int32_t srcHeight, int32_t boxWidth, int32_t boxHeight) {
  // An empty source gives 0 x 0 and avoids a division by zero.
  if (srcWidth <= 0 || srcHeight <= 0)
    return {};
  // boxW / boxH < srcW / srcH, compared exactly on whole numbers.
  if (int64_t(boxWidth) * srcHeight < int64_t(srcWidth) * boxHeight)
    return {boxWidth, ClampToInt32(DivideHalfEven(int64_t(boxWidth) * srcHeight, srcWidth))};
  // For 2000 x 3000 in a box of 800 x 600, height limits: 600 * 2000 / 3000 gives 400 x 600.
  return {ClampToInt32(DivideHalfEven(int64_t(boxHeight) * srcWidth, srcHeight)), boxHeight};
}

void CheckCanvas(int32_t width, int32_t height, const std::string& target) {
  if (width < 1 || height < 1 || width > MaxCanvasSide || height > MaxCanvasSide ||
      int64_t(width) * height > MaxPicturePixels)
    throw Exception("Cannot create a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels for " + Quoted(target));
}

TImageSize CheckedPictureSize(TImageSize size, const std::string& name) {
  // The limit itself passes: 16384 x 16384 is exactly 2^28 pixels.
  if (int64_t(size.Width) * size.Height > MaxPicturePixels)
    throw Exception("Cannot load picture " + Quoted(name) + ": " + std::to_string(size.Width) + " x " +
                    std::to_string(size.Height) + " pixels is too large");
  return size;
}

} // namespace ldk
