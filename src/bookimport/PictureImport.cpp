// A folder of page pictures into a source folder: the pictures in the
// natural order of their names, each the next page. A picture of the
// book's page size that the page view and the player both show as it is
// (JPEG or PNG, upright, opaque, RGB or grey) goes in unchanged; any other
// is fitted into the page.
#include "bookimport/BookImport.h"

#include "bookimport/NaturalOrder.h"
#include "bookimport/PageCanvas.h"
#include "bookimport/SourceWriter.h"
#include "pictures/VipsRuntime.h"
#include "settings/ReadLimits.h"
#include "text/Errors.h"
#include "text/Text.h"

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace ldk {

namespace {

namespace fs = std::filesystem;

// The kinds of picture a page may be made of, by extension.
constexpr const char* PictureExtensions[] = {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tif", ".tiff", ".webp"};
// A page's picture stays within these, as a PDF page's does.
constexpr int32_t MaxSide = 12000;
constexpr int64_t MaxPixels = 60'000'000;

bool IsPictureName(const std::string& name) {
  const std::string ext = LowerAscii(ExtractFileExt(name));
  return std::find_if(std::begin(PictureExtensions), std::end(PictureExtensions),
                      [&](const char* known) { return ext == known; }) != std::end(PictureExtensions);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) throw Exception(path + ": cannot be read");
  return bytes;
}

// The picture as its header tells it, or why it does not read.
struct TPictureHeader {
  int32_t Width = 0, Height = 0;
  // It can go into the book as it is (at the book's page size).
  bool AsItIs = false;
  std::string Extension;
};

TPictureHeader ReadHeader(const std::string& path) {
  EnsureVips();
  try {
    const vips::VImage image = vips::VImage::new_from_file(path.c_str());
    TPictureHeader header;
    const int orientation = image.get_typeof(VIPS_META_ORIENTATION) != 0 ? image.get_int(VIPS_META_ORIENTATION) : 1;
    // A picture turned by its EXIF orientation shows with its sides swapped.
    const bool swapped = orientation >= 5 && orientation <= 8;
    header.Width = swapped ? image.height() : image.width();
    header.Height = swapped ? image.width() : image.height();
    const char* loader = nullptr;
    if (image.get_typeof("vips-loader") != 0) loader = image.get_string("vips-loader");
    const std::string kind = loader == nullptr ? "" : loader;
    const bool jpeg = kind.rfind("jpegload", 0) == 0, png = kind.rfind("pngload", 0) == 0;
    const VipsInterpretation colours = image.interpretation();
    header.AsItIs = (jpeg || png) && orientation == 1 && !image.has_alpha() &&
                    image.format() == VIPS_FORMAT_UCHAR &&
                    ((colours == VIPS_INTERPRETATION_sRGB && image.bands() == 3) ||
                     (colours == VIPS_INTERPRETATION_B_W && image.bands() == 1));
    header.Extension = png ? ".png" : ".jpg";
    return header;
  } catch (const vips::VError& e) {
    throw Exception(path + ": " + VipsMessage(e));
  }
}

// The folder's own name, also when given as "pages/" or ".".
std::string FolderName(const std::string& folder) {
  fs::path path = fs::absolute(folder).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  return path.filename().string();
}

} // namespace

bool IsSourceFolder(const std::string& folder) {
  std::error_code ec;
  return fs::exists(fs::path(folder) / "project.xml", ec) || fs::exists(fs::path(folder) / "book.xml", ec);
}

TImported ImportPictures(const std::string& folder, const std::string& out, const TImportOptions& options,
                         IImportListener& listener) {
  const std::string name = options.DisplayName.empty() ? folder : options.DisplayName;
  const std::string subject = name + ": ";
  std::vector<std::string> pictures;
  std::vector<std::string> others;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with(".") || !entry.is_regular_file(ec)) continue;
    (IsPictureName(file) ? pictures : others).push_back(file);
  }
  if (ec) throw Exception(subject + "cannot be read: " + ec.message());
  std::sort(pictures.begin(), pictures.end(), NaturalLess);
  std::sort(others.begin(), others.end(), NaturalLess);
  for (const std::string& file : others)
    listener.Warning(subject + file + ": not a picture (JPEG, PNG, GIF, BMP, TIFF or WebP), so it is no page");
  if (pictures.empty())
    throw Exception(subject + "no pictures (JPEG, PNG, GIF, BMP, TIFF or WebP) to make pages of");
  if (pictures.size() > TReadLimits::Pages)
    throw Exception(subject + "the folder has " + std::to_string(pictures.size()) + " pictures, more than the " +
                    std::to_string(TReadLimits::Pages) + " pages a book holds");
  const TPageSpan span = SpanOf(options.Pages, int64_t(pictures.size()), subject);
  pictures = std::vector<std::string>(pictures.begin() + span.First, pictures.begin() + span.First + span.Count);
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  // A picture's failure as the folder's: "FOLDER: page3.png: …".
  auto failed = [&](const std::exception& e) {
    const std::string message = MessageOf(e);
    listener.Warning(subject + (message.starts_with(base) ? message.substr(base.size()) : message) +
                     "; the page is left blank");
  };

  // The book's page: the first picture that reads, at its own size or as
  // high as asked, within a picture's bounds.
  std::vector<std::optional<TPictureHeader>> headers(pictures.size());
  size_t first = pictures.size();
  for (size_t i = 0; i < pictures.size() && first == pictures.size(); ++i) {
    try {
      headers[i] = ReadHeader(base + pictures[i]);
      first = i;
    } catch (const std::exception& e) {
      failed(e);
    }
  }
  if (first == pictures.size()) throw Exception(subject + "none of its pictures can be read");
  double width = headers[first]->Width, height = headers[first]->Height;
  if (options.Height > 0) {
    width *= options.Height / height;
    height = options.Height;
  }
  double scale = 1;
  if (std::max(width, height) > MaxSide) scale = MaxSide / std::max(width, height);
  if (width * scale * height * scale > double(MaxPixels))
    scale *= std::sqrt(double(MaxPixels) / (width * scale * height * scale));
  // Down where a bound made it smaller, so that the bound holds.
  const auto pixels = [&](double length) {
    return std::max<int32_t>(1, int32_t(scale < 1 ? std::floor(length * scale + 1e-9) : std::lround(length)));
  };
  const int32_t pageWidth = pixels(width), pageHeight = pixels(height);
  if (scale < 1)
    listener.Warning(subject + pictures[first] + ": pages of " + std::to_string(std::lround(width)) + " x " +
                     std::to_string(std::lround(height)) + " pixels are made " + std::to_string(pageWidth) + " x " +
                     std::to_string(pageHeight));

  TImported imported;
  imported.PageWidth = pageWidth;
  imported.PageHeight = pageHeight;
  imported.Title = TrimBlanks(options.Title);
  if (imported.Title.empty()) imported.Title = FolderName(folder);
  TSourceWriter writer(options.Template, out);
  writer.SetBook({imported.Title, "", "", options.RightToLeft, pageWidth, pageHeight});
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::string path = base + pictures[i];
    TSourcePage page;
    page.Extension = ".jpg";
    // Those before the first that reads were told of already.
    if (i < first) {
      page.Picture = BlankPage(pageWidth, pageHeight, options.Quality);
    } else {
      try {
        if (!headers[i]) headers[i] = ReadHeader(path);
        const TPictureHeader& header = *headers[i];
        if (header.AsItIs && header.Width == pageWidth && header.Height == pageHeight) {
          page.Picture = ReadBytes(path);
          page.Extension = header.Extension;
        } else {
          page.Picture = FittedPicture(path, pageWidth, pageHeight, writer.BackgroundColour(), options.Quality);
        }
      } catch (const std::exception& e) {
        failed(e);
        page.Picture = BlankPage(pageWidth, pageHeight, options.Quality);
      }
    }
    writer.AddPage(page);
    listener.Progress(int32_t(i + 1), int32_t(pictures.size()));
  }
  writer.Finish();
  imported.Pages = int32_t(pictures.size());
  return imported;
}

} // namespace ldk
