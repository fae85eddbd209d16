/*
 * Reads a container blob in bounded pieces, checks write paths against the disk, and turns a
 * caught exception into a log line and a new exception. FixedTarget goes through CheckedTarget, so
 * names of ours and names from the book meet the same link check.
 */
#include "unpack/UnpackSupport.h"

#include "text/Errors.h"
#include "text/Text.h"

#include <algorithm>

#include <sys/stat.h>

namespace ldk {

size_t TBlobByteStream::Read(void* buffer, size_t count) {
  // Seek accepts any position; this test keeps the subtraction below from wrapping. With Length 10
  // and position 8, a request for 4 bytes reads 2.
  if (FPosition >= FRange.Length) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, FRange.Length - FPosition));
  FFile.ReadAt(FRange.Offset + FPosition, buffer, n, FWhat);
  FPosition += n;
  return n;
}

std::string CheckedTarget(const TWorkFolder& folder, const std::string& path, const std::string& name,
                          const std::string& what) {
  auto refuse = [&](const std::string& reason) {
    throw Exception("Invalid file name \"" + name + "\" (" + what + "): " + reason);
  };
  const std::string& root = folder.Root();
  if (path.compare(0, root.size(), root) != 0) refuse("\"" + path + "\" lies outside the work folder");
  size_t start = root.size();
  // Grows the path one part at a time: for root "/t/S/" and path "/t/S/files/a" it looks at
  // "/t/S/files", then "/t/S/files/a".
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string prefix = path.substr(0, slash);
    struct stat st {};
    // A missing part ends the check: the write then fails there or creates
    // the file.
    if (::lstat(prefix.c_str(), &st) != 0) break;
    if (S_ISLNK(st.st_mode)) refuse("\"" + prefix + "\" is a symbolic link");
    start = slash + 1;
  }
  return path;
}

std::string FixedTarget(const TWorkFolder& folder, const std::string& relative) {
  const std::string path = folder.FilesPath(relative);
  return CheckedTarget(folder, path, ExtractFileName(path), "unpacked file");
}

void Rethrow(const TWorkFolder& folder, const char* scope, const std::exception& e) {
  const std::string message = MessageOf(e);
  folder.Log(std::string(scope) + message);
  throw Exception(message);
}

} // namespace ldk
