#pragma once
#include <string>

namespace ldk::tool {

// leafdeck export --pdf: the book at book as the PDF document out.
void RunPdfExport(const std::string& book, const std::string& out, bool quiet);

} // namespace ldk::tool
