#pragma once
// The document's language (the catalog's /Lang), which cairo 1.16 has no
// call for. Once cairo has finished the file, the language is added as an
// incremental update: a new version of the catalog that names it, a
// cross-reference section for that object alone and a trailer that points
// back at cairo's (/Prev). A few hundred bytes are appended and nothing
// cairo wrote is rewritten; readers take an object's newest version, as
// after any incremental save.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ldk {

// language as /Lang takes it, a language tag ("en", "pt-BR"; "_" is read as
// "-", spaces around it dropped), or "" for a text that is none ("English").
std::string LanguageTag(const std::string& language);

// Up to length bytes of the document from offset (fewer at its end).
using TPdfRead = std::function<std::string(uint64_t offset, size_t length)>;

// What to append to the document of size bytes that read gives, so that its
// catalog names tag (LanguageTag's) as its language. None for a document
// not laid out as cairo lays it out: one classic cross-reference table and
// its trailer at the end, not encrypted, the catalog naming no language.
std::optional<std::string> LanguageUpdate(const TPdfRead& read, uint64_t size, const std::string& tag);

} // namespace ldk
