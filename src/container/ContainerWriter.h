#pragma once
// Writes a container: a copy of the player, then blobs and group blobs one
// after another, then the book XML and the project XML, each followed by
// its length (the trailer). Every pos_/size_ pair it hands back is the one
// the reader's lookups find the blob by.
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace ldk {

// The values of a pos_/size_ pair.
struct TPairValues {
  uint32_t Pos = 0;
  uint32_t Size = 0;
};

// The highest pos_ that the settings can hold: the background and the
// navigation bar keep theirs as signed 32-bit integers.
constexpr uint64_t MaxPos = UINT32_MAX;
constexpr uint64_t MaxSignedPos = INT32_MAX;

// value as 4 bytes, little-endian.
std::string U32Bytes(uint32_t value);

class TContainerWriter {
public:
  // Starts path (created or truncated) with a copy of player.
  TContainerWriter(const std::string& path, const std::string& player);

  uint64_t Size() const { return FSize; }

  // A blob: the file's bytes, then their length. Refused when the pair
  // could not hold it (pos_ above maxPos, size_ beyond 32 bits).
  TPairValues AddFileBlob(const std::string& file, uint64_t maxPos, const std::string& what);
  // A group blob: each record (its file, its type, its length), then the
  // settings file and its length. records are given in the order a reader
  // meets them, from the end of the group down.
  TPairValues AddGroupBlob(const std::string& settings,
                           const std::vector<std::pair<uint32_t, std::string>>& records, uint64_t maxPos,
                           const std::string& what);
  // An XML document and its length: the trailer.
  void AddDocument(const std::string& text, const std::string& what);
  // Flushes and closes; raises when anything was not written.
  void Close();

private:
  std::string FPath;
  std::ofstream FOut;
  uint64_t FSize = 0;

  static uint64_t FileLength(const std::string& file);
  TPairValues CheckedPair(uint64_t total, uint64_t maxPos, const std::string& what) const;
  void AppendBytes(const std::string& bytes);
  void AppendFile(const std::string& file, uint64_t length);
  uint64_t CopyStream(std::istream& in, uint64_t limit, const std::string& name);
};

} // namespace ldk
