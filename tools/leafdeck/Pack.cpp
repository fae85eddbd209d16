// leafdeck pack SRC OUT [--player EXE]: builds a book executable from a
// source folder laid out like an unpacked work folder (pack/PackBook.h does
// the packing). Each problem a reader would meet is one line on standard
// error, then their count; the summary line goes to standard output.
#include "Tool.h"

#include "pack/PackBook.h"
#include "pack/SourceFolder.h"
#include "text/Errors.h"
#include "workfolder/uPathGetter.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace ldk::tool {

namespace {

struct TPackOptions {
  std::string Src, Out, Player;
  bool Strict = false;
  bool Quiet = false;
};

class TWarningPrinter : public IPackListener {
public:
  void Checked(const std::vector<TBookProblem>& problems) override {
    for (const TBookProblem& p : problems) std::cerr << "warning: " << p.Line() << "\n";
    if (!problems.empty()) std::cerr << WarningCount(problems.size()) << "\n" << std::flush;
  }
};

void RunPack(const TPackOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  TSourceFolder source(options.Src);
  TPackRequest request;
  request.Out = options.Out;
  request.Player = options.Player;
  if (request.Player.empty()) {
    request.Player = DefaultPlayerPath();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(request.Player, ec))
      throw Exception("No player at \"" + request.Player + "\"; build leafdeck-player or name one with --player");
  }
  request.Scratch = GetSystemTempPath();
  request.Strict = options.Strict;
  TWarningPrinter printer;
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
                  "Source folder laid out like an unpacked work folder: project.xml, book.xml, files/...")
      ->required();
  cmd->add_option("OUT", options->Out, "The book executable to write")->required();
  cmd->add_option("--player", options->Player, "The player to copy (default: leafdeck-player beside leafdeck)");
  cmd->add_flag("--strict", options->Strict, "Treat every warning as an error: exit 1 and write no book");
  cmd->add_flag("--quiet", options->Quiet, "No summary line on success (warnings are still printed)");
  cmd->callback([options] { RunPack(*options); });
}

} // namespace ldk::tool
