// leafdeck pack SRC OUT [--player EXE]: builds a book executable from a
// source folder laid out like an unpacked work folder, or from a PDF or a
// folder of page pictures (pack/DocumentSource.h); pack/PackBook.h does the
// packing. While a document is made into pages a progress bar shows on a
// terminal (ImportProgress.h). Each problem a reader would meet is one line
// on standard error, then their count; the summary line goes to standard
// output.
#include "ImportProgress.h"
#include "Tool.h"

#include "pack/DocumentSource.h"
#include "pack/PackBook.h"
#include "pack/SourceFolder.h"
#include "text/Errors.h"
#include "workfolder/uPathGetter.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace ldk::tool {

namespace {

namespace fs = std::filesystem;

struct TPackOptions {
  std::string Src, Out, Player;
  bool Strict = false;
  bool Quiet = false;
  // A file whose first line is the PDF's password ("-": standard input).
  std::string PasswordFile;
  TDocumentOptions Document;
};

// The first line of file (or of standard input for "-"), without its end.
std::string ReadPasswordFile(const std::string& file) {
  std::string line;
  if (file == "-") {
    std::getline(std::cin, line);
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Exception("Cannot read the password file \"" + file + "\": " + std::strerror(errno));
    std::getline(in, line);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

class TWarningPrinter : public IPackListener {
public:
  // Warnings of the document's import, printed as they came.
  explicit TWarningPrinter(size_t before) : FBefore(before) {}
  void Checked(const std::vector<TBookProblem>& problems) override {
    // A Ctrl-C while the container was written: the book is not put in place.
    if (TInterruptRequest::Asked()) throw Exception("interrupted: no book written");
    for (const TBookProblem& p : problems) std::cerr << "warning: " << p.Line() << "\n";
    const size_t count = FBefore + problems.size();
    if (count > 0) std::cerr << WarningCount(count) << "\n" << std::flush;
  }

private:
  size_t FBefore;
};

// Where the template of a book made from a document is: beside the tool in
// the build tree, under share/ once installed.
std::string TemplateFolder() {
  const std::vector<std::string> candidates = {ToolFolder() + "leafdeck-template/",
                                               ToolFolder() + "../share/leafdeck/template/"};
  std::error_code ec;
  for (const std::string& folder : candidates)
    if (fs::is_regular_file(folder + "project.xml", ec) && fs::is_regular_file(folder + "book.xml", ec))
      return folder;
  throw Exception("The template of a book made from a document is missing: neither \"" + candidates[0] +
                  "\" nor \"" + candidates[1] + "\" holds project.xml and book.xml");
}

void RunPack(TPackOptions options) {
  const auto start = std::chrono::steady_clock::now();
  if (!options.PasswordFile.empty()) options.Document.Password = ReadPasswordFile(options.PasswordFile);
  const bool document = IsDocument(options.Src);
  if (!document && !options.Document.Given().empty())
    throw Exception(options.Document.Given() + ": for a PDF or a folder of pictures, and \"" + options.Src +
                    "\" is a source folder");
  TPackRequest request;
  request.Out = options.Out;
  request.Player = options.Player;
  if (request.Player.empty()) {
    request.Player = DefaultPlayerPath();
    std::error_code ec;
    if (!fs::is_regular_file(request.Player, ec))
      throw Exception("No player at \"" + request.Player + "\"; build leafdeck-player or name one with --player");
  }
  request.Scratch = GetSystemTempPath();
  request.Strict = options.Strict;

  std::optional<TSourceFolder> folder;
  std::optional<TDocumentSource> made;
  size_t importWarnings = 0;
  // A Ctrl-C or a SIGTERM stops the making at the next page, or the
  // packing before the book is put in place, so that nothing stays behind.
  const TInterruptRequest interrupt;
  if (document) {
    TDocumentRequest asked;
    asked.Src = options.Src;
    asked.Out = options.Out;
    asked.Template = TemplateFolder();
    asked.Options = options.Document;
    TImportProgress progress(!options.Quiet && ::isatty(2) == 1);
    made.emplace(asked, progress);
    progress.EndBar();
    importWarnings = progress.Warnings();
  } else {
    folder.emplace(options.Src);
  }
  IPackSource& source = made ? static_cast<IPackSource&>(*made) : *folder;
  request.EarlierWarnings = importWarnings;
  TWarningPrinter printer(importWarnings);
  const TPackResult packed = PackBook(source, request, printer);
  if (!options.Quiet)
    std::cout << SummaryLine(options.Out, packed.Pages, packed.Bytes, "packed", std::chrono::steady_clock::now() - start)
              << "\n";
}

} // namespace

void AddPackCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "pack", "Builds a book executable: a copy of the player with the book's container appended.");
  auto options = std::make_shared<TPackOptions>();
  cmd->add_option("SRC", options->Src,
                  "A PDF, a folder of page pictures (taken in the natural order of their names), or a source "
                  "folder laid out like an unpacked work folder: project.xml, book.xml, files/...")
      ->required();
  cmd->add_option("OUT", options->Out, "The book executable to write")->required();
  cmd->add_option("--player", options->Player, "The player to copy (default: leafdeck-player beside leafdeck)");
  cmd->add_flag("--strict", options->Strict, "Treat every warning as an error: exit 1 and write no book");
  cmd->add_flag("--quiet", options->Quiet,
                "No progress bar and no summary line on success (warnings are still printed)");
  TDocumentOptions& doc = options->Document;
  auto* height = cmd->add_option("--height", doc.Height,
                                 "A PDF or pictures: the pages' height in pixels (the first page's sets the book's "
                                 "page size; default for a PDF 1600, for pictures the first one's own size)")
                     ->check(CLI::Range(1, 12000));
  cmd->add_option("--dpi", doc.Dpi, "A PDF: the pages' resolution instead of --height")
      ->check(CLI::Range(1.0, 2400.0))
      ->excludes(height);
  cmd->add_option("--quality", doc.Quality, "A PDF or pictures: the JPEG quality of the pages (default 85)")
      ->check(CLI::Range(1, 100));
  cmd->add_option("--title", doc.Title,
                  "A PDF or pictures: the book's title (default: the PDF's own, else the file's or folder's name)");
  cmd->add_option("--pages", doc.Pages, "A PDF or pictures: the pages to take, such as 3-40, 5, 3- or -12");
  cmd->add_flag("--rtl", doc.RightToLeft, "A PDF or pictures: the book reads from right to left");
  auto* password = cmd->add_option("--password", doc.Password,
                                   "A PDF: the password of an encrypted PDF (other users of the machine can see a "
                                   "program's arguments: --password-file keeps it from them)");
  cmd->add_option("--password-file", options->PasswordFile,
                  "A PDF: the password of an encrypted PDF as the first line of this file (- for standard input)")
      ->excludes(password);
  cmd->callback([options] { RunPack(*options); });
}

} // namespace ldk::tool
