// leafdeck export --web [--quiet] BOOK OUT: the book as a static web folder
// that any web server can serve. OUT gets the book's files exactly as the
// player unpacks them (OUT/files/..., with the page view's description in
// files/pageview/book.json), the list of those files (files.json, for the
// page's own name lookup), and the page that shows them: index.html runs the
// book's movie in the Flash emulator with the player's host page, and
// index.html?view=pages shows the page view, which needs no Flash. The
// description and the pages' texts are also scripts (WebExport.h), so that
// the folder opens from disk too; a book without a movie gets no emulator
// and only the files its page view shows.
//
// OUT must be empty or missing; nothing is written outside it. The run's
// diagnostic log is not kept (it names local paths, which have no place on a
// web server). A failed export leaves nothing behind, so that it can run again
// once the cause is mended; the log's errors are the failure's detail
// (--verbose). On success one summary line goes to standard output unless
// --quiet.
#include "ConsoleListener.h"
#include "ExportPdf.h"
#include "Tool.h"
#include "WebExport.h"

#include "text/Errors.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace ldk::tool {

namespace {

namespace fs = std::filesystem;

// The page files of an export: beside the tool in the build tree, under
// share/ once installed.
std::string WebFolder() {
  const std::vector<std::string> candidates = {ToolFolder() + "leafdeck-web/",
                                               ToolFolder() + "../share/leafdeck/web/"};
  for (const std::string& folder : candidates)
    if (fs::is_regular_file(folder + "index.html")) return folder;
  throw Exception("The web export's page files are missing: neither \"" + candidates[0] + "\" nor \"" +
                  candidates[1] + "\" holds index.html");
}

// Regular files below folder, relative, sorted; the log's folder left out.
std::vector<std::string> BookFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = it->path().lexically_relative(folder);
    if (it.depth() == 0 && it->is_directory() && relative == "Log") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && !it->is_symlink()) names.push_back(relative.generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw Exception("Cannot write \"" + path.string() + "\"");
}

// The page of a book without a movie: no emulator to load, no movie to start.
std::string WithoutMovie(std::string page) {
  for (const std::string cut : {"<script src=\"ruffle/ruffle.js\"></script>\n", " data-movie=\"book.swf\""}) {
    const size_t at = page.find(cut);
    if (at == std::string::npos) throw Exception("The web export's index.html lacks " + cut);
    page.erase(at, cut.size());
  }
  return page;
}

// The page files into out, each a regular file copied by its name there;
// without the emulator for a book without a movie.
void CopyWebFiles(const fs::path& web, const fs::path& out, bool movie) {
  for (auto it = fs::recursive_directory_iterator(web); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = it->path().lexically_relative(web);
    if (relative.begin()->string() == "files") continue; // the book's folder, never the page's
    if (!movie && relative.begin()->string() == "ruffle") {
      it.disable_recursion_pending();
      continue;
    }
    if (!movie && relative == "index.html") {
      std::ifstream in(it->path(), std::ios::binary);
      WriteText(out / relative, WithoutMovie(std::string(std::istreambuf_iterator<char>(in), {})));
      continue;
    }
    const fs::path target = out / relative;
    std::error_code ec;
    if (it->is_directory()) {
      fs::create_directory(target, ec);
    } else if (it->is_regular_file()) {
      fs::copy_file(it->path(), target, fs::copy_options::none, ec);
    }
    if (ec) throw Exception("Cannot write \"" + target.string() + "\": " + ec.message());
  }
}

struct TExportOptions {
  std::string Book, Out;
  bool Web = false;
  bool Pdf = false;
  bool Quiet = false;
};

void RunExport(const std::string& book, const std::string& outArgument, bool quiet) {
  const auto start = std::chrono::steady_clock::now();
  const fs::path web = WebFolder();
  TConsoleListener listener(false, !quiet && ::isatty(STDERR_FILENO) == 1);
  TOutputFolder output(outArgument);
  // OUT is the work root: created when missing, refused when not empty.
  const TUnpacked unpacked = UnpackInto(book, outArgument, listener, [&] { return listener.Finished(); });
  const fs::path out(unpacked.Root);
  const fs::path files = out / "files";
  std::error_code ec;
  fs::remove_all(files / "Log", ec);
  // A book with a movie keeps every file: the movie may read any of them.
  const bool movie = KeepPageViewFilesOnly(files);
  WriteBookScripts(files);
  CopyWebFiles(web, out, movie);
  WriteText(out / "files.json", nlohmann::json(BookFiles(files)).dump() + "\n");
  // A web server reads the folder as another user.
  ::chmod(out.c_str(), 0755);
  output.Keep();
  if (!quiet)
    std::cout << SummaryLine(outArgument, unpacked.Pages, FolderSize(out.string()), "exported",
                             std::chrono::steady_clock::now() - start)
              << "\n";
}

} // namespace

void AddExportCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "export", "Exports a book as a static web folder (--web): its own movie through the Flash emulator, and a "
                "page view that needs no Flash (index.html?view=pages); or as one PDF document (--pdf).");
  // One object that the callback keeps: the parser writes every option,
  // --web too, into it while the command line is read.
  auto options = std::make_shared<TExportOptions>();
  auto* web = cmd->add_flag("--web", options->Web, "Export for a web server: OUT is a folder");
  cmd->add_flag("--pdf", options->Pdf,
                "Export as a PDF document: every page at its picture's full resolution, searchable, with the "
                "book's contents and links; OUT is the file (replaced once the document is whole)")
      ->excludes(web);
  cmd->add_option("BOOK", options->Book, "The book executable (or any file with a container at its end)")
      ->required();
  cmd->add_option("OUT", options->Out,
                  "The folder to export into (--web; created when missing, refused when not empty) or the PDF "
                  "file (--pdf)")
      ->required();
  cmd->add_flag("--quiet", options->Quiet, "No progress bar on standard error and no summary line");
  cmd->callback([options] {
    if (options->Pdf) return RunPdfExport(options->Book, options->Out, options->Quiet);
    if (!options->Web) throw CLI::RequiredError("--web or --pdf");
    RunExport(options->Book, options->Out, options->Quiet);
  });
}

} // namespace ldk::tool
