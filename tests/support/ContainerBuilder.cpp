/*
 * Assembles container files in memory by appending to one string, FBytes. AddBlob and AddGroup
 * return the position and size of what they appended, PairAttributes turns such a pair into XML
 * attributes, and Finish puts the XML documents behind everything else. Blobs therefore have to be
 * added before the XML that names them is composed. Lengths are written after their data, so a
 * reader can start from an end and step backwards.
 */
#include "support/ContainerBuilder.h"

#include "support/TestSupport.h"

#include <stdexcept>

namespace ldk::test {

std::string U32Bytes(uint32_t value) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return b;
}

std::string ElfStandIn() {
  // The header (64 bytes), 64 bytes of code, then the section header table:
  // an empty entry and the code's.
  std::string elf(64, '\0');
  // The literal is split after \x7f because E is a hex digit and would otherwise be taken into the
  // escape.
  elf.replace(0, 7, "\x7f" "ELF\x02\x01\x01");
  auto put = [&](std::string& bytes, size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(elf, 16, 2, 2);   // e_type: an executable
  put(elf, 18, 62, 2);  // e_machine: x86-64
  put(elf, 20, 1, 4);   // e_version
  // The end of the program follows from the header: 128 + 2 entries of 64 bytes = 256, exactly the
  // length returned.
  put(elf, 40, 128, 8); // e_shoff
  put(elf, 52, 64, 2);  // e_ehsize
  put(elf, 58, 64, 2);  // e_shentsize
  put(elf, 60, 2, 2);   // e_shnum
  elf += std::string(64, '\x90');
  std::string sections(128, '\0');
  put(sections, 64 + 4, 1, 4);   // sh_type: program bits
  put(sections, 64 + 24, 64, 8); // sh_offset
  put(sections, 64 + 32, 64, 8); // sh_size
  return elf + sections;
}

std::string XmlDocument(const std::string& rootElement) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + rootElement;
}

TContainerBuilder::TContainerBuilder(std::string prefix) : FBytes(std::move(prefix)) {}

// Throws instead of wrapping, since positions and lengths are stored in 32 bits; UINT32_MAX itself
// still passes.
static uint32_t Narrow(uint64_t value) {
  if (value > UINT32_MAX) throw std::length_error("test container beyond 4 GiB");
  return static_cast<uint32_t>(value);
}

TBlobPair TContainerBuilder::AddBlob(const std::string& data) {
  FBytes += data;
  FBytes += U32Bytes(Narrow(data.size()));
  // Pos is taken after the length was appended: 5 bytes of data behind a 20-byte prefix give Pos
  // 29 and Size 9, so the blob starts at 29 - 9 = 20.
  return TBlobPair{Narrow(FBytes.size()), Narrow(data.size() + 4)};
}

TBlobPair TContainerBuilder::AddGroup(const std::string& settings, const std::vector<TRecordSpec>& records) {
  const uint64_t start = FBytes.size();
  // The reader walks downwards, so the first record met is written last.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    FBytes += it->Data;
    FBytes += U32Bytes(it->Type);
    FBytes += U32Bytes(Narrow(it->Data.size()));
  }
  FBytes += settings;
  FBytes += U32Bytes(Narrow(settings.size()));
  return TBlobPair{Narrow(FBytes.size()), Narrow(FBytes.size() - start)};
}

void TContainerBuilder::AddRaw(const std::string& bytes) { FBytes += bytes; }

std::string TContainerBuilder::Finish(const std::string& bookXml, const std::string& projectXml) const {
  // FBytes stays unchanged, so one builder can be finished several times with different XML.
  return FBytes + bookXml + U32Bytes(Narrow(bookXml.size())) + projectXml + U32Bytes(Narrow(projectXml.size()));
}

void TContainerBuilder::WriteTo(const std::string& path, const std::string& bookXml,
                                const std::string& projectXml) const {
  WriteFile(path, Finish(bookXml, projectXml));
}

std::string PairAttributes(const char* pos, const char* size, TBlobPair pair) {
  return std::string(" ") + pos + "=\"" + std::to_string(pair.Pos) + "\" " + size + "=\"" + std::to_string(pair.Size) +
         "\"";
}

} // namespace ldk::test
