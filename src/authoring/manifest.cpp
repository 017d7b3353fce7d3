/*
 * Turns the TOML text of an issue manifest into a Manifest and writes a Manifest back as TOML.
 * ReadManifest loads the bytes and works out the base folder, ParseManifest makes a Parser for the
 * one call, and Parser::Read hands the about, config and entry tables to a method each. Their
 * faults travel up to Read as std::runtime_error, where the messages are gathered so that one run
 * can report several. Paths are kept as written, with the folder apart in baseDir; opening them is
 * left to the build. FormatManifest goes the other way and has to stay within what the Parser
 * accepts.
 */
#include "authoring/manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "authoring/module_check.h"
#include "authoring/nearest.h"
#include "authoring/toml_reader.h"
#include "authoring/verify.h"
#include "util/input_file.h"
#include "util/text.h"

namespace authoring {
namespace fs = std::filesystem;
namespace {

// The methods lean on Fail never returning: a pointer or value is used right after the test that
// rejects it. They return what they read instead of filling in shared state, so a throw leaves no
// half-read table behind.
class Parser : public TomlReader {
 public:
  using TomlReader::TomlReader;

  // Accepts an array of 12 integers or a string of hex digits, both giving the bytes in written
  // order: "464E54..." and [70, 78, 84, ...] start alike.
  std::array<uint8_t, 12> NameBytes(const toml::node& n) const {
    std::array<uint8_t, 12> bytes{};
    if (const toml::array* a = n.as_array()) {
      if (a->size() != bytes.size()) Fail(&n, "name_bytes must list 12 bytes");
      for (size_t i = 0; i < bytes.size(); ++i) {
        const toml::node& b = (*a)[i];
        // The type is tested first because as_integer() gives null for other nodes. The range is
        // tested on the 64-bit value, since 256 would turn into 0 in the cast below.
        if (!b.is_integer() || b.as_integer()->get() < 0 || b.as_integer()->get() > 255)
          Fail(&b, "name_bytes holds bytes 0 to 255");
        bytes[i] = static_cast<uint8_t>(b.as_integer()->get());
      }
      return bytes;
    }
    if (!n.is_string()) Fail(&n, "name_bytes must be 24 hex digits or an array of 12 bytes");
    std::string hex;
    // Spaces may group the digits, as in "46 4E 54"; they are dropped before the count, so 24
    // means digits alone.
    for (char c : n.as_string()->get())
      if (c != ' ') hex += c;
    if (hex.size() != 24) Fail(&n, "name_bytes must be 24 hex digits");
    for (size_t i = 0; i < bytes.size(); ++i) {
      // from_chars stops at the first character that is no hex digit and still reports success if
      // it has read one: "4G" would pass as 4. Comparing the end pointer makes sure both digits
      // were used.
      auto r = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, bytes[i], 16);
      if (r.ec != std::errc() || r.ptr != hex.data() + 2 * i + 2)
        Fail(&n, "name_bytes must be 24 hex digits");
    }
    return bytes;
  }

  // Keeps each value in the type TOML gave it, so 3 is stored as an integer and 3.0 as a double.
  // Arrays, dates and nested tables are refused. Whether a converter knows the option is not
  // checked here.
  ConvertOptions Options(const toml::node& n, const fs::path& baseDir) const {
    const toml::table* t = n.as_table();
    if (!t) Fail(&n, "options must be a table");
    ConvertOptions o;
    o.baseDir = baseDir;
    for (auto&& [key, v] : *t) {
      std::string k(key.str());
      if (v.is_integer())
        o.values[k] = v.as_integer()->get();
      else if (v.is_floating_point())
        o.values[k] = v.as_floating_point()->get();
      else if (v.is_boolean())
        o.values[k] = v.as_boolean()->get();
      else if (v.is_string())
        o.values[k] = v.as_string()->get();
      else
        Fail(&v, "option \"" + k + "\" must be a number, true/false or a string");
    }
    return o;
  }

  // Settings that are not given stay out of the map, which is how a default is told from a value.
  // Booleans are stored as 1 or 0 to share the integer type.
  std::map<std::string, int64_t> Config(const toml::node& n) const {
    const toml::table* t = n.as_table();
    if (!t) Fail(&n, "config is a table ([config])");
    OnlyKeys(*t, {"music", "volume", "separation", "colour_scheme"}, "[config]");
    std::map<std::string, int64_t> c;
    for (auto&& [key, v] : *t) {
      const std::string k(key.str());
      if (k == "music") {
        if (!v.is_boolean()) Fail(&v, "config music is true or false");
        c[k] = v.as_boolean()->get();
        continue;
      }
      // The upper bound depends on the key: volume = 200 passes and 201 fails, while colour_scheme
      // = 10 already fails.
      const int64_t most = k == "colour_scheme" ? 9 : 200;
      if (!v.is_integer() || v.as_integer()->get() < 0 || v.as_integer()->get() > most)
        Fail(&v, "config " + k + " is 0 (the default) to " + std::to_string(most));
      c[k] = v.as_integer()->get();
    }
    return c;
  }

