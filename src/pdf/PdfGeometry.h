#pragma once
// From a PDF page's own coordinates to the upright page of the model, and
// the size a page's picture is drawn at. Pure functions: the worker and the
// tests share them.
#include <cstdint>
#include <string>

#include "pdf/PdfModel.h"

namespace ldk {

// A page as the file states it: the visible box in default user space
// (points, y upwards; the crop box within the media box) and its /Rotate.
struct TPdfFrame {
  double Left = 0;
  double Bottom = 0;
  double Right = 612;
  double Top = 792;
  int32_t Rotation = 0;
};

// /Rotate as a viewer applies it: whole quarter turns, clockwise, so that
// -90 is 270 and 45 is 0.
int32_t NormalRotation(int64_t rotate);

// The page's upright size and its rotation.
TPdfPageShape ShapeOf(const TPdfFrame& frame);

// The rectangle (left, bottom, right, top) of user space, in either order,
// as a box of the upright page.
TPdfBox ToUpright(const TPdfFrame& frame, double x0, double y0, double x1, double y1);

// The pixel size a page of the shape is drawn at for render, and the
// warning when the bounds made it smaller than asked (else empty).
struct TPictureSize {
  int32_t Width = 0;
  int32_t Height = 0;
  std::string Warning;
};
// 0 x 0 for a shape that gives no finite scale.
TPictureSize PictureSizeOf(const TPdfPageShape& shape, const TPdfRender& render);

} // namespace ldk
