// lumo-issue convert: one converter on one source, as a manifest entry names it.
#include "authoring/convert.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "authoring/issue_writer.h"
#include "commands.h"
#include "util/atomic_file.h"
#include "util/input_file.h"
#include "util/text.h"

namespace fs = std::filesystem;

int Convert(const std::string& kind, const std::string& source, const std::string& output,
            const std::vector<std::string>& given) {
  // The loop runs through all converters even after a match, so that a refusal can list each known
  // kind.
  std::string kinds;
  bool known = false;
  for (const authoring::Converter& c : authoring::Converters()) {
    known = known || c.kind == kind;
    kinds += (kinds.empty() ? "" : ", ") + c.kind;
  }
  if (!known) {
    Say("convert: no converter of kind " + util::QuotedName(kind) + " (known kinds: " + kinds +
        ")");
    return kUsage;
  }
  authoring::ConvertOptions options;
  options.baseDir = std::filesystem::path(source).parent_path();
  options.entryName = std::filesystem::path(output).filename().string();
  // Options as the manifest gives them, and files they name relative to the current folder.
  for (const std::string& o : given) {
    // Only the first '=' splits, so "title=a=b" sets title to "a=b". "=x" has no name and is
    // refused, "x=" gives an empty value, and a name given twice keeps the last one.
    const size_t eq = o.find('=');
    if (eq == std::string::npos || eq == 0) {
      Say("convert: --option " + util::QuotedName(o) + " is not NAME=VALUE");
      return kUsage;
    }
    options.values[o.substr(0, eq)] = authoring::OptionFromText(o.substr(eq + 1));
  }
  // Made absolute here because baseDir is the source's folder: a relative palette would be sought
  // there and not in the current folder. A value that is not text is left alone.
  if (options.Has("palette")) {
    const auto* p = std::get_if<std::string>(&options.values["palette"]);
    if (p) options.values["palette"] = fs::absolute(*p).string();
  }
  PrepareOutput(output);
  // Must be there before ConvertSource reads, so that an output which is also a source is found
  // before it is overwritten.
  util::InputLog inputs;
  std::vector<uint8_t> bytes = authoring::ConvertSource(kind, source, options);
  CheckNotAnInput(inputs, output);
  MakeOutputFolder(output);
  authoring::WriteFileAtomically(output, bytes);
  std::printf("%s: %zu bytes\n", util::EscapeControlBytes(output).c_str(), bytes.size());
  return kOk;
}
