/*
 * Writes a book file whose pages share one JPEG picture, encoded once and added as a separate blob
 * for each page. The shorter entry points fill in a prefix or extras and end in the overload that
 * takes TPagedBookExtras. There the blobs are added before the XML is finished, because the XML
 * quotes the position and size each blob received.
 */
#include "support/PagedBook.h"

#include "support/ContainerBuilder.h"

#include <vips/vips8>

namespace ldk::test {

std::string WritePagedBook(const std::string& path, int pageCount, const std::string& title) {
  // The literal is split because a hex escape takes in every hex digit that follows, and the E of
  // ELF is one.
  return WritePagedBookBehind(path, "\x7f" "ELF player stand-in", pageCount, title);
}

std::string WritePagedBookBehind(const std::string& path, const std::string& prefix, int pageCount,
                                 const std::string& title, const std::string& startMovie) {
  TPagedBookExtras extras;
  extras.StartMovie = startMovie;
  return WritePagedBookBehind(path, prefix, pageCount, title, extras);
}

std::string WritePagedBookWith(const std::string& path, int pageCount, const std::string& title,
                               const TPagedBookExtras& extras) {
  return WritePagedBookBehind(path, "\x7f" "ELF player stand-in", pageCount, title, extras);
}

std::string WritePagedBookBehind(const std::string& path, const std::string& prefix, int pageCount,
                                 const std::string& title, const TPagedBookExtras& extras) {
  // libvips accepts repeated initialisation, so each book can start it without knowing whether an
  // earlier one did.
  if (VIPS_INIT("leafdeck-test") != 0) throw std::runtime_error("libvips failed to start");
  // Noise compresses badly and decodes slowly enough to give the unpacking
  // some real work per page.
  vips::VImage page = vips::VImage::gaussnoise(565, 800, vips::VImage::option()->set("mean", 128.0))
                          .cast(VIPS_FORMAT_UCHAR)
                          .bandjoin({vips::VImage::black(565, 800) + 90, vips::VImage::black(565, 800) + 40})
                          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  void* buffer = nullptr;
  size_t length = 0;
  page.write_to_buffer(".jpg", &buffer, &length, vips::VImage::option()->set("Q", 85));
  // The encoder allocated the buffer through GLib, so the bytes are copied into a string and the
  // buffer is released with g_free.
  const std::string jpeg(static_cast<const char*>(buffer), length);
  g_free(buffer);

  TContainerBuilder builder(prefix);
  std::string pages;
  for (int i = 0; i < pageCount; ++i) {
    // The file grows with pageCount although the pictures are equal, and each page has its own
    // position.
    TBlobPair pair = builder.AddBlob(jpeg);
    const std::string n = std::to_string(i + 1);
    std::string text;
    // An empty string within the list still counts as a text: it adds a blob of size 4, just the
    // length field. Only pages past the list's end go without the attributes.
    if (static_cast<size_t>(i) < extras.PageTexts.size()) {
      const TBlobPair t = builder.AddBlob(extras.PageTexts[static_cast<size_t>(i)]);
      text = " searchtxt=\"res/pages/text_" + n + ".txt\" pos_search_=\"" + std::to_string(t.Pos) +
             "\" size_search_=\"" + std::to_string(t.Size) + "\"";
    }
    // Only mobilefile2 has a blob behind it; the other two picture names carry no position or
    // size. Page names count from 1, so index 0 becomes page_1.jpg.
    pages += "<page mobilefile1=\"res/mobile/p.jpg\" mobilefile2=\"res/pages/page_" + n +
             ".jpg\" photoviewthumb=\"res/pages/t.jpg\" pos_mobilefile2=\"" + std::to_string(pair.Pos) +
             "\" size_mobilefile2=\"" + std::to_string(pair.Size) + "\"" + text + "><elem/></page>";
  }
  const std::string book = XmlDocument("<book pagewidth=\"565\" pageheight=\"800\" thumbscale=\"0.2\">"
                                       "<Chapters><chapter><Pages>" + pages +
                                       "</Pages></chapter></Chapters></book>");
  std::string preloader;
  if (!extras.StartMovie.empty()) {
    const TBlobPair movie = builder.AddBlob(extras.StartMovie);
    preloader = "<preloader><filename>book.swf</filename><pos_>" + std::to_string(movie.Pos) + "</pos_><size_>" +
                std::to_string(movie.Size) + "</size_></preloader>";
  }
  // The title goes in as it stands and must already be valid XML text.
  const std::string project = XmlDocument("<project><exetitle>" + title + "</exetitle>" + preloader + "</project>");
  builder.WriteTo(path, book, project);
  return path;
}

} // namespace ldk::test
