/*
 * Turns an unpacked book folder into one a browser can show from disk. The description is read
 * from the folder anew by both public functions, which share nothing but the files there: one
 * wraps it and the page texts in scripts, the other works out which names the page view reads,
 * deletes the rest and clears references to large pictures it dropped. Pruning rewrites only the
 * description, not the script made from it, so scripts written before pruning still name the
 * dropped pictures. Texts and scripts survive pruning, so the scripts can be written afterwards.
 */
#include "WebExport.h"

#include "pictures/PictureProbe.h"
#include "text/Errors.h"
#include "unpack/BookDescription.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

namespace ldk::tool {

namespace {

namespace fs = std::filesystem;
using TJson = nlohmann::ordered_json;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Cannot read \"" + path.string() + "\"");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a full disk shows up in the test below instead of being lost in
  // the destructor.
  out.close();
  if (!out) throw Exception("Cannot write \"" + path.string() + "\"");
}

TJson ReadDescription(const fs::path& files) {
  const fs::path path = files / BookDescriptionFile;
  try {
    return TJson::parse(ReadFile(path));
  } catch (const nlohmann::json::exception& e) {
    // Only JSON errors are reworded here; ReadFile's own failure passes through unchanged.
    throw Exception("\"" + path.string() + "\" is not a book description: " + e.what());
  }
}

// Text from the book may hold bytes that are not UTF-8: they become U+FFFD.
std::string Dumped(const TJson& value, int indent) {
  return value.dump(indent, ' ', false, TJson::error_handler_t::replace);
}

bool IsName(const TJson& value) { return value.is_string() && !value.get<std::string>().empty(); }

// Whether the page's large picture is sharper than its small one by enough
// to matter; one whose size cannot be read is kept.
bool LargeWorthIt(const fs::path& files, const TJson& page) {
  if (!IsName(page.value("picture", TJson()))) return false;
  // Without a small picture the large one is all the page has.
  if (!IsName(page.value("small", TJson()))) return true;
  try {
    const TImageSize large = ReadPictureSize((files / page["picture"].get<std::string>()).string());
    const TImageSize small = ReadPictureSize((files / page["small"].get<std::string>()).string());
    // Only widths count: beside a small picture 800 wide, a large one stays from 1000 on and goes
    // at 999.
    return large.Width >= LargeWorthKeeping * small.Width;
  } catch (const std::exception&) {
    return true;
  }
}

// The names the page view reads, the large pictures counted as LargeWorthIt says.
std::set<std::string> NamesRead(const fs::path& files, const TJson& book) {
  std::set<std::string> names = {BookDescriptionFile, BookScript, TextsScript};
  auto add = [&](const TJson& value) {
    if (IsName(value)) names.insert(value.get<std::string>());
  };
  const bool downloads = book.value("downloads", false);
  for (const TJson& page : book.value("pages", TJson::array())) {
    if (!page.is_object()) continue;
    add(page.value("small", TJson()));
    // Indexing a const object needs the key to exist, which LargeWorthIt has checked whenever it
    // gives true.
    if (LargeWorthIt(files, page)) add(page["picture"]);
    const TJson photo = page.value("photoThumbnail", TJson());
    add(IsName(photo) ? photo : page.value("thumbnail", TJson()));
    add(page.value("text", TJson()));
    add(page.value("words", TJson()));
    if (downloads) add(page.value("download", TJson()));
    for (const TJson& element : page.value("elements", TJson::array())) {
      if (!element.is_object()) continue;
      add(element.value("file", TJson()));
      add(element.value("preview", TJson()));
    }
  }
  if (downloads) add(book.value("download", TJson()));
  const TJson background = book.value("background", TJson());
  if (background.is_object()) add(background.value("picture", TJson()));
  return names;
}

} // namespace

void WriteBookScripts(const fs::path& files) {
  const TJson book = ReadDescription(files);
  WriteFile(files / BookScript, "window.LeafdeckBook = " + Dumped(book, -1) + ";\n");
  TJson texts = TJson::array();
  for (const TJson& page : book.value("pages", TJson::array())) {
    const TJson name = page.is_object() ? page.value("text", TJson()) : TJson();
    std::error_code ec;
    const fs::path path = IsName(name) ? files / name.get<std::string>() : fs::path();
    // Each page adds exactly one entry, null included, so an index here is the page's index in the
    // description: with no text on the second of three pages, the third stays at index 2.
    texts.push_back(IsName(name) && fs::is_regular_file(path, ec) ? TJson(ReadFile(path)) : TJson(nullptr));
  }
  WriteFile(files / TextsScript, "window.LeafdeckBookTexts = " + Dumped(texts, -1) + ";\n");
}

bool KeepPageViewFilesOnly(const fs::path& files) {
  TJson book = ReadDescription(files);
  if (IsName(book.value("movie", TJson()))) return true;
  // Must come before any deletion, since picture sizes are read from the files.
  const std::set<std::string> keep = NamesRead(files, book);
  std::vector<fs::path> folders;
  for (auto it = fs::recursive_directory_iterator(files); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(files).generic_string();
    // A link to a folder counts as a file here: the link itself is removed unless its name is
    // kept, and its target is untouched.
    if (it->is_directory() && !it->is_symlink()) {
      folders.push_back(it->path());
    } else if (!keep.contains(relative)) {
      std::error_code ec;
      fs::remove(it->path(), ec);
      if (ec) throw Exception("Cannot remove \"" + it->path().string() + "\": " + ec.message());
    }
  }
  // The deepest first, so that a folder emptied of folders goes too.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    // Errors are ignored: a folder that cannot be checked or removed just stays.
    std::error_code ec;
    if (fs::is_empty(*it, ec)) fs::remove(*it, ec);
  }
  bool changed = false;
  for (TJson& page : book["pages"]) {
    // Tests the same set that decided the deletions, so a large picture also named elsewhere, as
    // by an element, keeps its reference.
    if (page.is_object() && IsName(page.value("picture", TJson())) && !keep.contains(page["picture"])) {
      page["picture"] = nullptr;
      changed = true;
    }
  }
  if (changed) WriteFile(files / BookDescriptionFile, Dumped(book, 1) + "\n");
  return false;
}

} // namespace ldk::tool
