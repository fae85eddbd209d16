#pragma once
// The benchmark's book: page pictures generated with libvips (JPEG pages
// with a headline, text columns and photographs; every n-th page a PNG
// diagram page), cached in the build tree, and containers that carry them
// the way `leafdeck pack` lays one out.
#include <cstdint>
#include <string>
#include <vector>

namespace ldk::bench {

struct TBookShape {
  int Pages = 100;
  int PngEvery = 10; // every n-th page (counting from the 5th) is a PNG; 0: none
  int Width = 1600;
  int Height = 2263;
  int Quality = 85;
};

struct TBenchPage {
  std::string Large;   // the page's large picture
  std::string Element; // its first element: the page at page size
  bool Png = false;
};

struct TBenchBook {
  TBookShape Shape;
  std::string Folder;
  std::vector<TBenchPage> Pages;
  // Page geometry of the book XML: thumbnails of 113 x 160.
  int PageWidth = 565;
  int PageHeight = 800;
  double ThumbScale = 0.2;
};

// Generates what cacheRoot lacks for shape and returns the book.
TBenchBook PrepareBook(const std::string& cacheRoot, const TBookShape& shape);

// What a container carries beside the pages' pictures and texts: each
// page's first element (the page at page size, which the unpacking makes
// pictures of) and a word that only the last page's text has.
struct TContainerExtras {
  bool Elements = true;
  std::string LastPageWord;
};

// Writes a container with the first pageCount pages of book to path. With
// downloadBytes > 0 the book also carries a download file of that size,
// left as a hole in the file so that it costs no disk. Without elements the
// pages carry their large picture and search text only.
void WriteContainer(const TBenchBook& book, const std::string& path, int pageCount, uint64_t downloadBytes = 0,
                    const TContainerExtras& extras = {});

std::string ReadWhole(const std::string& path);
void WriteWhole(const std::string& path, const std::string& bytes);

} // namespace ldk::bench
