#pragma once
// Reads one call of the book movie, as the movie host delivers it:
//   <invoke name="NAME" returntype="xml"><arguments><string>…</string>…</arguments></invoke>
// The window only asks for the name; the argument texts are kept for
// diagnostics. Parsing never fails: a request that cannot be read, or that
// is not well-formed XML with namespaces, yields an empty name.
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

namespace ldk {

class TFlashParamParser {
public:
  // request: the call as UTF-8 text. Every error while parsing is swallowed;
  // the members stay as far as parsing got.
  explicit TFlashParamParser(const std::string& request);

  TFlashParamParser(const TFlashParamParser&) = delete;
  TFlashParamParser& operator=(const TFlashParamParser&) = delete;

  // Attribute "name" (exact case) of the top-level invoke element; empty when
  // there is no invoke element or no such attribute.
  std::string GetFunctionName() const;

  // Text of each child of the arguments element, in order, up to the first
  // one with elements inside (an array or object argument has no single
  // text); nullptr when the request had no invoke element (or was not
  // well-formed), an empty list when the invoke element has no arguments
  // element.
  const std::vector<std::string>* ArgumentTexts() const { return FArgumentTexts.get(); }

  bool HasInvoke() const { return !FInvoke.empty(); }

private:
  pugi::xml_document FDocument;
  pugi::xml_node FInvoke;
  pugi::xml_node FArguments;
  std::unique_ptr<std::vector<std::string>> FArgumentTexts;
};

// The one call the window acts on: "fullscreen_error" toggles its full
// screen, unless the request holds "function(". name: the call's name as
// GetFunctionName reads it from request. The web export's page has the same
// rule (web/external-calls.js); both run tests/data/fullscreen-call-cases.json.
bool TogglesFullScreen(const std::string& name, const std::string& request);

// The declaration that goes before every request, one blank included.
inline constexpr const char* FlashRequestPrefix = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

} // namespace ldk
