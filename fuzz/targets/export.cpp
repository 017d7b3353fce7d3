// Any bytes as an issue file to export: the model read from it and every article's markup. A
// file with no directory is refused; otherwise every article gets a plain file name of its own
// and markup of valid UTF-8 with no control characters, which XML has no place for.
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/codepage852.h"
#include "export/issue_model.h"
#include "export/markup.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  export_::IssueModel m;
  try {
    export_::IssueMeta meta;
    meta.title = "Numer";
    m = export_::ReadIssueModel(file, meta);
  } catch (const std::runtime_error& e) {
    FUZZ_CHECK(std::string(e.what()).find("no readable directory") != std::string::npos, e.what());
    return 0;
  }
  std::set<std::string> names;
  for (const export_::Article& a : m.articles) {
    FUZZ_CHECK(
        !a.name.empty() &&
            a.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos,
        "file name " + a.name);
    FUZZ_CHECK(names.insert(a.name).second && a.name != "index" && a.name != "nav",
               "name " + a.name);
    const std::string markup = export_::ArticleMarkup(a);
    try {
      authoring::DecodeUtf8(markup, "markup");
    } catch (const std::runtime_error& e) {
      fuzzing::Fail(std::string("markup of ") + a.name + ": " + e.what());
    }
    for (unsigned char c : markup)
      FUZZ_CHECK(c >= 0x20 || c == '\n', "a control byte in the markup of " + a.name);
  }
  for (const export_::Section& s : m.sections)
    for (const export_::MenuLine& l : s.lines)
      FUZZ_CHECK(l.article < static_cast<int>(m.articles.size()), "a menu line's article");
  return 0;
}
