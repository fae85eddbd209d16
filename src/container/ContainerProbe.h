#pragma once
// Whether a file carries a book container at its end: a quick look at the
// trailer, without parsing anything. The player asks it of its own file to
// tell a book executable from the bare player, and of a file a reader
// chooses before unpacking it; the tool asks it of a file it cannot open,
// to say why.
#include "text/Errors.h"

#include <optional>
#include <string>

namespace ldk {

enum class TContainerPresence {
  // The last bytes form a container trailer (CarriesContainer).
  Carried,
  // No container: the file ends where its program does, or it is no
  // program of a kind whose end is known.
  Absent,
  // A program with bytes behind its end that form no container, or one that
  // ends before its program does: a book cut short, say.
  Damaged,
  // Not a regular file that can be read.
  Unreadable,
};

struct TContainerProbe {
  TContainerPresence Presence = TContainerPresence::Unreadable;
  // For Damaged: what is wrong.
  std::string Damage;
};

// What fileName carries at its end. Never raises. A program whose end is
// known is an ELF file (ElfEnd.h); other files are Carried or Absent.
TContainerProbe ProbeContainer(const std::string& fileName);

// True when fileName is a regular file whose last bytes form a container
// trailer: a project XML length that fits the file, below it a book XML
// length that fits what is left, and both documents beginning with "<" and
// ending with ">" (blanks and a byte order mark aside). Never raises; a file
// that cannot be read carries no container.
bool CarriesContainer(const std::string& fileName);

// Why a file opened as a book holds none, in the words every program uses:
// "\"FILE\" is not a book: no book container is appended to it", or
// "\"FILE\" is a damaged or incomplete book: " and what is wrong. None for a
// file that carries a container or cannot be read (the opener's own message
// says why).
std::optional<std::string> NoBookMessage(const std::string& fileName);
// The same for what ProbeContainer found of fileName.
std::optional<std::string> NoBookMessage(const std::string& fileName, const TContainerProbe& probe);

// The error a program raises for such a file in place of the opener's, whose
// message it keeps as the reason.
class TNoBookError : public Exception {
public:
  TNoBookError(const std::string& message, std::string reason) : Exception(message), FReason(std::move(reason)) {}
  const std::string& Reason() const { return FReason; }

private:
  std::string FReason;
};

} // namespace ldk
