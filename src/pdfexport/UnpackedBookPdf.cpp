/*
 * Gathers into FInput what WriteBookPdf needs for a whole book, partly as values and partly as
 * callbacks that fetch a page's words or large picture when asked. The constructor opens the
 * container and reads the description; the callbacks then use the object's own fields, so they
 * hold only while it lives. Write produces the partial file, after which the caller settles it
 * with Keep or Discard.
 */
#include "pdfexport/UnpackedBookPdf.h"

#include "book/MProjects.h"
#include "container/Layout.h"
#include "container/PageFileTable.h"
#include "container/ProSaver.h"
#include "pdf/PageWords.h"
#include "project/LdkProjects.h"
#include "text/Errors.h"
#include "unpack/BookDescription.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace ldk {

namespace {

namespace fs = std::filesystem;

// No page's picture is larger (as the document reads the unpacked ones).
constexpr uint64_t MaxPictureBytes = uint64_t(512) << 20;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Cannot read \"" + path.string() + "\"");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) throw Exception("Cannot read \"" + path.string() + "\"");
  return text;
}

} // namespace

// The suffix leaves the partial file in the target's own folder, so the rename in Keep stays
// within one folder: "a.pdf" is written as "a.pdf.partial".
std::string PartialPdfPath(const std::string& out) { return out + ".partial"; }

void RefuseFolderTarget(const std::string& out) {
  // With an error code, a path that does not exist or cannot be examined counts as no folder and
  // passes.
  std::error_code ec;
  if (fs::is_directory(out, ec)) throw Exception("Cannot write \"" + out + "\": it is a folder");
}

std::string DescribedTitle(const std::string& files) {
  try {
    const nlohmann::json book = nlohmann::json::parse(ReadText(fs::path(files) / BookDescriptionFile));
    if (book.is_object() && book.contains("title") && book["title"].is_string()) return book["title"];
  } catch (const std::exception&) {
    // No title then.
  }
  return "";
}

TUnpackedBookPdf::TUnpackedBookPdf(const std::string& book, const std::string& files)
    : FOpener(std::make_unique<TProjectOpener>()) {
  FOpener->Open(book);
  // Flattens the chapters into one list, so a page index counts through the book: after a first
  // chapter of 3 pages, the second starts at index 3. The pointers are borrowed from the book
  // FOpener holds.
  for (int c = 0; c < FOpener->Book()->Chapters->Count(); ++c) {
    const TMPages& list = *FOpener->Book()->Chapters->Items(c)->Pages;
    for (int i = 0; i < list.Count(); ++i) FPages.push_back(list.Items(i));
  }
  const TLdkProject& project = *FOpener->Project();

  FInput.Files = files;
  FInput.Description = ReadText(fs::path(files) / BookDescriptionFile);
  const std::string toc = std::string(project.toc->filename);
  try {
    FInput.ContentsFile = (fs::path(files) / layout::Toc(toc.empty() ? "toc.xml" : toc)).string();
  } catch (const std::exception&) {
    // A name the unpacking refuses was never written.
  }
  FInput.Metadata.Subject = std::string(project.tag_description);
  FInput.Metadata.Keywords = std::string(project.tag_keywords);
  FInput.Metadata.Creator = std::string("Leafdeck ") + LEAFDECK_VERSION;
  FInput.Metadata.Language = std::string(FOpener->Book()->lang);
  // A page's words where the book keeps their places (its words file, as a
  // book made from a PDF has it), in the page's units: the book's page size.
  const nlohmann::json description = nlohmann::json::parse(FInput.Description, nullptr, false);
  // Text that is not valid JSON parses here to a discarded value instead of raising, and leaves
  // the page size at 0 and no words files.
  if (description.is_object()) {
    FPageWidth = description.value("pageWidth", 0.0);
    FPageHeight = description.value("pageHeight", 0.0);
    // Each page adds an entry, empty when it names no words file, so that positions here match
    // page indexes.
    if (description.contains("pages") && description["pages"].is_array())
      for (const nlohmann::json& page : description["pages"])
        FWordsFiles.push_back(page.is_object() && page.contains("words") && page["words"].is_string()
                                  ? page["words"].get<std::string>()
                                  : std::string());
  }
  FInput.Words = [this, files](int index) -> std::optional<std::vector<TTextRun>> {
    if (index < 0 || size_t(index) >= FWordsFiles.size() || FWordsFiles[size_t(index)].empty()) return std::nullopt;
    try {
      const fs::path name = fs::path(files) / FWordsFiles[size_t(index)];
      // Checked before reading, so an oversized file is never loaded; it is passed over without a
      // warning, while a missing one raises here and is warned of below.
      if (fs::file_size(name) > TPageWordsLimits::Bytes) return std::nullopt;
      std::vector<TTextRun> runs;
      // Places are scaled from PageWordsUnit to the page: an X of half that unit on a page 600
      // wide becomes 300.
      for (const TPlacedWord& word : DecodePageWords(ReadText(name)).Words)
        runs.push_back({word.Text, word.X * FPageWidth / PageWordsUnit, word.Y * FPageHeight / PageWordsUnit,
                        word.Width * FPageWidth / PageWordsUnit, word.Height * FPageHeight / PageWordsUnit});
      return runs;
    } catch (const std::exception& e) {
      // Null outside Write, when the callback is reached through Input().
      if (FListener != nullptr)
        FListener->Warning("page " + std::to_string(index + 1) + ": its words file cannot be read (" +
                           MessageOf(e) + "), so its text is laid over it");
      return std::nullopt;
    }
  };
  FInput.LargePicture = [this](int index) -> std::optional<std::string> {
    if (index < 0 || size_t(index) >= FPages.size()) return std::nullopt;
    const TPageFile large = PageFileOf(*FPages[size_t(index)], TPageFileRole::LargePicture);
    // Position 0 means the page has no large picture. Errors past this point are not caught,
    // unlike those of the words.
    if (large.Pos == 0) return std::nullopt;
    const std::string what = "the picture of page " + std::to_string(index + 1);
    const TBlobRange blob = FOpener->SizeBlob(large.Pos, large.Size, what);
    if (blob.Length > MaxPictureBytes)
      throw Exception("the picture of " + std::to_string(blob.Length) + " bytes is too large");
    return FOpener->File().Read(blob, what);
  };
}

// Defined here, where TProjectOpener is a complete type, as the unique_ptr needs to delete it.
TUnpackedBookPdf::~TUnpackedBookPdf() = default;

int TUnpackedBookPdf::Write(const std::string& out, IBookPdfListener& listener) const {
  RefuseFolderTarget(out);
  const std::string partial = PartialPdfPath(out);
  FListener = &listener;
  try {
    const int count = WriteBookPdf(FInput, partial, listener);
    FListener = nullptr;
    return count;
  } catch (...) {
    // Cleared on both ways out, since the listener is the caller's and may not outlive the call.
    FListener = nullptr;
    ::unlink(partial.c_str());
    throw;
  }
}

void TUnpackedBookPdf::Keep(const std::string& out) {
  std::error_code ec;
  fs::rename(PartialPdfPath(out), out, ec);
  if (ec) {
    Discard(out);
    throw Exception("Cannot write \"" + out + "\": " + ec.message());
  }
}

void TUnpackedBookPdf::Discard(const std::string& out) { ::unlink(PartialPdfPath(out).c_str()); }

} // namespace ldk
