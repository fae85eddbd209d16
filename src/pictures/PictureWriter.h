#pragma once
// The page pictures' files on disk.
#include <string>

namespace ldk {

// Writes a picture file made by TPagePicture (created or replaced; a
// symbolic link at path is not followed). Raises "Cannot save picture ..."
// on failure and leaves no partial file behind.
void WritePictureFile(const std::string& path, const std::string& bytes);

} // namespace ldk
