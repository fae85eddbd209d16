#pragma once
// Packing a book: a copy of the player with the book's container appended,
// built beside its target from a source (PackSource.h) and put in place only
// once it is whole and the documents read back as the player reads them.
// Nothing is printed: what a reader would meet goes to a listener, the
// outcome is returned.
#include "pack/PackSource.h"
#include "unpack/BookCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ldk {

struct TPackRequest {
  // The book executable to write.
  std::string Out;
  // The player to copy in front of the container; its permission bits
  // become the book's.
  std::string Player;
  // A folder for the packer's own temporary files, with a trailing "/".
  std::string Scratch;
  // Any problem stops the pack: nothing is written.
  bool Strict = false;
  // Warnings the caller told of before the packing (of a document made into
  // the source), which Strict counts with the packer's problems.
  size_t EarlierWarnings = 0;
};

struct TPackResult {
  int Pages = 0;       // over all chapters, as the player reads the written book XML
  uint64_t Bytes = 0;  // the book's size (0 when it cannot be read)
  size_t Problems = 0; // as the listener heard them
};

class IPackListener {
public:
  virtual ~IPackListener() = default;
  // What a reader would meet, in packing order, once every file is packed
  // and the documents are read back: before the book is put in place, and
  // before a strict pack refuses it. Heard once, also when there is none
  // (TPackRequest::EarlierWarnings may be more).
  virtual void Checked(const std::vector<TBookProblem>& problems) = 0;
};

// Packs source into request.Out. Raises "Player "PATH" is not a file", the
// source's and the packer's errors (a name that leaves the source, a blob a
// pair cannot hold), "book.xml: ..., so the player would refuse the book"
// for a document beyond one of the read limits, and with Strict "N warnings
// with --strict: no book written". An Out that existed is left as it was
// when the pack fails.
TPackResult PackBook(IPackSource& source, const TPackRequest& request, IPackListener& listener);

} // namespace ldk