  // Reads one [[entry]] table. The first fault ends it, so an entry contributes at most one
  // message, while the entries after it are still read by the caller.
  ManifestEntry Entry(const toml::node& n, const fs::path& baseDir) const {
    const toml::table* t = n.as_table();
    if (!t) Fail(&n, "each entry must be a table ([[entry]])");
    OnlyKeys(*t, {"name", "file", "source", "convert", "options", "name_bytes"}, "an entry");
    ManifestEntry e;
    // Kept so that faults found later, during the build, can still point into the manifest.
    e.line = static_cast<int>(n.source().begin.line);
    std::optional<std::string> name = String(*t, "name");
    if (!name) Fail(&n, "an entry needs a name");
    e.name = *name;
    std::optional<std::string> file = String(*t, "file"), source = String(*t, "source"),
                               convert = String(*t, "convert");
    // Two forms are allowed: file alone, or source together with convert. This test refuses a mix
    // of both, such as file plus convert; the next refuses half a form, such as a source without a
    // convert.
    if (file && (source || convert))
      Fail(&n, "entry \"" + e.name + "\" gives both a file and a source to convert");
    if (!file && !(source && convert))
      Fail(&n, "entry \"" + e.name + "\" needs a file, or a source and a convert kind");
    // An empty kind would be written back as a plain file entry.
    if (convert && convert->empty())
      Fail(t->get("convert"), "entry \"" + e.name + "\": convert names no converter");
    // The converter itself exists, as MusicBytes runs it on a score; it is refused here as the
    // kind of an entry.
    if (convert && *convert == "module")
      Fail(t->get("convert"),
           "entry \"" + e.name +
               "\": the music player loads happy.mod beside lumo.prg and never looks in the "
               "archive; name the music with the manifest's music = \"...\" instead");
    if (file) e.file = *file;
    if (source) e.source = *source;
    if (convert) e.convert = *convert;
    // Set even when the entry has no options. Options() below starts from a fresh object, which is
    // why it is given the folder again.
    e.options.baseDir = baseDir;
    if (const toml::node* o = t->get("options")) {
      if (!convert) Fail(o, "entry \"" + e.name + "\": options belong to a converter");
      e.options = Options(*o, baseDir);
    }
    if (const toml::node* b = t->get("name_bytes")) e.nameBytes = NameBytes(*b);
    return e;
  }

