#pragma once
// Whether a file carries a book container at its end: a quick look at the
// trailer, without parsing anything. The player asks it of its own file to
// tell a book executable from the bare player, and of a file a reader
// chooses before unpacking it.
#include <string>

namespace ldk {

// True when fileName is a regular file whose last bytes form a container
// trailer: a project XML length that fits the file, below it a book XML
// length that fits what is left, and both documents beginning with "<" and
// ending with ">" (blanks and a byte order mark aside). Never raises; a file
// that cannot be read carries no container.
bool CarriesContainer(const std::string& fileName);

} // namespace ldk
