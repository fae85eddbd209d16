#include "container/ElfEnd.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace ldk {

namespace {

constexpr uint64_t NoEnd = std::numeric_limits<uint64_t>::max();
// A table larger than this counts by its own end only.
constexpr uint64_t MaxTableBytes = uint64_t(16) << 20;
constexpr uint32_t SectionWithoutBytes = 8; // SHT_NOBITS

// offset + count * size, saturated at NoEnd.
uint64_t EndOf(uint64_t offset, uint64_t count, uint64_t size) {
  if (count != 0 && size > NoEnd / count) return NoEnd;
  const uint64_t length = count * size;
  return offset > NoEnd - length ? NoEnd : offset + length;
}

// The fields of an ELF file of either class and byte order.
class TElfFields {
public:
  TElfFields(bool wide, bool bigEndian) : FWide(wide), FBig(bigEndian) {}
  bool Wide() const { return FWide; }

  uint64_t Get(const unsigned char* at, size_t width) const {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint64_t(at[FBig ? width - 1 - i : i]) << (8 * i);
    return value;
  }
  // A field that is 4 bytes wide in 32-bit files and 8 in 64-bit ones.
  uint64_t Word(const unsigned char* at) const { return Get(at, FWide ? 8 : 4); }

private:
  bool FWide, FBig;
};

// One table of entries: where it is and how its entries are read.
struct TTable {
  uint64_t Offset = 0;
  uint64_t Count = 0;
  uint64_t EntrySize = 0;
};

} // namespace

std::optional<uint64_t> ElfProgramEnd(const TFileReader& file) {
  unsigned char header[64] = {};
  if (file.Size() < 16) return std::nullopt;
  file.ReadAt(0, header, 16, "ELF header");
  if (std::memcmp(header, "\x7f" "ELF", 4) != 0) return std::nullopt;
  // The class (32 or 64 bits), the byte order and the version.
  if ((header[4] != 1 && header[4] != 2) || (header[5] != 1 && header[5] != 2) || header[6] != 1)
    return std::nullopt;
  const TElfFields f(header[4] == 2, header[5] == 2);
  const uint64_t headerSize = f.Wide() ? 64 : 52;
  // Cut inside its header: the program goes on beyond the file.
  if (file.Size() < headerSize) return headerSize;
  file.ReadAt(16, header + 16, size_t(headerSize - 16), "ELF header");

  const unsigned char* fields = header + (f.Wide() ? 32 : 28);
  TTable segments{f.Word(fields), 0, 0}, sections{f.Word(fields + (f.Wide() ? 8 : 4)), 0, 0};
  const unsigned char* sizes = header + (f.Wide() ? 52 : 40);
  const uint64_t ownSize = f.Get(sizes, 2);
  segments.EntrySize = f.Get(sizes + 2, 2);
  segments.Count = f.Get(sizes + 4, 2);
  sections.EntrySize = f.Get(sizes + 6, 2);
  sections.Count = f.Get(sizes + 8, 2);
  if (sections.Offset == 0) sections.Count = 0;
  // Field offsets within a section header and a program header.
  const size_t sectionType = 4, sectionOffset = f.Wide() ? 24 : 16, sectionSize = f.Wide() ? 32 : 20;
  const size_t sectionInfo = f.Wide() ? 44 : 28, sectionEntry = f.Wide() ? 64 : 40;
  const size_t segmentOffset = f.Wide() ? 8 : 4, segmentSize = f.Wide() ? 32 : 16;
  const size_t segmentEntry = f.Wide() ? 56 : 32;

  // Beyond 0xff00 sections or 0xffff segments, the counts are in the first
  // section header.
  const bool extended = sections.Offset != 0 && (sections.Count == 0 || segments.Count == 0xffff);
  if (extended && sections.EntrySize >= sectionEntry && EndOf(sections.Offset, 1, sections.EntrySize) <= file.Size()) {
    std::vector<unsigned char> first(size_t(sections.EntrySize));
    file.ReadAt(sections.Offset, first.data(), first.size(), "ELF section header");
    if (sections.Count == 0) sections.Count = f.Word(first.data() + sectionSize);
    if (segments.Count == 0xffff) segments.Count = f.Get(first.data() + sectionInfo, 4);
  }

  uint64_t end = std::max(headerSize, ownSize);
  for (const TTable& table : {segments, sections})
    if (table.Count != 0) end = std::max(end, EndOf(table.Offset, table.Count, table.EntrySize));
  if (end > file.Size()) return end;

  // The parts the tables name, from entries that hold the fields read.
  auto walk = [&](const TTable& table, size_t entry, auto&& partEnd) {
    if (table.Count == 0 || table.EntrySize < entry || EndOf(0, table.Count, table.EntrySize) > MaxTableBytes) return;
    std::vector<unsigned char> bytes(size_t(table.Count * table.EntrySize));
    file.ReadAt(table.Offset, bytes.data(), bytes.size(), "ELF table");
    for (uint64_t i = 0; i < table.Count; ++i) end = std::max(end, partEnd(bytes.data() + i * table.EntrySize));
  };
  walk(segments, segmentEntry, [&](const unsigned char* e) {
    return EndOf(f.Word(e + segmentOffset), 1, f.Word(e + segmentSize));
  });
  walk(sections, sectionEntry, [&](const unsigned char* e) -> uint64_t {
    const uint64_t type = f.Get(e + sectionType, 4);
    if (type == 0 || type == SectionWithoutBytes) return 0;
    return EndOf(f.Word(e + sectionOffset), 1, f.Word(e + sectionSize));
  });
  return end;
}

} // namespace ldk