  // [about]: what the exports say of the issue.
  IssueAbout About(const toml::node& n) const {
    const toml::table* t = n.as_table();
    if (!t) Fail(&n, "about must be a table ([about])");
    OnlyKeys(*t, {"title", "number", "date", "editors", "language"}, "[about]");
    IssueAbout a;
    a.title = String(*t, "title").value_or("");
    // A number and a string end up as the same text, so number = 1 and number = "1" give equal
    // manifests and FormatManifest can write the quoted form.
    if (const toml::node* v = t->get("number")) {
      if (v->is_integer())
        a.number = std::to_string(v->as_integer()->get());
      else if (v->is_string())
        a.number = v->as_string()->get();
      else
        Fail(v, "number must be a number or a string");
    }
    if (const toml::node* v = t->get("date")) {
      // A TOML date becomes text such as 2027-01-04: ten characters and the terminator, within the
      // 16 of the buffer. FormatManifest writes it as a string, which the next branch takes back
      // unchanged.
      if (const toml::value<toml::date>* d = v->as_date()) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", d->get().year, d->get().month,
                      d->get().day);
        a.date = text;
      } else if (v->is_string()) {
        a.date = v->as_string()->get();
      } else {
        Fail(v, "date must be a date (2027-01-04) or a string");
      }
    }
    // A single string counts as a list of one editor.
    if (const toml::node* v = t->get("editors")) {
      if (v->is_string()) {
        a.editors.push_back(v->as_string()->get());
      } else if (const toml::array* list = v->as_array()) {
        for (const toml::node& e : *list) {
          if (!e.is_string()) Fail(&e, "editors must be strings");
          a.editors.push_back(e.as_string()->get());
        }
      } else {
        Fail(v, "editors must be a list of names");
      }
    }
    a.language = String(*t, "language").value_or("");
    return a;
  }

  // With `faults`, returns whatever could be read and appends the messages there; without it, any
  // message ends in a throw. A syntax error or an unfinished extraction throws in both cases,
  // because those checks run outside `collect`.
  Manifest Read(std::string_view text, const fs::path& baseDir,
                std::vector<std::string>* faults) const {
    toml::table root = Parse(text);
    // Left by an extraction that was ended while it moved the new sources in.
    if (const toml::node* i = root.get(kIncompleteKey))
      Fail(i, i->is_string() ? i->as_string()->get() : std::string("an unfinished extraction"));
    // Every fault of the manifest is said in one go, each at its place.
    std::vector<std::string> errors;
    // Given the error list, unknown keys are noted there and reading goes on, unlike the calls for
    // the inner tables, which pass no list.
    OnlyKeys(root, {"stub", "directory_at", "check_names", "about", "music", "config", "entry"},
             "the manifest", &errors);
    Manifest m;
    m.baseDir = baseDir;
    m.sourceName = sourceName();
    // Runs one reading step and turns its fault into a message. A field whose step failed keeps
    // the default from Manifest. Exceptions that are not a std::runtime_error, such as
    // std::bad_alloc, pass through.
    auto collect = [&](const std::function<void()>& read) {
      try {
        read();
      } catch (const std::runtime_error& e) {
        errors.push_back(e.what());
      }
    };
    collect([&] {
      if (std::optional<std::string> stub = String(root, "stub")) m.stub = *stub;
    });
    collect([&] {
      if (const toml::node* d = root.get("directory_at")) {
        // Checked before the cast to 32 bits, where 4294967296 would become 0.
        if (!d->is_integer() || d->as_integer()->get() < 0 || d->as_integer()->get() > 0xFFFFFFFF)
          Fail(d, "directory_at must be a file position");
        m.directoryAt = static_cast<uint32_t>(d->as_integer()->get());
      }
    });
    collect([&] {
      if (const toml::node* c = root.get("check_names")) {
        if (!c->is_boolean()) Fail(c, "check_names must be true or false");
        m.checkNames = c->as_boolean()->get();
      }
    });
    if (const toml::node* a = root.get("about")) collect([&] { m.about = About(*a); });
    collect([&] {
      if (std::optional<std::string> music = String(root, "music")) m.music = *music;
    });
    if (const toml::node* c = root.get("config")) collect([&] { m.config = Config(*c); });
    const toml::node* entries = root.get("entry");
    // Null as well when the key is there but is no array, as with [entry] in single brackets; the
    // two messages below tell these cases apart.
    const toml::array* list = entries ? entries->as_array() : nullptr;
    collect([&] {
      if (!entries) Fail(nullptr, "the manifest lists no entries ([[entry]])");
      if (!list) Fail(entries, "entries are written as [[entry]] tables");
    });
    if (list)
      for (const toml::node& n : *list) {
        // A faulty entry is left out of m.entries, so with `faults` the later entries move up a
        // place. Their `line` still points to the right table.
        try {
          m.entries.push_back(Entry(n, baseDir));
        } catch (const std::runtime_error& e) {
          errors.push_back(e.what());
        }
      }
    if (faults)
      faults->insert(faults->end(), errors.begin(), errors.end());
    else
      ThrowErrors(std::move(errors));
    return m;
  }
};

// Quotes a key unless it is bare in TOML's sense. Without quotes a.b would be read back as a table
// a holding b, and an empty key would be no TOML at all.
std::string Key(const std::string& k) {
  bool bare = !k.empty();
  for (char c : k)
    bare = bare && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-');
  return bare ? k : util::TomlString(k);
}

// Writes the value so that Options() finds the same type again; the last line relies on a string
// being the remaining alternative.
std::string Value(const OptionValue& v) {
  if (const int64_t* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (const double* d = std::get_if<double>(&v)) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, *d);
    std::string s(buf, r.ptr);
    // to_chars writes 2.0 as "2", which would come back as an integer, hence "2.0". Text like
    // 1e+30, inf or nan already reads as a float, which the letters e and n reveal.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // keep it a float
    return s;
  }
  return util::TomlString(std::get<std::string>(v));
}

}  // namespace

