// leafdeck info [--json | --book-xml | --check] BOOK: what a book executable carries.
//
// Plain: the window title, the book's title, its chapters and pages, and
// every blob (owner, pair, offset, size). --json: every setting of the parsed
// project and book. --book-xml: the parsed book written back as a book XML.
// --check: the problems a reader's unpacking would meet (BookCheck).
#include "Tool.h"

#include "container/ProSaver.h"
#include "text/Errors.h"
#include "unpack/BookCheck.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace ldk::tool {

namespace {

using TJson = nlohmann::ordered_json;

// The generic lambda is compiled for each alternative of the variant, so a type added to
// TSettingValue must be convertible to JSON.
TJson ValueJson(const TSettingValue& value) {
  return std::visit([](const auto& v) { return TJson(v); }, value);
}

// Settings in declaration order; nested objects as objects, lists as arrays
// whose items name their class.
TJson ObjectJson(const TDeclaredObject& object, bool withClass) {
  // Starts as an object rather than null, so that an object without settings prints as {}. The
  // ordered JSON type keeps the keys in the order they are inserted, with "$class" first.
  TJson json = TJson::object();
  if (withClass) json["$class"] = object.ClassName();
  for (const TSettingInfo& s : object.Settings()) {
    if (s.Kind == TSettingKind::Object) {
      // A nested object goes without its class name; list items carry theirs.
      json[s.Name] = ObjectJson(s.Object(object), false);
    } else if (s.Kind == TSettingKind::List) {
      const TDeclaredList& list = s.List(object);
      TJson items = TJson::array();
      for (int i = 0; i < list.Count(); ++i) items.push_back(ObjectJson(*list.ItemAt(i), true));
      json[s.Name] = std::move(items);
    } else {
      json[s.Name] = ValueJson(s.Value(object));
    }
  }
  return json;
}

// One row of the blob table: the path to the settings object, the names of its two settings, and
// their values.
struct TBlobLine {
  std::string Owner;
  std::string Pair;
  int64_t Pos = 0;
  int64_t Size = 0;
};

// Integral alternatives, bool included, are widened to 64 bits. Text and floating-point values
// give 0, which CollectBlobs takes as "no blob" for a position.
int64_t AsInt64(const TSettingValue& value) {
  return std::visit(
      [](const auto& v) -> int64_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_integral_v<T>)
          return static_cast<int64_t>(v);
        else
          return 0;
      },
      value);
}

// Every pos_*/size_* pair with a blob, found by name in every settings object.
void CollectBlobs(const TDeclaredObject& object, const std::string& owner, std::vector<TBlobLine>& lines) {
  for (const TSettingInfo& s : object.Settings()) {
    if (s.Kind == TSettingKind::Object) {
      // The owner path grows with the recursion: item 2 of a list named L inside "book" is
      // reported as "book.L[2]", counting from 0.
      CollectBlobs(s.Object(object), owner + "." + s.Name, lines);
    } else if (s.Kind == TSettingKind::List) {
      const TDeclaredList& list = s.List(object);
      for (int i = 0; i < list.Count(); ++i)
        CollectBlobs(*list.ItemAt(i), owner + "." + s.Name + "[" + std::to_string(i) + "]", lines);
    } else {
      const std::string name = s.Name;
      // rfind with start 0 can match at the beginning alone, which makes it a prefix test.
      if (name.rfind("pos_", 0) != 0) continue;
      const int64_t pos = AsInt64(s.Value(object));
      // Position 0 means that the setting has no blob, so no row is made for it.
      if (pos == 0) continue;
      // Dropping the four characters of "pos_" leaves the shared ending: "pos_x" is paired with
      // "size_x". The partner is looked up in the same object, and a missing one is listed with
      // size 0 instead of hiding the blob.
      const std::string sizeName = "size_" + name.substr(4);
      const TSettingInfo* size = object.Settings().Find(sizeName);
      lines.push_back(TBlobLine{owner, name + "/" + sizeName, pos, size ? AsInt64(size->Value(object)) : 0});
    }
  }
}

