/*
 * Tells whether a file carries a book container by reading its end backwards: a project XML
 * followed by its length, and before it a book XML followed by its own. When that does not hold,
 * the end of the file's program decides between no container and a damaged one. Standard
 * exceptions on the way become Unreadable, so callers get an answer to switch on.
 */
#include "container/ContainerProbe.h"

#include "container/ElfEnd.h"
#include "container/ProSaver.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace ldk {

namespace {

bool Blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0; }

// The document at [start, start + length) begins with "<" and ends with ">",
// blanks and a UTF-8 byte order mark aside.
bool LooksLikeXml(const TFileReader& file, uint64_t start, uint64_t length) {
  constexpr uint64_t Window = 64;
  unsigned char head[Window];
  unsigned char tail[Window];
  // A document shorter than the window is read whole into both buffers, so neither read leaves its
  // bounds.
  const size_t n = static_cast<size_t>(length < Window ? length : Window);
  file.ReadAt(start, head, n, "document");
  file.ReadAt(start + length - n, tail, n, "document");
  size_t i = 0;
  if (n >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) i = 3;
  while (i < n && Blank(head[i])) ++i;
  size_t j = n;
  while (j > 0 && Blank(tail[j - 1])) --j;
  return i < n && head[i] == '<' && j > 0 && tail[j - 1] == '>';
}

// In a file of 1000 bytes with a project length of 300, the project starts at 696 and the book's
// length is at 692; a book length of 200 puts its start at 492.
bool HasTrailer(const TFileReader& file) {
  const uint64_t size = file.Size();
  // Two length fields at least, and every offset of a container is 32-bit.
  if (size < 8 || size > uint64_t(UINT32_MAX) + 1) return false;
  const uint64_t projectLength = file.ReadU32(size - 4, "project XML length");
  // Taking off 8 leaves room for the other length field, so the subtractions below cannot wrap
  // around.
  if (projectLength == 0 || projectLength > size - 8) return false;
  const uint64_t projectStart = size - 4 - projectLength;
  const uint64_t bookLength = file.ReadU32(projectStart - 4, "book XML length");
  if (bookLength == 0 || bookLength > projectStart - 4) return false;
  return LooksLikeXml(file, projectStart, projectLength) &&
         LooksLikeXml(file, projectStart - 4 - bookLength, bookLength);
}

} // namespace

TContainerProbe ProbeContainer(const std::string& fileName) {
  std::unique_ptr<TFileReader> file;
  try {
    file = std::make_unique<TFileReader>(fileName);
    if (HasTrailer(*file)) return {TContainerPresence::Carried, ""};
    const std::optional<uint64_t> end = ElfProgramEnd(*file);
    const uint64_t size = file->Size();
    // With no program end to compare with, or a program that fills the file exactly, nothing
    // points to a container having been there.
    if (!end || *end == size) return {TContainerPresence::Absent, ""};
    const std::string cause = ", as when a download or copy stops early";
    if (*end > size)
      return {TContainerPresence::Damaged, "the file ends at offset " + std::to_string(size) +
                                               ", before the end of its program at offset " + std::to_string(*end) +
                                               cause};
    return {TContainerPresence::Damaged, "the " + std::to_string(size - *end) +
                                             " bytes after its program hold no whole book container" + cause};
  } catch (const std::exception&) {
    return {TContainerPresence::Unreadable, ""};
  }
}

bool CarriesContainer(const std::string& fileName) {
  return ProbeContainer(fileName).Presence == TContainerPresence::Carried;
}

std::optional<std::string> NoBookMessage(const std::string& fileName) {
  return NoBookMessage(fileName, ProbeContainer(fileName));
}

std::optional<std::string> NoBookMessage(const std::string& fileName, const TContainerProbe& probe) {
  switch (probe.Presence) {
  case TContainerPresence::Absent:
    return "\"" + fileName + "\" is not a book: no book container is appended to it";
  case TContainerPresence::Damaged:
    return "\"" + fileName + "\" is a damaged or incomplete book: " + probe.Damage;
  // Neither case gets a message: one has its book, and of the other nothing is known.
  case TContainerPresence::Carried:
  case TContainerPresence::Unreadable:
    break;
  }
  return std::nullopt;
}

} // namespace ldk