// The converters' part comes from ConvertersHelp, but the keys are typed out here: a key added to
// an OnlyKeys list in the Parser needs its line here too.
std::string ManifestHelp() {
  return "The manifest (TOML), paths relative to its folder:\n"
         "  stub = \"stub.exe\"         optional: the program before the archive (default: our "
         "own)\n"
         "  directory_at = N          optional: pad the stub so the directory starts at N\n"
         "  check_names = false       optional: store entry names byte for byte, unchecked\n"
         "  [about]                   optional, for exports: title, number, date, editors = [..],\n"
         "                            language\n"
         "  music = \"tune.score\"      optional: the music, a score or a module (up to 16 MiB)\n"
         "  [config]                  optional: lumo.cfg of build -o DIR: music = true/false,\n"
         "                            volume, separation (percent), colour_scheme (0-9)\n"
         "  [[entry]]                 one for each entry, in directory order:\n"
         "    name = \"logo.raw\"       the entry's name (stored upper-cased)\n"
         "    file = \"logo.raw\"       its bytes as they are, or\n"
         "    source = \"logo.png\"     a source for\n"
         "    convert = \"picture\"     a converter (below),\n"
         "    options = { k = v }     with its options\n"
         "    name_bytes = \"...\"      optional: all 12 stored name bytes, 24 hex digits\n"
         "Converters and their options:\n" +
         ConvertersHelp();
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path, uint64_t limit, std::string_view format) {
  return util::ReadRegularFile(path, limit, format);
}

Manifest ParseManifest(std::string_view text, const fs::path& baseDir,
                       const std::string& sourceName, std::vector<std::string>* faults) {
  return Parser(sourceName).Read(text, baseDir, faults);
}

Manifest ReadManifest(const fs::path& path, std::vector<std::string>* faults) {
  std::vector<uint8_t> bytes = ReadFileBytes(path, kManifestLimit, "a manifest");
  // A bare "issue.toml" has an empty parent path; "." stands in so that baseDir names a real
  // folder.
  fs::path base = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  return ParseManifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       base, path.string(), faults);
}

// Settings at their default are left out. Top-level keys must come before the first header,
// because TOML counts a key after [about] or [config] as part of that table. baseDir, sourceName,
// allowOutside and the entries' lines are not written.
std::string FormatManifest(const Manifest& m) {
  std::ostringstream out;
  out << "# lumo issue manifest: the entries in directory order, paths relative to this file.\n";
  if (!m.stub.empty()) out << "stub = " << util::TomlString(m.stub.generic_string()) << "\n";
  if (m.directoryAt) out << "directory_at = " << *m.directoryAt << "\n";
  if (!m.checkNames) out << "check_names = false\n";
  if (!m.music.empty()) out << "music = " << util::TomlString(m.music.generic_string()) << "\n";
  const IssueAbout& a = m.about;
  // The header appears only when some field has text, so an empty IssueAbout leaves no trace.
  if (!a.title.empty() || !a.number.empty() || !a.date.empty() || !a.editors.empty() ||
      !a.language.empty()) {
    out << "\n[about]\n";
    if (!a.title.empty()) out << "title = " << util::TomlString(a.title) << "\n";
    if (!a.number.empty()) out << "number = " << util::TomlString(a.number) << "\n";
    if (!a.date.empty()) out << "date = " << util::TomlString(a.date) << "\n";
    if (!a.editors.empty()) {
      out << "editors = [";
      for (size_t i = 0; i < a.editors.size(); ++i)
        out << (i ? ", " : "") << util::TomlString(a.editors[i]);
      out << "]\n";
    }
    if (!a.language.empty()) out << "language = " << util::TomlString(a.language) << "\n";
  }
  if (!m.config.empty()) {
    out << "\n[config]\n";
    // music is held as 1 or 0 but written as true or false, since Config() refuses an integer
    // there. The other settings are written as plain integers.
    for (const auto& [k, v] : m.config)
      out << k << " = " << (k == "music" ? (v ? "true" : "false") : std::to_string(v)) << "\n";
  }
  for (const ManifestEntry& e : m.entries) {
    out << "\n[[entry]]\nname = " << util::TomlString(e.name) << "\n";
    // A non-empty convert decides which form is written, matching the test EntryBytes makes when
    // it builds.
    if (!e.convert.empty()) {
      out << "source = " << util::TomlString(e.source.generic_string()) << "\n";
      out << "convert = " << util::TomlString(e.convert) << "\n";
      if (!e.options.values.empty()) {
        out << "options = {";
        // The first pair follows a space and later ones a comma, giving { a = 1, b = true } on one
        // line.
        const char* sep = " ";
        for (const auto& [k, v] : e.options.values) {
          out << sep << Key(k) << " = " << Value(v);
          sep = ", ";
        }
        out << " }\n";
      }
    } else {
      out << "file = " << util::TomlString(e.file.generic_string()) << "\n";
    }
    if (e.nameBytes) {
      out << "name_bytes = \"";
      // Two hex digits and the terminator; the zero padding keeps the total at the 24 digits
      // NameBytes demands.
      char buf[3];
      for (uint8_t b : *e.nameBytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out << buf;
      }
      out << "\"\n";
    }
  }
  return out.str();
}

}  // namespace authoring