// Needs an opener whose Open has succeeded, since project and book are dereferenced without a
// test.
void PrintSummary(const TProjectOpener& opener) {
  const TMBook& book = *opener.Book();
  const int pages = PageCount(book);
  std::string perChapter;
  // Page counts by chapter, joined with commas: chapters of 3 and 5 pages give "3, 5". They are
  // printed in brackets after the total when there is more than one chapter.
  for (int i = 0; i < book.Chapters->Count(); ++i)
    perChapter += (i == 0 ? "" : ", ") + std::to_string(book.Chapters->Items(i)->Pages->Count());
  std::cout << "Title: " << opener.Project()->exetitle << "\n";
  std::cout << "Book: " << book.title << "\n";
  std::cout << "Chapters: " << book.Chapters->Count() << "\n";
  std::cout << "Pages: " << pages;
  if (book.Chapters->Count() > 1) std::cout << " (" << perChapter << ")";
  std::cout << "\n";

  std::vector<TBlobLine> blobs;
  // Both trees add to one list, project rows first, so the count and the column widths cover them
  // together.
  CollectBlobs(*opener.Project(), "project", blobs);
  CollectBlobs(book, "book", blobs);
  std::cout << "Blobs: " << blobs.size() << "\n";
  // The starting widths are the lengths of the headings "owner" and "pair"; the loop widens them
  // to the longest entry, so the columns line up.
  size_t ownerWidth = 5, pairWidth = 4;
  for (const auto& b : blobs) {
    ownerWidth = std::max(ownerWidth, b.Owner.size());
    pairWidth = std::max(pairWidth, b.Pair.size());
  }
  if (blobs.empty()) return;
  // setw applies to the next output alone and is therefore repeated for each column, while left
  // and right stay in force until changed.
  std::cout << "  " << std::left << std::setw(static_cast<int>(ownerWidth)) << "owner" << "  "
            << std::setw(static_cast<int>(pairWidth)) << "pair" << "  " << std::right << std::setw(10)
            << "offset" << "  " << std::setw(10) << "size" << "\n";
  for (const auto& b : blobs)
    std::cout << "  " << std::left << std::setw(static_cast<int>(ownerWidth)) << b.Owner << "  "
              << std::setw(static_cast<int>(pairWidth)) << b.Pair << "  " << std::right << std::setw(10) << b.Pos
              << "  " << std::setw(10) << b.Size << "\n";
}

// Filled in by the command-line parser and read by RunInfo; with no flag set, the summary is
// printed.
struct TInfoOptions {
  std::string Book;
  bool Json = false;
  bool BookXml = false;
  bool Check = false;
};

// The problems pack would have warned of, from the packed book: one line a
// problem and a count on standard output; exit 1 when there is any.
void PrintCheck(const TProjectOpener& opener) {
  // Works on the opened book and changes nothing in it. The count is printed and flushed even when
  // there are no problems, and the same text becomes the exception's message when there are some.
  const std::vector<TBookProblem> problems = CheckBook(opener);
  for (const TBookProblem& p : problems) std::cout << "warning: " << p.Line() << "\n";
  const std::string count = WarningCount(problems.size());
  std::cout << count << "\n" << std::flush;
  if (!problems.empty()) throw Exception(count);
}

void RunInfo(const TInfoOptions& options) {
  TProjectOpener opener;
  try {
    opener.Open(options.Book);
  } catch (const std::exception& e) {
    // RaiseOpenError throws on every path, so the code below runs with an opened book.
    RaiseOpenError(options.Book, e);
  }
  if (options.Check) {
    PrintCheck(opener);
  } else if (options.BookXml) {
    std::cout << SaveBookToXmlText(*opener.Book());
  } else if (options.Json) {
    TJson json = TJson::object();
    json["project"] = ObjectJson(*opener.Project(), false);
    json["book"] = ObjectJson(*opener.Book(), false);
    // Indented by 2, with non-ASCII text left as it is. The replace handler puts U+FFFD in place
    // of invalid UTF-8; the default handler would throw and lose the whole output.
    std::cout << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    PrintSummary(opener);
  }
}

} // namespace

void AddInfoCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand("info", "Shows what a book executable carries: title, pages and blobs.");
  // Shared with the callback, which runs after this function has returned. The options bind to the
  // members by reference, so a local struct would leave them dangling.
  auto options = std::make_shared<TInfoOptions>();
  cmd->add_option("BOOK", options->Book, "The book executable")->required();
  auto* json = cmd->add_flag("--json", options->Json,
                             "Print every setting of the parsed project and book as JSON");
  auto* xml = cmd->add_flag("--book-xml", options->BookXml,
                            "Print the parsed book written back as a book XML document");
  auto* check = cmd->add_flag("--check", options->Check,
                              "Report what a reader's unpacking would meet, as pack warns of it; exit 1 if anything");
  // The three output modes exclude one another, so the order of the tests in RunInfo never has to
  // settle a conflict.
  json->excludes(xml);
  check->excludes(json);
  check->excludes(xml);
  cmd->callback([options] { RunInfo(*options); });
}

} // namespace ldk::tool
