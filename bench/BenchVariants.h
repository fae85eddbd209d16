#pragma once
// What the benchmark measures, each run in a child process of its own so
// that its peak memory is its own: the variants print "key value" lines.
#include "BenchBook.h"

#include <map>
#include <string>
#include <vector>

namespace ldk::bench {

struct TVariantOptions {
  int Workers = 1;      // page workers of the unpacking
  int QualityPages = 20;
};

// (a) The naive pipeline: per page the large picture and the first element
// are copied to files, then GetImageSize decodes the element, and
// ScaleToFit 800, ScaleToFit 200 and the page thumbnail each decode the
// large picture again: four full decodes, one thread.
void RunNaive(const TBenchBook& book, int pages);
// (b), (c) The unpacking itself: TProjectOpener Open and Split over a
// container of the book, with options.Workers page workers. Per page: the
// time between successive progress messages.
void RunUnpack(const TBenchBook& book, const std::string& container, int pages, const TVariantOptions& options);
// The page pictures alone, without the unpacking around them: each page's
// large picture from memory through TPagePicture, on threads threads.
void RunPictures(const TBenchBook& book, int pages, int threads);
// (d) The floor: libjpeg-turbo decodes each JPEG page reduced in the decoder
// to the smallest size that still covers the 800 box, a bilinear resample
// makes the three pictures, libjpeg-turbo and libpng encode them, and they
// are written to files. One thread.
void RunFloor(const TBenchBook& book, int pages);
// PSNR of the 800-box pictures against a full-resolution Lanczos-3 reference.
void RunQuality(const TBenchBook& book, const TVariantOptions& options);
// The unpacking of a book that carries a 1 GiB download file (a hole in a
// temporary container), for its peak memory.
void RunLargeDownload(const TBenchBook& book, const TVariantOptions& options);

} // namespace ldk::bench
