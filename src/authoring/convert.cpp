/*
 * Matches a conversion kind from the manifest to the function that makes the entry's bytes. One
 * table, built by Converters, also drives the option check, the help text and the lookup of
 * companion entries. ConvertSource finds the kind, refuses option names that its row does not
 * list, then hands over to the converter, which can read typed values through the ConvertOptions
 * getters. AddErrors flattens faults into a list of messages, and ThrowErrors turns such a list
 * into one exception.
 */
#include "authoring/convert.h"

#include <toml++/toml.h>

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

// Null means the option was not given, which leaves the choice of fallback to the caller. The
// variant must hold exactly T: an integer 1 is refused for a Bool, and a float for an Int. The
// pointer refers into o.values, so it lasts no longer than that map entry.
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

// Has no fallback: a missing option throws. The value goes through Inside, so the fence holds for
// files named in options too.
std::filesystem::path ConvertOptions::Path(const std::string& name) const {
  const std::string* v = Get<std::string>(*this, name, "a file name");
  if (!v) throw std::runtime_error("option \"" + name + "\" is needed");
  return Inside(*v, "option \"" + name + "\"");
}

std::filesystem::path ConvertOptions::Inside(const std::filesystem::path& path,
                                             const std::string& what) const {
  // An empty fence turns the check off. Joining with an absolute path drops baseDir, so the joined
  // path is what gets tested, not the text as given.
  if (!fence.empty() && !util::ResolvesInside(fence, baseDir / path))
    throw std::runtime_error(what + " " + util::QuotedName(path.string()) +
                             " leads outside the manifest's folder (--allow-outside reads it)");
  return baseDir / path;
}

namespace {

std::string Lines(const std::vector<std::string>& messages) {
  std::string out;
  for (const std::string& m : messages) out += (out.empty() ? "" : "\n") + m;
  return out;
}

}  // namespace

// The base class is initialised before the member, so Lines reads the messages before they are
// moved away.
ConvertErrors::ConvertErrors(std::vector<std::string> messages)
    : std::runtime_error(Lines(messages)), messages_(std::move(messages)) {}

void AddErrors(std::vector<std::string>& errors, const std::string& where,
               const std::exception& fault) {
  // Prefixing each message singly keeps the full position through nested calls: "b: " added inside
  // and "a: " outside give "a: b: message" on every line.
  if (const auto* many = dynamic_cast<const ConvertErrors*>(&fault)) {
    for (const std::string& m : many->messages()) errors.push_back(where + m);
  } else {
    errors.push_back(where + fault.what());
  }
}

void ThrowErrors(std::vector<std::string> errors) {
  if (errors.empty()) return;
  // With 25 errors the first 20 stay and a last line says "and 5 more".
  if (errors.size() > kMostErrors) {
    const size_t more = errors.size() - kMostErrors;
    errors.resize(kMostErrors);
    errors.push_back("and " + std::to_string(more) + " more");
  }
  // A lone fault becomes a plain runtime_error, which AddErrors then takes through its what()
  // branch.
  if (errors.size() == 1) throw std::runtime_error(errors[0]);
  throw ConvertErrors(std::move(errors));
}

