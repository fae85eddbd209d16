#pragma once
// Which web addresses of a PDF's links a book keeps.
#include <string>

namespace ldk {

// True for an http, https or mailto address (the scheme in any case)
// without control characters; a book's reader must not be sent to a file,
// a script or a program by a page.
bool IsKeptUrl(const std::string& url);

} // namespace ldk
