#pragma once
// Writes zip archives for tests with libzip: files, folder entries, entries
// stored as symbolic links, and names no well-behaved tool would write.
#include <string>
#include <vector>

namespace ldk::test {

struct TZipEntry {
  enum class TKind { File, Folder, SymbolicLink };
  std::string Name;
  // The file's bytes, or a link's target.
  std::string Data;
  TKind Kind = TKind::File;
  // Deflated unless stored.
  bool Stored = false;
};

// The archive's bytes.
std::string MakeZip(const std::vector<TZipEntry>& entries);

} // namespace ldk::test