// One line per kind: {"kind", Function, {"option", ...}[, Companions]}.
std::vector<Converter> Converters() {
  // The row order is the order in the help and in the list of known kinds. An option that a
  // converter reads must be listed in its row, or ConvertSource refuses it before the converter
  // runs.
  return {
      {"module", ConvertModule, "a score (.score) to the module the music player loads", {}},
      {"picture",
       ConvertPicture,
       "a PNG, or a folder of PNGs, to a raw picture (logo.raw, dol.raw, szp.raw, dzial.raw)",
       {{"width", "pictures' width in pixels (default: from the entry's name)"},
        {"height", "one picture's height in pixels"},
        {"count", "how many pictures, stacked (default 1)"},
        {"palette", "the palette to match colours against (default: the issue's ega.pal)"},
        {"remap", "\"nearest\" or \"dither\": colours off the palette to the nearest (OKLab)"},
        {"match", "\"index\": a palette PNG's own indices are the colours (default \"colour\")"},
        {"background", "the colour 0-15 transparent pixels stand for (default: refused)"}}},
      {"palette",
       ConvertPalette,
       "16 colour lines (text), a palette PNG or 48 bytes to ega.pal",
       {}},
      {"font", ConvertFont, "a 128x256 glyph sheet PNG (16x16 glyphs of 8x16) to fnt.fnt", {}},
      {"packed",
       ConvertPackedPicture,
       "a 320x200 PNG of up to 256 colours to a packed title picture (mag.ovp, lumo.ovp)",
       {}},
      {"text", ConvertArticleText, "a UTF-8 article text to the article's 38-column lines", {}},
      {"index",
       ConvertIndex,
       "the contents (TOML) to artspis.dat, the menu's 118 lines",
       {{"articles", "true: also make every article's entry from its source (default false)"}},
       IndexArticles},
  };
}

std::vector<uint8_t> ConvertSource(const std::string& kind, const std::filesystem::path& source,
                                   const ConvertOptions& options) {
  std::vector<Converter> all = Converters();
  for (const Converter& c : all) {
    if (c.kind != kind) continue;
    // Checked before converting, so a misspelt option fails instead of being ignored. The map is
    // sorted, so the first unknown name in that order is the one reported.
    for (const auto& [name, value] : options.values) {
      bool known = false;
      std::string names;
      for (const ConverterOption& o : c.options) {
        known = known || o.name == name;
        names += (names.empty() ? "" : ", ") + o.name;
      }
      if (!known)
        throw std::runtime_error("converter \"" + kind + "\" takes no option \"" + name + "\" (" +
                                 (names.empty() ? "it takes none" : "it takes " + names) + ")");
    }
    return c.convert(source, options);
  }
  // Reached only when no row matched, since a match returns or throws inside the loop.
  std::string known;
  for (const Converter& c : all) known += (known.empty() ? "" : ", ") + c.kind;
  throw std::runtime_error("no converter of kind \"" + kind +
                           "\" (known kinds: " + (known.empty() ? "none yet" : known) + ")");
}

std::string ConvertersHelp() {
  std::string out;
  for (const Converter& c : Converters()) {
    // Pads the kind to 9 characters: "font" gets 5 spaces. A longer name still gets one space, as
    // "background" does in the 10-character option column below.
    out +=
        "  " + c.kind + std::string(c.kind.size() < 9 ? 9 - c.kind.size() : 1, ' ') + c.what + "\n";
    for (const ConverterOption& o : c.options)
      out += "      " + o.name + std::string(o.name.size() < 10 ? 10 - o.name.size() : 1, ' ') +
             o.what + "\n";
  }
  return out;
}

OptionValue OptionFromText(const std::string& text) {
  try {
    // The text becomes the value of a one-line TOML document: 640 gives an integer, 0.5 a float. A
    // bare word such as nearest does not parse and comes back as text, as does a value of another
    // type, such as an array.
    const toml::table parsed = toml::parse("v = " + text);
    const toml::node* v = parsed.get("v");
    if (v->is_integer()) return v->as_integer()->get();
    if (v->is_floating_point()) return v->as_floating_point()->get();
    if (v->is_boolean()) return v->as_boolean()->get();
    if (v->is_string()) return v->as_string()->get();
  } catch (const toml::parse_error&) {
  }
  return text;
}

std::vector<IssueEntry> CompanionEntries(const std::string& kind,
                                         const std::filesystem::path& source,
                                         const ConvertOptions& options) {
  // An unknown kind gives an empty list here, not an error, and option names are not checked;
  // ConvertSource does both.
  for (const Converter& c : Converters())
    if (c.kind == kind && c.companions) return c.companions(source, options);
  return {};
}

}  // namespace authoring
