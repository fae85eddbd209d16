#pragma once
// A book as one PDF document (document/BookPdf.h) from the book already
// unpacked in a work folder: its files and the page view's description of
// it, its contents file, its project's subject and keywords, its language,
// and for a book made from a PDF its pages' words at their places.
// The unpacking keeps later chapters' large pictures small only, so those
// come from the container itself, which stays open while this lives.
// `leafdeck export --pdf` and the player's "Save as PDF…" both write
// through it.
//
// The document is written beside its name (PartialPdfPath) and takes the
// name only when it is whole (Keep), so that a failed or cancelled save
// leaves nothing.
#include "document/BookPdf.h"

#include <memory>
#include <string>
#include <vector>

namespace ldk {

class TMPage;
class TProjectOpener;

// Where the document for out is written until it is whole.
std::string PartialPdfPath(const std::string& out);

// Raises "Cannot write "out": it is a folder" for a folder at out.
void RefuseFolderTarget(const std::string& out);

// The book's title as the description in files (an unpacked book's files/)
// gives it; "" when it gives none or cannot be read.
std::string DescribedTitle(const std::string& files);

class TUnpackedBookPdf {
public:
  // book: the file whose end carries the container (the player's own
  // program); files: the book's files/ folder, unpacked from it. Raises
  // when the container cannot be opened or the description read.
  TUnpackedBookPdf(const std::string& book, const std::string& files);
  ~TUnpackedBookPdf();
  TUnpackedBookPdf(const TUnpackedBookPdf&) = delete;
  TUnpackedBookPdf& operator=(const TUnpackedBookPdf&) = delete;

  // What the document is made of.
  const TBookPdfInput& Input() const { return FInput; }

  // Writes the document to PartialPdfPath(out); returns its page count.
  // Raises for what WriteBookPdf raises for, and for what the listener
  // raises (to stop); then no file is left there.
  int Write(const std::string& out, IBookPdfListener& listener) const;

  // The document Write wrote takes out's name, replacing a file there.
  // Raises "Cannot write "out": REASON" (and removes it) when it cannot.
  static void Keep(const std::string& out);
  // The document Write wrote goes (a save cancelled after it was whole).
  static void Discard(const std::string& out);

private:
  std::unique_ptr<TProjectOpener> FOpener;
  std::vector<const TMPage*> FPages;
  // Each page's words file as the description names it ("" for none), and
  // the book's page size, which the words' places are fractions of.
  std::vector<std::string> FWordsFiles;
  double FPageWidth = 0, FPageHeight = 0;
  // The listener of the Write under way, told of a words file that cannot be read.
  mutable IBookPdfListener* FListener = nullptr;
  TBookPdfInput FInput;
};

} // namespace ldk
