#pragma once
// Where the program in an ELF file ends, so that bytes behind it can be told
// from the program itself: a book executable is the player with its
// container appended, and a file cut short (an interrupted download or copy)
// is still the player with some bytes behind it.
#include "container/ProSaver.h"

#include <cstdint>
#include <optional>

namespace ldk {

// The end of the furthest of the program's parts that take room in the
// file: its header, program header table and segments, section header table
// (e_shoff + e_shnum * e_shentsize) and sections. None when the file does
// not begin with an ELF header. A table that lies beyond the end of the file
// is not read: its end is the answer, beyond the file's size. Every read
// lies inside the file; a read that fails raises.
std::optional<uint64_t> ElfProgramEnd(const TFileReader& file);

} // namespace ldk
