#include "platform/ZipArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

namespace ldk {

namespace {

class TFd {
public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(TFd&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) {
      if (FFd >= 0) ::close(FFd);
      FFd = other.FFd;
      other.FFd = -1;
    }
    return *this;
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  int Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }

private:
  int FFd;
};

struct TZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct TZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The folders and file name of an entry, or nothing when the name would leave
// the destination. Archives made on Windows may use "\" as well as "/".
struct TEntryName {
  std::vector<std::string> Parts;
  bool IsFolder = false;
};

std::optional<TEntryName> SplitEntryName(const char* raw) {
  if (raw == nullptr || raw[0] == '\0') return std::nullopt;
  std::string name = raw;
  for (char& c : name)
    if (c == '\\') c = '/';
  // Absolute names and drive or stream names ("C:", "a:b").
  if (name.front() == '/' || name.find(':') != std::string::npos) return std::nullopt;
  TEntryName entry;
  entry.IsFolder = name.back() == '/';
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string part = name.substr(start, slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") entry.Parts.push_back(std::move(part));
    start = slash + 1;
  }
  if (entry.Parts.empty() && !entry.IsFolder) return std::nullopt;
  return entry;
}

// Opens (creating when missing) the folders parts[0, count) below base, one
// level at a time, never following a symbolic link. Returns -1 on failure.
TFd OpenFolders(int base, const std::vector<std::string>& parts, size_t count) {
  TFd current(::dup(base));
  for (size_t i = 0; i < count && current.Get() >= 0; ++i) {
    const char* part = parts[i].c_str();
    if (::mkdirat(current.Get(), part, 0755) != 0 && errno != EEXIST) return TFd();
    current = TFd(::openat(current.Get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

bool IsSymbolicLinkEntry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

enum class TWriteResult { Written, Failed, OverLimit };

bool WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Writes the entry's bytes as leaf in folder; total counts the bytes of all
// entries. A file that could not be written completely is removed again.
TWriteResult WriteEntry(zip_t* archive, zip_uint64_t index, int folder, const std::string& leaf, uint64_t& total,
                        const TZipLimits& limits) {
  std::unique_ptr<zip_file_t, TZipFileCloser> in(zip_fopen_index(archive, index, 0));
  if (!in) return TWriteResult::Failed;
  TFd out(::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.Get() < 0) return TWriteResult::Failed;
  std::vector<char> buffer(64 * 1024);
  TWriteResult result = TWriteResult::Written;
  for (;;) {
    // Uncompressed sizes in the directory are not trusted: the bytes are
    // counted as they come.
    const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      result = TWriteResult::Failed;
      break;
    }
    total += static_cast<uint64_t>(n);
    if (total > limits.MaxTotalBytes) {
      result = TWriteResult::OverLimit;
      break;
    }
    if (!WriteAll(out.Get(), buffer.data(), static_cast<size_t>(n))) {
      result = TWriteResult::Failed;
      break;
    }
  }
  if (::close(out.Release()) != 0 && result == TWriteResult::Written) result = TWriteResult::Failed;
  if (result != TWriteResult::Written) ::unlinkat(folder, leaf.c_str(), 0);
  return result;
}

} // namespace

bool ExtractAll(const std::string& archivePath, const std::string& destination, const TZipLimits& limits) {
  try {
    int error = 0;
    std::unique_ptr<zip_t, TZipCloser> archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &error));
    if (!archive) return false;
    TFd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.Get() < 0) return false;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) return false;
    bool ok = static_cast<uint64_t>(count) <= limits.MaxEntries;
    const uint64_t last = std::min<uint64_t>(static_cast<uint64_t>(count), limits.MaxEntries);
    uint64_t total = 0;
    for (uint64_t i = 0; i < last; ++i) {
      const std::optional<TEntryName> name = SplitEntryName(zip_get_name(archive.get(), i, 0));
      if (!name || IsSymbolicLinkEntry(archive.get(), i)) {
        ok = false;
        continue;
      }
      const size_t folders = name->IsFolder ? name->Parts.size() : name->Parts.size() - 1;
      TFd folder = OpenFolders(root.Get(), name->Parts, folders);
      if (folder.Get() < 0) {
        ok = false;
        continue;
      }
      if (name->IsFolder) continue;
      const TWriteResult result = WriteEntry(archive.get(), i, folder.Get(), name->Parts.back(), total, limits);
      if (result == TWriteResult::OverLimit) return false;
      if (result == TWriteResult::Failed) ok = false;
    }
    return ok;
  } catch (...) {
    // Out of memory and the like: the caller is told by the result alone.
    return false;
  }
}

} // namespace ldk
