/*
 * Works backwards from the last byte of a file: a 4-byte length, the project document that lies
 * before it, then a second length and the book document before that. Each length is checked
 * against the bytes still left before it is subtracted, so the unsigned offsets cannot wrap. Only
 * when both lengths fit are the two ends of the documents read. A failed open, read or check gives
 * false.
 */
#include "container/ContainerProbe.h"

#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ldk {

namespace {

class TProbeFile {
public:
  // Non-blocking, so that a named pipe chosen by mistake cannot hang the
  // caller; only regular files are read.
  explicit TProbeFile(const std::string& fileName)
      : FHandle(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~TProbeFile() {
    if (FHandle >= 0) ::close(FHandle);
  }
  // A copy would close the same descriptor a second time.
  TProbeFile(const TProbeFile&) = delete;
  TProbeFile& operator=(const TProbeFile&) = delete;

  bool Regular(uint64_t& size) const {
    struct stat st {};
    if (FHandle < 0 || ::fstat(FHandle, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
  }

  bool Read(uint64_t offset, void* buffer, size_t length) const {
    char* out = static_cast<char*>(buffer);
    while (length > 0) {
      const ssize_t n = ::pread(FHandle, out, length, static_cast<off_t>(offset));
      // pread may return fewer bytes than asked, so the loop carries on from there; 0 means the
      // end of the file and counts as failure, as the callers need the whole buffer.
      if (n <= 0) return false;
      out += n;
      offset += static_cast<uint64_t>(n);
      length -= static_cast<size_t>(n);
    }
    return true;
  }

  bool ReadU32(uint64_t offset, uint64_t& value) const {
    unsigned char b[4];
    if (!Read(offset, b, 4)) return false;
    value = uint64_t(b[0]) | uint64_t(b[1]) << 8 | uint64_t(b[2]) << 16 | uint64_t(b[3]) << 24;
    return true;
  }

private:
  int FHandle;
};

bool Blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0; }

// The document at [start, start + length) begins with "<" and ends with ">",
// blanks and a UTF-8 byte order mark aside.
bool LooksLikeXml(const TProbeFile& file, uint64_t start, uint64_t length) {
  constexpr uint64_t Window = 64;
  unsigned char head[Window];
  unsigned char tail[Window];
  // A document shorter than the window is read whole into both buffers.
  const size_t n = static_cast<size_t>(length < Window ? length : Window);
  if (!file.Read(start, head, n) || !file.Read(start + length - n, tail, n)) return false;
  size_t i = 0;
  if (n >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) i = 3;
  while (i < n && Blank(head[i])) ++i;
  size_t j = n;
  while (j > 0 && Blank(tail[j - 1])) --j;
  return i < n && head[i] == '<' && j > 0 && tail[j - 1] == '>';
}

} // namespace

bool CarriesContainer(const std::string& fileName) {
  TProbeFile file(fileName);
  uint64_t size = 0;
  if (!file.Regular(size)) return false;
  // Two length fields at least, and every offset of a container is 32-bit.
  if (size < 8 || size > uint64_t(UINT32_MAX) + 1) return false;
  uint64_t projectLength = 0;
  if (!file.ReadU32(size - 4, projectLength)) return false;
  // Leaves at least 4 bytes before the project document for the book's length field.
  if (projectLength == 0 || projectLength > size - 8) return false;
  // With size 100 and projectLength 30 the project starts at 66 and the book length is read at 62;
  // a bookLength of 20 then puts the book at 42.
  const uint64_t projectStart = size - 4 - projectLength;
  uint64_t bookLength = 0;
  if (!file.ReadU32(projectStart - 4, bookLength)) return false;
  if (bookLength == 0 || bookLength > projectStart - 4) return false;
  return LooksLikeXml(file, projectStart, projectLength) &&
         LooksLikeXml(file, projectStart - 4 - bookLength, bookLength);
}

} // namespace ldk
