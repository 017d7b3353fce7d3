#pragma once
// Converters: each turns an editable source (a picture, a text, a font, a palette) into the
// bytes of an issue entry while an issue is built. The manifest names a converter by its kind.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "authoring/issue_writer.h"

namespace authoring {

// A build goes on past its first fault, up to this many.
inline constexpr size_t kMostErrors = 20;

// Several faults found in one go; what() lists them a line each.
class ConvertErrors : public std::runtime_error {
 public:
  explicit ConvertErrors(std::vector<std::string> messages);
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  std::vector<std::string> messages_;
};

// Collects faults: each one's message, after `where`; several of a ConvertErrors one by one.
void AddErrors(std::vector<std::string>& errors, const std::string& where,
               const std::exception& fault);
// Throws ConvertErrors with `errors` (the first kMostErrors, and how many more) unless empty.
void ThrowErrors(std::vector<std::string> errors);

using OptionValue = std::variant<int64_t, double, bool, std::string>;

// The per-kind options of one entry, as the manifest gives them.
struct ConvertOptions {
  std::map<std::string, OptionValue> values;
  // The manifest's folder: options that name files are relative to it.
  std::filesystem::path baseDir;
  // The entry being made, as the manifest names it: some converters infer sizes from it.
  std::string entryName;
  // The issue's "ega.pal" as the build makes it, when the issue has one: pictures are matched
  // against its colours.
  std::optional<std::array<uint8_t, 48>> issuePalette;
  // When set, the folder that every file the converter reads must resolve inside.
  std::filesystem::path fence;
  // When set, where converters say what they changed on their own (a character taken by its
  // nearest), one line each.
  std::vector<std::string>* warnings = nullptr;

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  // The option's value, or `fallback` when it is not given; a value of another type throws.
  int64_t Int(const std::string& name, int64_t fallback) const;
  bool Bool(const std::string& name, bool fallback) const;
  std::string String(const std::string& name, const std::string& fallback) const;
  std::filesystem::path Path(const std::string& name) const;  // resolved against baseDir
  // `path` (relative to baseDir), refused when it leads outside the fence; `what` names it.
  std::filesystem::path Inside(const std::filesystem::path& path, const std::string& what) const;
};

using ConvertFunction = std::vector<uint8_t> (*)(const std::filesystem::path& source,
                                                 const ConvertOptions& options);
// Further entries that one entry brings with it, to follow it in the directory.
using CompanionFunction = std::vector<IssueEntry> (*)(const std::filesystem::path& source,
                                                      const ConvertOptions& options);

struct ConverterOption {
  std::string name;
  std::string what;  // one line for the help
};

struct Converter {
  std::string kind;
  ConvertFunction convert;
  std::string what;                      // one line for the help: the source and the entry
  std::vector<ConverterOption> options;  // the options it accepts
  CompanionFunction companions = nullptr;
};

// Every converter there is.
std::vector<Converter> Converters();
// The converters, each with its options, as lines for a help text.
std::string ConvertersHelp();

// An option's value as written on a command line ("width=640"): what the text reads as in TOML
// (an integer, a float, true or false, a quoted string), else the text itself.
OptionValue OptionFromText(const std::string& text);

// Runs the converter of `kind` on `source`. Throws std::runtime_error for an unknown kind, an
// option the converter does not take, or a failure of the conversion.
std::vector<uint8_t> ConvertSource(const std::string& kind, const std::filesystem::path& source,
                                   const ConvertOptions& options);
// The entries that come with an entry of `kind` made from `source` (the index with its option
// "articles" brings the article texts it lists); for most kinds none.
std::vector<IssueEntry> CompanionEntries(const std::string& kind,
                                         const std::filesystem::path& source,
                                         const ConvertOptions& options);

}  // namespace authoring
