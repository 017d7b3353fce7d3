// Article texts and the contents, both ways. The first byte picks the input: an article source,
// an article entry, a contents description or an index entry. Each is refused with its error or
// gives a result whose way back reproduces it byte for byte.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "authoring/article_text.h"
#include "authoring/contents.h"
#include "support/harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The view shares the caller's bytes without copying them, so it must not outlive them.
std::string_view Text(std::span<const uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Trailing spaces go first, so a line holding "~~~" and then only padding matches the exact
// comparison. With more text after it, "~~~ " must open the line: "~~~ x" matches, "~~~x" and
// "~~~~" do not.
bool ReadsAsDirective(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line == "~~~" || line.substr(0, 4) == "~~~ ";
}

// Converts the entry to text and back and demands the same bytes. An entry without a text form
// passes unless `mustHaveText` is set; once there is a text, a failure to convert it back is a
// finding.
void CheckArticleComesBack(const Bytes& entry, bool mustHaveText) {
  const std::optional<std::string> text = authoring::ArticleToText(entry);
  if (!text) {
    FUZZ_CHECK(!mustHaveText, "an article made from text has a text form");
    return;
  }
  Bytes again;
  try {
    again = authoring::ArticleFromText(*text, "extracted");
  } catch (const std::exception& e) {
    fuzzing::Fail(std::string("extracted text does not convert: ") + e.what() + "\n" + *text);
  }
  FUZZ_CHECK(again == entry, "extracted text gives the entry back\n" + *text);
}

void ArticleSource(std::span<const uint8_t> in) {
  Bytes entry;
  try {
    // Only std::runtime_error counts as a refusal here; an exception of another type leaves the
    // target uncaught.
    entry = authoring::ArticleFromText(Text(in), "fuzz.txt");
  } catch (const std::runtime_error&) {
    return;
  }
  FUZZ_CHECK(!entry.empty() && entry.size() <= authoring::kArticleMaxBytes, "an article's size");
  bool directive = false;
  // Each full line takes 40 bytes, 38 characters and CR LF, and only the last may lack the line
  // end. With 78 bytes the second line starts at 40 and has 38 left, which passes; with 79 it
  // would have 39 and fail.
  for (size_t at = 0; at < entry.size(); at += 40) {
    const size_t width = std::min<size_t>(38, entry.size() - at);
    for (size_t k = 0; k < width; ++k) FUZZ_CHECK(entry[at + k] >= 0x20, "no control bytes");
    if (at + 40 <= entry.size())
      FUZZ_CHECK(entry[at + 38] == '\r' && entry[at + 39] == '\n', "CR LF after 38 characters");
    else
      FUZZ_CHECK(entry.size() - at <= 38, "no CR LF after the last line");
    directive = directive || ReadsAsDirective(Text(std::span(entry).subspan(at, width)));
  }
  // A line that reads as a directive could not be told from a real one in the extracted text, so
  // such an entry may be refused a text form.
  CheckArticleComesBack(entry, !directive);
}

void Contents(std::span<const uint8_t> in) {
  Bytes index;
  try {
    index = authoring::IndexFromContents(authoring::ParseContents(Text(in), "fuzz.toml"), "fuzz");
  } catch (const std::runtime_error&) {
    return;
  }
  FUZZ_CHECK(index.size() == authoring::kIndexBytes, "an index is 9204 bytes");
  // This index was just built from accepted contents, so a refusal is a finding here, unlike in
  // Index.
  const std::optional<authoring::Contents> back = authoring::ContentsFromIndex(index);
  FUZZ_CHECK(back.has_value(), "an index made from contents reads back");
  const std::string text = authoring::FormatContents(*back);
  try {
    FUZZ_CHECK(
        authoring::IndexFromContents(authoring::ParseContents(text, "again"), "again") == index,
        "formatted contents give the index back\n" + text);
  } catch (const std::runtime_error& e) {
    fuzzing::Fail(std::string("formatted contents do not read back: ") + e.what() + "\n" + text);
  }
}

void Index(std::span<const uint8_t> in) {
  // Inputs too short for an index are widened with a blank layout, so that the fuzzer works
  // on the fields rather than on the size.
  Bytes index = authoring::IndexFromContents({}, "blank");
  // A longer input is cut to the index size; 100 bytes replace only the first 100 of the blank
  // layout.
  std::copy_n(in.begin(), std::min(in.size(), index.size()), index.begin());
  const std::optional<authoring::Contents> c = authoring::ContentsFromIndex(index);
  // Arbitrary field bytes may have no contents form, so a refusal ends the run quietly.
  if (!c) return;
  const std::string text = authoring::FormatContents(*c);
  try {
    FUZZ_CHECK(
        authoring::IndexFromContents(authoring::ParseContents(text, "back"), "back") == index,
        "contents read from an index give it back\n" + text);
  } catch (const std::runtime_error& e) {
    fuzzing::Fail(std::string("contents read from an index do not read back: ") + e.what() + "\n" +
                  text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> in(data + 1, size - 1);
  // The remainder gives every first byte a case: 7 % 4 is 3, an index entry.
  switch (data[0] % 4) {
    case 0:
      ArticleSource(in);
      break;
    case 1:
      CheckArticleComesBack(Bytes(in.begin(), in.end()), false);
      break;
    case 2:
      Contents(in);
      break;
    default:
      Index(in);
      break;
  }
  return 0;
}
