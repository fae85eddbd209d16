/*
 * Appends everything to one output stream and counts the bytes in FSize, which is therefore also
 * the offset where the next byte lands. AppendBytes and CopyStream do the writing and raise when
 * it fails. The constructor puts the player first; blobs follow, then the documents, which have to
 * come last because they are found from the end of the file, and Close ends the work.
 */
#include "container/ContainerWriter.h"

#include "text/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace ldk {

std::string U32Bytes(uint32_t value) {
  std::string b(4, '\0');
  // 258 gives the bytes 2, 1, 0, 0, whatever the byte order of the host.
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return b;
}

TContainerWriter::TContainerWriter(const std::string& path, const std::string& player) : FPath(path) {
  // The player is opened before the output is truncated, so a player that cannot be opened leaves
  // an existing file at path as it was.
  std::ifstream in(player, std::ios::binary);
  if (!in) throw Exception("Cannot read player \"" + player + "\": " + std::strerror(errno));
  FOut.open(path, std::ios::binary | std::ios::trunc);
  if (!FOut) throw Exception("Cannot write file \"" + path + "\": " + std::strerror(errno));
  CopyStream(in, UINT64_MAX, player);
}

TPairValues TContainerWriter::AddFileBlob(const std::string& file, uint64_t maxPos, const std::string& what) {
  const uint64_t length = FileLength(file);
  // Checked before anything is appended, so a refused blob adds no bytes. The check also bounds
  // length, which keeps the 32-bit cast below exact.
  const TPairValues pair = CheckedPair(length + 4, maxPos, what);
  AppendFile(file, length);
  AppendBytes(U32Bytes(static_cast<uint32_t>(length)));
  return pair;
}

TPairValues TContainerWriter::AddGroupBlob(const std::string& settings,
                                           const std::vector<std::pair<uint32_t, std::string>>& records,
                                           uint64_t maxPos, const std::string& what) {
  uint64_t total = FileLength(settings) + 4;
  for (const auto& r : records) total += FileLength(r.second) + 8;
  const TPairValues pair = CheckedPair(total, maxPos, what);
  // Written last to first, so that a reader going down from the settings meets the first record
  // first: records A and B are laid out as B, A, settings.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const uint64_t length = FileLength(it->second);
    AppendFile(it->second, length);
    AppendBytes(U32Bytes(it->first));
    AppendBytes(U32Bytes(static_cast<uint32_t>(length)));
  }
  const uint64_t length = FileLength(settings);
  AppendFile(settings, length);
  AppendBytes(U32Bytes(static_cast<uint32_t>(length)));
  return pair;
}

void TContainerWriter::AddDocument(const std::string& text, const std::string& what) {
  if (text.size() > UINT32_MAX) throw Exception("The " + what + " is larger than 4 GiB");
  AppendBytes(text);
  AppendBytes(U32Bytes(static_cast<uint32_t>(text.size())));
}

void TContainerWriter::Close() {
  // Closing flushes what is still buffered and sets the fail state when that does not work; the
  // destructor would lose the error.
  FOut.close();
  if (!FOut) throw Exception("Cannot write file \"" + FPath + "\"");
}

uint64_t TContainerWriter::FileLength(const std::string& file) {
  std::error_code ec;
  const uint64_t length = fs::file_size(file, ec);
  if (ec) throw Exception("Cannot read file \"" + file + "\": " + ec.message());
  return length;
}

// The pair of a blob of total bytes (data and length fields) appended now;
// refused when the settings could not hold it.
TPairValues TContainerWriter::CheckedPair(uint64_t total, uint64_t maxPos, const std::string& what) const {
  // Pos is the offset just past the blob, not its start: with FSize 1000 and a 50-byte file, total
  // is 54 and the pair is 1054 and 54. maxPos must not exceed UINT32_MAX, or the cast of end would
  // cut it.
  const uint64_t end = FSize + total;
  if (total > UINT32_MAX)
    throw Exception("The " + what + " blob of " + std::to_string(total) +
                    " bytes is too large for its 32-bit size_");
  if (end > maxPos)
    throw Exception("The " + what + " blob would end at offset " + std::to_string(end) + ", beyond the " +
                    std::to_string(maxPos) + " that its pos_ can hold");
  return TPairValues{static_cast<uint32_t>(end), static_cast<uint32_t>(total)};
}

void TContainerWriter::AppendBytes(const std::string& bytes) {
  FOut.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!FOut) throw Exception("Cannot write file \"" + FPath + "\": " + std::strerror(errno));
  FSize += bytes.size();
}

void TContainerWriter::AppendFile(const std::string& file, uint64_t length) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Exception("Cannot read file \"" + file + "\": " + std::strerror(errno));
  if (CopyStream(in, length, file) != length)
    throw Exception("File \"" + file + "\" changed while it was packed");
}

uint64_t TContainerWriter::CopyStream(std::istream& in, uint64_t limit, const std::string& name) {
  std::vector<char> buffer(64 * 1024);
  uint64_t copied = 0;
  while (copied < limit) {
    const auto want = static_cast<std::streamsize>(std::min<uint64_t>(buffer.size(), limit - copied));
    in.read(buffer.data(), want);
    const std::streamsize got = in.gcount();
    // A read that reaches the end of the stream comes up short and sets the fail state, so the
    // byte count decides here and only bad() is treated as a read error.
    if (got <= 0) break;
    FOut.write(buffer.data(), got);
    if (!FOut) throw Exception("Cannot write file \"" + FPath + "\": " + std::strerror(errno));
    copied += static_cast<uint64_t>(got);
    FSize += static_cast<uint64_t>(got);
  }
  if (in.bad()) throw Exception("Cannot read file \"" + name + "\"");
  return copied;
}

} // namespace ldk
