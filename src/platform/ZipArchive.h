#pragma once
// Extract-all of a zip archive (the language pack): every entry with its
// relative path, folders recreated, existing files overwritten.
//
// The archive comes from a book container, so every entry is treated as
// hostile: names that would land outside the destination (absolute, "..",
// drive letters) and entries stored as symbolic links are skipped, nothing is
// written through a symbolic link already in the destination, and the bytes
// written in all are capped so that a small archive cannot fill the disk.
#include <cstdint>
#include <string>

namespace ldk {

struct TZipLimits {
  // Bytes written for all entries together; the entry that passes it is
  // removed again and extraction stops.
  uint64_t MaxTotalBytes = uint64_t(512) << 20;
  // Entries looked at; the rest are ignored.
  uint64_t MaxEntries = 100000;
};

// Extracts archive into destination (an existing folder). Never raises:
// every error is swallowed, the entry concerned is skipped, and the result is
// false when anything was skipped or the archive could not be read at all.
bool ExtractAll(const std::string& archive, const std::string& destination, const TZipLimits& limits = {});

} // namespace ldk
