/*
 * Shared helpers of the leafdeck commands: finding the tool's own folder, unpacking a book into a
 * folder, cleaning up after a failure, and wording the results. UnpackInto runs a work session and
 * attaches its log to a failure, while a TOutputFolder made by the caller beforehand removes the
 * partial output unless Keep was called. The guard must be made before the unpacking, because it
 * notes what existed at that moment.
 */
#include "Tool.h"

#include "book/MProjects.h"
#include "container/ContainerProbe.h"
#include "unpack/Unpacking.h"
#include "workfolder/WorkSession.h"
#include "workfolder/uPathGetter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace ldk::tool {

namespace fs = std::filesystem;

// Follows the link Linux keeps to the running executable, so the result depends neither on the
// current directory nor on PATH. It ends in "/" so that callers can append a name directly.
std::string ToolFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw Exception("Cannot find the leafdeck executable: " + ec.message());
  return self.parent_path().string() + "/";
}

std::string DefaultPlayerPath() { return ToolFolder() + "leafdeck-player"; }

// Always throws, from the most specific reason to the least: the opener's own no-book error, then
// a message found by probing the file, then the opener's text unchanged.
void RaiseOpenError(const std::string& book, const std::exception& openError) {
  if (const auto* noBook = dynamic_cast<const TNoBookError*>(&openError))
    throw TToolFailure(noBook->what(), noBook->Reason());
  // A file that is missing or cannot be read says so in the opener's words.
  if (const auto message = NoBookMessage(book)) throw TToolFailure(*message, openError.what());
  throw Exception(openError.what());
}

TOutputFolder::TOutputFolder(std::string path) : FPath(std::move(path)) {
  std::error_code ec;
  // symlink_status does not follow a link, so a link counts as existing but not as a folder, and
  // is kept even if it points to an empty folder.
  const fs::file_status status = fs::symlink_status(FPath, ec);
  FExisted = fs::exists(status);
  // Anything but a missing path or an empty folder of its own is refused by
  // the command and never ours to clear.
  FKeep = FExisted && !(fs::is_directory(status) && fs::is_empty(FPath, ec) && !ec);
  // The folders the command will make on the way there go too.
  FCreated = fs::absolute(FPath, ec).lexically_normal();
  // A path written as "a/b/" normalizes with an empty last name; stepping to the parent gives
  // "a/b", so the climb below starts at the folder itself.
  if (!FCreated.has_filename()) FCreated = FCreated.parent_path();
  // Climbs to the topmost folder that does not exist yet: for /tmp/a/b/c with just /tmp present,
  // FCreated becomes /tmp/a. Comparing with the parent ends the climb at the root.
  while (!FExisted && FCreated.has_parent_path() && FCreated.parent_path() != FCreated &&
         !fs::exists(fs::symlink_status(FCreated.parent_path(), ec)))
    FCreated = FCreated.parent_path();
}

// Without Keep, a folder that was missing goes together with the parents made for it; one that
// existed empty is emptied but stays.
TOutputFolder::~TOutputFolder() {
  if (FKeep) return;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(FPath, ec);
  if (ec || !fs::is_directory(status)) return; // a file or a link in its place was never ours
  if (!FExisted) {
    DeleteFolderTree(FCreated.string());
    return;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(FPath, ec)) {
    // A link to a folder is removed as a link, so its target's contents are left alone.
    if (entry.is_directory(ec) && !entry.is_symlink(ec))
      DeleteFolderTree(entry.path().string());
    else
      fs::remove(entry.path(), ec);
  }
}

TUnpacked UnpackInto(const std::string& book, const std::string& dir, IUnpackListener& listener,
                     const std::function<bool()>& finished, int workers) {
  TUnpacked unpacked;
  std::string log;
  try {
    const std::unique_ptr<TWorkSession> session = TWorkSession::StartIn(dir);
    unpacked.Root = session->Root();
    // An empty log path tells the handlers below that the session never started and there is no
    // log to read.
    log = (fs::path(unpacked.Root) / "files/Log/log1.txt").string();
    TUnpacking unpacking(session->Folder(), &listener);
    unpacking.SetPageWorkers(workers);
    try {
      unpacking.Open(book);
    } catch (const std::exception& e) {
      RaiseOpenError(book, e);
    }
    // Counted once the book is open and before it is split into its files.
    unpacked.Pages = PageCount(unpacking.Book());
    unpacking.Split();
    // Split returning is not enough: the caller's test must also confirm that the done message
    // arrived.
    if (!finished()) throw Exception("The unpacking of \"" + book + "\" ended without its done message");
  } catch (const TToolFailure& e) {
    // The session has ended by now, so its log is whole; it is read before
    // the command takes its folder back.
    const std::string lines = log.empty() ? std::string() : RunLogLines(log);
    // A bare throw keeps the original exception, with its type and detail, when the log adds
    // nothing.
    if (lines.empty()) throw;
    throw TToolFailure(e.what(), e.Detail().empty() ? lines : e.Detail() + "\n" + lines);
  } catch (const std::exception& e) {
    if (log.empty()) throw;
    throw TToolFailure(e.what(), RunLogLines(log));
  }
  return unpacked;
}

// Joins the lines with "\n" and drops a carriage return at a line's end, with no newline after the
// last. A log that cannot be opened gives an empty string.
std::string RunLogLines(const std::string& logFile) {
  std::ifstream in(logFile, std::ios::binary);
  std::string line, lines;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines += (lines.empty() ? "" : "\n") + line;
  }
  return lines;
}

std::string SummaryLine(const std::string& name, int pages, uint64_t bytes, const std::string& verb,
                        std::chrono::steady_clock::duration took) {
  char size[32];
  // Switches units at 1 MiB: 1536 bytes read "1.5 KiB", 1572864 read "1.5 MiB".
  if (bytes >= 1024 * 1024)
    std::snprintf(size, sizeof size, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  else
    std::snprintf(size, sizeof size, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", std::chrono::duration<double>(took).count());
  return name + ": " + std::to_string(pages) + (pages == 1 ? " page, " : " pages, ") + size + ", " + verb +
         " in " + seconds;
}

// Adds up regular files through the whole tree. is_regular_file follows links, hence the separate
// test that leaves links out; a folder that cannot be opened gives 0.
uint64_t FolderSize(const std::string& folder) {
  uint64_t bytes = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) bytes += it->file_size(ec);
  return bytes;
}

} // namespace ldk::tool
