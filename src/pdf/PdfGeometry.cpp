/*
 * Converts between a PDF page's own coordinates, which start at the bottom and may be rotated, and
 * the upright page seen from its top-left corner, and works out picture sizes in pixels. ShapeOf
 * and ToUpright both go through NormalRotation, so the size of a page and the boxes on it turn
 * alike. PictureSizeOf takes an upright shape, such as ShapeOf gives, finds a scale in pixels per
 * point, lowers it to meet the bounds and words a warning when it did.
 */
#include "pdf/PdfGeometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ldk {

namespace {

// Points with at most two decimals, "." whatever the locale.
std::string PointsText(double points) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, points, std::chars_format::fixed, 2);
  // A number too long for the buffer, such as 1e300, becomes "?".
  if (error != std::errc())
    return "?";
  std::string text(buffer, end);
  // The two decimals guarantee a ".", where the loop stops at the latest: "100.00" becomes "100."
  // and then "100", its own zeros untouched.
  while (text.back() == '0')
    text.pop_back();
  if (text.back() == '.')
    text.pop_back();
  return text;
}

} // namespace

int32_t NormalRotation(int64_t rotate) {
  // Division and remainder keep the sign in C++: -90 gives -1, raised to 3, so 270. 450 gives 5 %
  // 4 = 1, so 90, and an angle between quarters is cut towards zero, 45 becoming 0.
  int64_t quarters = (rotate / 90) % 4;
  if (quarters < 0)
    quarters += 4;
  return int32_t(quarters * 90);
}

TPdfPageShape ShapeOf(const TPdfFrame& frame) {
  const double width = std::fabs(frame.Right - frame.Left);
  const double height = std::fabs(frame.Top - frame.Bottom);
  const int32_t rotation = NormalRotation(frame.Rotation);
  // A quarter turn swaps the sides: 612 x 792 becomes 792 x 612.
  if (rotation == 90 || rotation == 270)
    return {height, width, rotation};
  return {width, height, rotation};
}

TPdfBox ToUpright(const TPdfFrame& frame, double x0, double y0, double x1, double y1) {
  // A frame may name its corners in either order, so they are sorted before anything is measured
  // from them.
  const double left = std::min(frame.Left, frame.Right);
  const double right = std::max(frame.Left, frame.Right);
  const double bottom = std::min(frame.Bottom, frame.Top);
  const double top = std::max(frame.Bottom, frame.Top);
  // The point's place from the unrotated page's top-left corner (u right, v
  // down), then turned with the page.
  auto place = [&](double x, double y, double& outX, double& outY) {
    const double u = x - left;
    const double v = top - y;
    switch (NormalRotation(frame.Rotation)) {
    case 90:
      // On a 612 x 792 page from the origin, the point (72, 720) has u = 72 and v = 72. Turned
      // clockwise it lands at x = 792 - 72 = 720, y = 72, near the top right of the upright page.
      outX = (top - bottom) - v;
      outY = u;
      break;
    case 180:
      outX = (right - left) - u;
      outY = (top - bottom) - v;
      break;
    case 270:
      outX = v;
      outY = (right - left) - u;
      break;
    default:
      outX = u;
      outY = v;
    }
  };
  double ax, ay, bx, by;
  place(x0, y0, ax, ay);
  place(x1, y1, bx, by);
  // Turning can exchange which corner is left or upper, so the box is rebuilt from the smaller
  // coordinates and the absolute differences.
  return {std::min(ax, bx), std::min(ay, by), std::fabs(bx - ax), std::fabs(by - ay)};
}

TPictureSize PictureSizeOf(const TPdfPageShape& shape, const TPdfRender& render) {
  TPictureSize size;
  if (!(shape.Width > 0) || !(shape.Height > 0))
    return size;
  double scale = render.Height > 0 ? render.Height / shape.Height : render.Dpi / 72.0;
  // With both sides given, the smaller scale fits the page inside them and keeps its proportions.
  if (render.Width > 0 && render.Height > 0)
    scale = std::min(render.Width / shape.Width, render.Height / shape.Height);
  const double asked = scale;
  const double side = std::max(shape.Width, shape.Height) * scale;
  // 612 x 792 points at 144 dpi have scale 2 and a long side of 1584. With MaxSide 1000 the scale
  // drops to 2 * 1000 / 1584 = 1.2626, which gives 772 x 1000.
  if (render.MaxSide > 0 && side > render.MaxSide)
    scale *= render.MaxSide / side;
  // Measured after the side bound, so the scale is lowered further only if still needed. Pixels
  // grow with the square of the scale, hence the root: four times too many halve it.
  const double pixels = shape.Width * scale * shape.Height * scale;
  if (render.MaxPixels > 0 && pixels > double(render.MaxPixels))
    scale *= std::sqrt(double(render.MaxPixels) / pixels);
  // A shape no page has (a side of 1e-310 points beside one of 500) gives
  // no scale: no picture.
  if (!std::isfinite(scale) || !(scale > 0))
    return size;
  // Rounded to the nearest pixel, but down where a bound made it smaller,
  // so that the bound holds.
  const auto pixelsOf = [&](double length) {
    // The small addition keeps a product like 999.9999999999, meant to be 1000, from losing a
    // pixel to floor. A very thin page still gets one pixel.
    const double exact = length * scale;
    return std::max<int32_t>(1, int32_t(scale < asked ? std::floor(exact + 1e-9) : std::round(exact)));
  };
  size.Width = pixelsOf(shape.Width);
  size.Height = pixelsOf(shape.Height);
  if (scale < asked) {
    const auto wanted = [&](double length) { return std::to_string(std::lround(length * asked)); };
    size.Warning = "a page of " + PointsText(shape.Width) + " x " + PointsText(shape.Height) +
                   " points is drawn at " + std::to_string(size.Width) + " x " + std::to_string(size.Height) +
                   " pixels instead of " + wanted(shape.Width) + " x " + wanted(shape.Height);
  }
  return size;
}

} // namespace ldk
