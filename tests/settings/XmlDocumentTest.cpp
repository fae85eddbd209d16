// The bounded XML parse: a document parsed in its own memory gives the tree,
// the errors and the limits of one parsed from a copy; a loaded tree is taken
// apart without recursion.
#include "settings/XmlDocument.h"

#include "settings/ReadLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

using namespace ldk;

namespace {

// Raw output without a declaration gets no added indentation or line breaks, and it is UTF-8
// whatever the encoding of the input, so two trees can be compared as plain strings and the
// expected parts written as literals.
std::string Saved(const pugi::xml_document& document) {
  std::ostringstream out;
  document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

// The tree, or the error, of a parse of bytes.
std::string FromCopy(const std::string& bytes) {
  try {
    pugi::xml_document document;
    ParseXmlBuffer(document, bytes.data(), bytes.size(), "book XML");
    return Saved(document);
  } catch (const TLimitError& e) {
    // The prefix keeps a broken limit apart from malformed XML, so both ways of parsing must agree
    // on the kind of failure as well as its text.
    return std::string("limit: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

// text is declared before document and so destroyed after it: a pugixml tree parsed in place
// points into its buffer, which must outlive the tree.
std::string InPlace(const std::string& bytes) {
  try {
    TXmlText text(bytes.size());
    std::copy(bytes.begin(), bytes.end(), text.Data());
    pugi::xml_document document;
    ParseXmlText(document, text, "book XML");
    return Saved(document);
  } catch (const TLimitError& e) {
    return std::string("limit: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

// A byte order mark, then two bytes for a character: '<' becomes 3c 00 with the little end first
// and 00 3c with the big end first. The zero high byte limits the input to ASCII.
std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xfe\xff" : "\xff\xfe";
  for (char c : ascii) {
    out += bigEndian ? '\0' : c;
    out += bigEndian ? c : '\0';
  }
  return out;
}

TEST(XmlDocument, AParseInPlaceGivesTheTreeAndErrorsOfAParseOfACopy) {
  std::string manyElements = "<book>";
  // The root counts too, so as many x elements as the limit allows make the document one too
  // large: 500000 and the book give the 500001 of the expected message.
  for (uint64_t i = 0; i < TReadLimits::XmlElements; ++i) manyElements += "<x/>";
  manyElements += "</book>";
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Holds; // a part of the tree, or the whole error
  } cases[] = {
      {"UTF-8 with markup of every kind",
       "\xef\xbb\xbf<?xml version=\"1.0\"?><!-- c --><book a=\"&amp;&#233;\"><![CDATA[<c>]]><?pi x?>"
       "<t> </t><u>  text  </u>\n  <v/></book>",
       "<book a=\"&amp;\xc3\xa9\">"},
      {"UTF-16, little end first", Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><book t=\"x\"/>", false),
       "<book t=\"x\""},
      {"UTF-16, big end first", Utf16("<book><p/></book>", true), "<book><p"},
      {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><book t=\"\xe9\"/>", "<book t=\"\xc3\xa9\"/>"},
      {"declared UTF-8", "<?xml version='1.0' encoding='utf-8'?><book t=\"\xc3\xa9\"/>", "<book t=\"\xc3\xa9\"/>"},
      {"space before the root", "  <book/>", "<book/>"},
      {"no end tag", "<book><page></book>", "error: Invalid book XML: Start-end tags mismatch at offset 14"},
      // Errors at the end of the document, where pugixml reads the zero after it.
      {"no root element", "<!-- only -->", "error: Invalid book XML: No document element found at offset 13"},
      {"a declaration alone", "<?xml version='1.0'?>", "error: Invalid book XML: No document element found at offset 21"},
      {"a tag cut off", "<a", "error: Invalid book XML: Error parsing start element tag at offset 1"},
      {"an attribute cut off", "<a b='1' c", "error: Invalid book XML: Error parsing element attribute at offset 11"},
      {"a value cut off", "<book title=\"x", "error: Invalid book XML: Error parsing element attribute at offset 13"},
      {"no markup", "x", "error: Invalid book XML: No document element found at offset 1"},
      {"too many elements", manyElements, "limit: book XML has 500001 elements, more than the 500000 Leafdeck reads"},
  };
  for (const auto& c : cases) {
    const std::string inPlace = InPlace(c.Bytes);
    EXPECT_EQ(inPlace, FromCopy(c.Bytes)) << c.Name;
    // Equality alone would also hold if both parses went wrong in the same way, so a known part of
    // the result is looked for as well. The cut to 200 characters keeps a failure readable when
    // the tree is huge.
    EXPECT_NE(inPlace.find(c.Holds), std::string::npos) << c.Name << ": " << inPlace.substr(0, 200);
  }
}

TEST(XmlDocument, ADocumentsOwnMemoryMovesWithIt) {
  TXmlText empty(0);
  EXPECT_EQ(empty.Data(), nullptr);
  TXmlText text(3);
  EXPECT_EQ(std::string(text.Data(), 3), std::string(3, '\0'));
  std::copy_n("<a>", 3, text.Data());
  const char* memory = text.Data();
  TXmlText moved(std::move(text));
  // The same address, not just equal text: pointers into this memory survive a move because the
  // buffer is handed over and not copied.
  EXPECT_EQ(moved.Data(), memory);
  EXPECT_EQ(moved.Size(), 3u);
  EXPECT_EQ(text.Data(), nullptr);
  EXPECT_EQ(text.Size(), 0u);
  empty = std::move(moved);
  EXPECT_EQ(std::string(empty.Data(), empty.Size()), "<a>");
}

// A removal that called itself for a nested element would need 300000 stack frames here. The
// siblings before and after d show that the rest of the tree stays linked, and the count of 2 at
// the end leaves out the root it is given.
TEST(XmlDocument, RemovesAChildHoweverDeepItsTree) {
  const int depth = 300000;
  std::string xml = "<r><before/>";
  for (int i = 0; i < depth; ++i) xml += "<d a=\"1\">";
  xml += "text";
  for (int i = 0; i < depth; ++i) xml += "</d>";
  xml += "<after/></r>";
  pugi::xml_document document;
  ASSERT_TRUE(document.load_buffer(xml.data(), xml.size()));
  pugi::xml_node root = document.document_element();
  RemoveXmlChild(root, root.child("d"));
  EXPECT_EQ(Saved(document), "<r><before/><after/></r>");
  EXPECT_EQ(CountXmlElements(root), 2u);
}

} // namespace
