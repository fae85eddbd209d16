/*
 * Turns the words of a PDF page into page-relative boxes and carries them to and from JSON text.
 * PlaceWords converts points into whole fractions of the page and trims what exceeds the limits,
 * EncodePageWords writes the result, and DecodePageWords reads such text back, checking each value
 * before it is stored. PlaceWords mends or drops what does not fit, while DecodePageWords refuses
 * the entire text at the first fault it meets.
 */
#include "pdf/PageWords.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "text/Errors.h"

namespace ldk {

namespace {

using TJson = nlohmann::ordered_json;

constexpr const char* FormatName = "leafdeck-words";
constexpr int FormatVersion = 1;

// Never returns, which the checks rely on: the lines after them use iterators and values without
// testing them again.
[[noreturn]] void Refuse(const std::string& what) { throw Exception("Invalid words file: " + what); }

// 72 points on a page 612 wide give 72 / 612 * 10000 = 1176.47, so 1176. Values off the page end
// at 0 or 10000. The negated comparison also catches a NaN size, which gives 0 as a zero size
// does.
int32_t Fraction(double value, double whole) {
  if (!(whole > 0) || !std::isfinite(value))
    return 0;
  return int32_t(std::clamp(std::lround(value / whole * PageWordsUnit), 0L, long(PageWordsUnit)));
}

// text cut to at most bytes, not inside a UTF-8 sequence.
std::string CutText(const std::string& text, size_t bytes) {
  if (text.size() <= bytes)
    return text;
  // text is longer than bytes here, so text[end] exists. It is the first byte to be cut off: while
  // that is a continuation byte, the cut moves back. With bytes = 4, "abcé" (5 bytes) has the
  // second byte of "é" at 4 and its first at 3, so "abc" remains.
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

int32_t Place(const TJson& value, const char* what) {
  if (!value.is_number_integer())
    Refuse(std::string("a word's ") + what + " is not a whole number");
  // An unsigned number too large for int64_t turns negative in this conversion and is refused by
  // the range test. A number written as 720.0 is a float in JSON and has been refused above.
  const int64_t number = value.get<int64_t>();
  if (number < 0 || number > PageWordsUnit)
    Refuse(std::string("a word's ") + what + " of " + std::to_string(number) + " is off the page (0 to " +
           std::to_string(PageWordsUnit) + ")");
  return int32_t(number);
}

// Takes whole numbers and fractions alike, as page sizes such as 595.28 are common.
double Points(const TJson& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number())
    Refuse(std::string("no page ") + key);
  const double value = found->get<double>();
  if (!(value > 0) || !std::isfinite(value))
    Refuse(std::string("a page ") + key + " that is not a size");
  return value;
}

} // namespace

TPageWords PlaceWords(const TPdfPage& page, size_t* dropped) {
  TPageWords out;
  out.Width = page.Shape.Width;
  out.Height = page.Shape.Height;
  size_t left = 0;
  for (const auto& word : page.Words) {
    if (word.Text.empty() || out.Words.size() >= TPageWordsLimits::Words) {
      ++left;
      continue;
    }
    TPlacedWord placed;
    placed.X = Fraction(word.Box.X, out.Width);
    placed.Y = Fraction(word.Box.Y, out.Height);
    // Width is held to what is left of the page beside X: at X = 9000 a width of 1500 becomes
    // 1000. DecodePageWords refuses a box whose sum exceeds the unit, so this keeps the two in
    // step.
    placed.Width = std::min(Fraction(word.Box.Width, out.Width), PageWordsUnit - placed.X);
    placed.Height = std::min(Fraction(word.Box.Height, out.Height), PageWordsUnit - placed.Y);
    placed.Text = CutText(word.Text, TPageWordsLimits::WordBytes);
    // A shortened word counts as dropped although it is kept. If nothing of it remains, it is left
    // out below without being counted twice.
    if (placed.Text.size() < word.Text.size())
      ++left;
    if (placed.Text.empty())
      continue;
    out.Words.push_back(std::move(placed));
  }
  if (dropped != nullptr)
    *dropped = left;
  return out;
}

std::string EncodePageWords(const TPageWords& words) {
  TJson list = TJson::array();
  for (const auto& word : words.Words)
    list.push_back(TJson::array({word.X, word.Y, word.Width, word.Height, word.Text}));
  // The ordered JSON type writes the keys in the order given here, format and version first.
  TJson file = {{"format", FormatName}, {"version", FormatVersion}, {"width", words.Width},
                {"height", words.Height}, {"words", std::move(list)}};
  // A word from a damaged font may not be UTF-8: it is written with
  // U+FFFD in place of the bytes that are not.
  return file.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

TPageWords DecodePageWords(const std::string& text) {
  // Checked before parsing, so that the size of the text bounds the work and memory spent on it.
  if (text.size() > TPageWordsLimits::Bytes)
    Refuse(std::to_string(text.size()) + " bytes exceed the " + std::to_string(TPageWordsLimits::Bytes) +
           " Leafdeck reads");
  // With exceptions turned off, broken JSON comes back as a discarded value, and the caller gets
  // the same kind of message as for other faults.
  const TJson file = TJson::parse(text, nullptr, false);
  if (file.is_discarded() || !file.is_object())
    Refuse("not a JSON object");
  const auto format = file.find("format");
  if (format == file.end() || !format->is_string() || format->get<std::string>() != FormatName)
    Refuse("its format is not \"" + std::string(FormatName) + "\"");
  // Settled before the other fields are read, since another version may give them another meaning.
  // Keys that are not looked up are ignored.
  const auto version = file.find("version");
  if (version == file.end() || !version->is_number_integer() || version->get<int64_t>() != FormatVersion)
    Refuse("version " + (version == file.end() ? std::string("none") : version->dump()) + " is not " +
           std::to_string(FormatVersion));
  TPageWords words;
  words.Width = Points(file, "width");
  words.Height = Points(file, "height");
  const auto list = file.find("words");
  if (list == file.end() || !list->is_array())
    Refuse("no list of words");
  if (list->size() > TPageWordsLimits::Words)
    Refuse(std::to_string(list->size()) + " words, more than the " + std::to_string(TPageWordsLimits::Words) +
           " Leafdeck reads");
  words.Words.reserve(list->size());
  for (const auto& item : *list) {
    if (!item.is_array() || item.size() != 5 || !item[4].is_string())
      Refuse("a word that is not [x, y, w, h, text]");
    TPlacedWord word;
    word.X = Place(item[0], "x");
    word.Y = Place(item[1], "y");
    word.Width = Place(item[2], "width");
    word.Height = Place(item[3], "height");
    // Both terms are at most 10000 by now, so the sums cannot overflow.
    if (word.X + word.Width > PageWordsUnit || word.Y + word.Height > PageWordsUnit)
      Refuse("a word that reaches beyond the page");
    word.Text = item[4].get<std::string>();
    if (word.Text.empty() || word.Text.size() > TPageWordsLimits::WordBytes)
      Refuse("a word of " + std::to_string(word.Text.size()) + " bytes (1 to " +
             std::to_string(TPageWordsLimits::WordBytes) + ")");
    words.Words.push_back(std::move(word));
  }
  return words;
}

} // namespace ldk
