#include "authoring/convert.h"

#include <stdexcept>

#include "authoring/article_text.h"
#include "authoring/contents.h"
#include "authoring/font.h"
#include "authoring/module_writer.h"
#include "authoring/packed.h"
#include "authoring/palette.h"
#include "authoring/pictures.h"
#include "util/input_file.h"
#include "util/text.h"

namespace authoring {
namespace {

template <typename T>
const T* Get(const ConvertOptions& o, const std::string& name, const char* type) {
  auto it = o.values.find(name);
  if (it == o.values.end()) return nullptr;
  if (const T* v = std::get_if<T>(&it->second)) return v;
  throw std::runtime_error("option \"" + name + "\" must be " + type);
}

}  // namespace

int64_t ConvertOptions::Int(const std::string& name, int64_t fallback) const {
  const int64_t* v = Get<int64_t>(*this, name, "an integer");
  return v ? *v : fallback;
}

bool ConvertOptions::Bool(const std::string& name, bool fallback) const {
  const bool* v = Get<bool>(*this, name, "true or false");
  return v ? *v : fallback;
}

std::string ConvertOptions::String(const std::string& name, const std::string& fallback) const {
  const std::string* v = Get<std::string>(*this, name, "a string");
  return v ? *v : fallback;
}

std::filesystem::path ConvertOptions::Path(const std::string& name) const {
  const std::string* v = Get<std::string>(*this, name, "a file name");
  if (!v) throw std::runtime_error("option \"" + name + "\" is needed");
  return Inside(*v, "option \"" + name + "\"");
}

std::filesystem::path ConvertOptions::Inside(const std::filesystem::path& path,
                                             const std::string& what) const {
  if (!fence.empty() && !util::ResolvesInside(fence, baseDir / path))
    throw std::runtime_error(what + " " + util::QuotedName(path.string()) +
                             " leads outside the manifest's folder (--allow-outside reads it)");
  return baseDir / path;
}

// One line per kind: {"kind", Function, {"option", ...}[, Companions]}.
std::vector<Converter> Converters() {
  return {
      {"module", ConvertModule, {}},
      {"picture", ConvertPicture, {"width", "height", "count", "palette"}},
      {"palette", ConvertPalette, {}},
      {"font", ConvertFont, {}},
      {"packed", ConvertPackedPicture, {}},
      {"text", ConvertArticleText, {}},
      {"index", ConvertIndex, {"articles"}, IndexArticles},
  };
}

std::vector<uint8_t> ConvertSource(const std::string& kind, const std::filesystem::path& source,
                                   const ConvertOptions& options) {
  std::vector<Converter> all = Converters();
  for (const Converter& c : all) {
    if (c.kind != kind) continue;
    for (const auto& [name, value] : options.values) {
      bool known = false;
      for (const std::string& o : c.options) known = known || o == name;
      if (!known) throw std::runtime_error("converter \"" + kind + "\" takes no option \"" + name + "\"");
    }
    return c.convert(source, options);
  }
  std::string known;
  for (const Converter& c : all) known += (known.empty() ? "" : ", ") + c.kind;
  throw std::runtime_error("no converter of kind \"" + kind + "\" (known kinds: " +
                           (known.empty() ? "none yet" : known) + ")");
}

std::vector<IssueEntry> CompanionEntries(const std::string& kind,
                                         const std::filesystem::path& source,
                                         const ConvertOptions& options) {
  for (const Converter& c : Converters())
    if (c.kind == kind && c.companions) return c.companions(source, options);
  return {};
}

}  // namespace authoring
