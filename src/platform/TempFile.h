#pragma once
// A file made under a name of its own next to where it is wanted, removed
// again unless it is kept: a book built beside its target and renamed over
// it once whole, a scratch archive.
#include <string>

namespace ldk {

class TTempFile {
public:
  // Creates pattern + six random characters (mkstemp), empty. Raises
  // "Cannot create a file next to "PATTERN": REASON".
  explicit TTempFile(const std::string& pattern);
  // Removes the file unless it was kept.
  ~TTempFile();
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  const std::string& Path() const { return FPath; }
  // The file stays (it was renamed into its place, say).
  void Keep() { FPath.clear(); }

private:
  std::string FPath;
};

} // namespace ldk
