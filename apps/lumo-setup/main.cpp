// lumo-setup: writes the reader's configuration file "lumo.cfg", the 12-byte record of
// pc/config_record.h (we write 1 for music on).
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/cli.h"
#include "pc/config_record.h"
#include "pc/music_settings.h"
#include "util/atomic_file.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
using cli::kOk, cli::kProblem, cli::kUsage, cli::UsageError;
using pc::config_record::kInterpolation, pc::config_record::kRamping,
    pc::config_record::kSeparation, pc::config_record::kVolume;
// The number of bytes ReadExisting asks the file for. A Record is handled as this many raw bytes,
// and the k constants taken from pc::config_record index into it.
constexpr size_t kRecordBytes = pc::config_record::kBytes;
constexpr size_t kScheme = pc::config_record::kColourScheme;
using Record = pc::config_record::Record;

// The reader sends the palette's channels to the colour registers in the scheme's order; this
// is how each order looks.
constexpr const char* kSchemes[] = {
    "red green blue: the issue's own colours",
    "red blue green: green and blue change places, blues turn green",
    "green red blue: red and green change places, reds turn green",
    "green blue red: colours turn round, blues turn green, greens red, reds blue",
    "blue red green: colours turn the other way, blues turn red, reds green, greens blue",
    "blue green red: red and blue change places, blues turn red, reds blue",
    "red red red: grey levels of the red",
    "red red green: reds turn yellow, greens blue, blues go dark",
    "red green red: reds turn magenta, greens stay, blues go dark",
    "green red red: reds turn cyan, greens red, blues go dark",
};
// Must equal the number of rows in kSchemes. It is the loop bound in SchemeList and the limit in
// ParseScheme, SchemeText and SchemeWord, so a count above the rows would read past the array, and
// a row added without raising it could not be chosen.
constexpr int kSchemeCount = 10;

// The position of a word is the byte stored for it: "cubic" is at index 3 and is written as 3.
// ParseInterpolation and InterpolationWord both rely on this, so reordering the words changes the
// meaning of files already written.
constexpr const char* kInterpolations[] = {"default", "none", "linear", "cubic", "sinc", "amiga"};

std::string SchemeList() {
  std::string out;
  for (int i = 0; i < kSchemeCount; ++i)
    out += "  " + std::to_string(i) + "  " + kSchemes[i] + "\n";
  return out;
}

// The settings as words, each parsed into the byte it sets. Throws UsageError.
uint8_t ParseMusic(const std::string& v) {
  // The match is exact and minds case, so "On" is refused. The result goes to SetMusicWord, not
  // straight into a byte of the record.
  if (v == "on" || v == "1" || v == "yes") return 1;
  if (v == "off" || v == "0" || v == "no") return 0;
  throw UsageError("music is \"on\" or \"off\", not \"" + v + "\"");
}

// Takes a whole number from low to high, both ends included, and throws UsageError otherwise.
// `used` is how many characters stoi consumed, so trailing text is caught: for "12x" it is 2 while
// the size is 3.
int ParseNumber(const std::string& v, int low, int high, const std::string& what) {
  size_t used = 0;
  int n = -1;
  try {
    n = std::stoi(v, &used);
  } catch (const std::exception&) {
    // Text without digits and numbers too large for int both end here. A count of 0 makes the test
    // below refuse them with the same message as a number out of range.
    used = 0;
  }
  if (used == 0 || used != v.size() || n < low || n > high)
    throw UsageError(what + " is " + std::to_string(low) + " to " + std::to_string(high) +
                     ", not \"" + v + "\"");
  return n;
}

uint8_t ParseScheme(const std::string& v) {
  return static_cast<uint8_t>(ParseNumber(v, 0, kSchemeCount - 1, "the colour scheme"));
}

// 0 is the player's default; 1..200 percent.
uint8_t ParsePercent(const std::string& v, const std::string& what) {
  // The word is the one way to store 0 here: a typed "0" falls below the range that starts at 1
  // and is refused. The upper limit of 200 fits in the byte, so the cast loses nothing.
  if (v == "default") return 0;
  return static_cast<uint8_t>(ParseNumber(v, 1, 200, what + " (percent, or \"default\")"));
}

uint8_t ParseInterpolation(const std::string& v) {
  for (size_t i = 0; i < std::size(kInterpolations); ++i)
    if (v == kInterpolations[i]) return static_cast<uint8_t>(i);
  throw UsageError("interpolation is default, none, linear, cubic, sinc or amiga, not \"" + v +
                   "\"");
}

// 0 the decoder's default, 1 off, 2..11 strength 1..10.
uint8_t ParseRamping(const std::string& v) {
  if (v == "default") return 0;
  if (v == "off") return 1;
  // Strengths are stored one higher because 0 and 1 are taken by "default" and "off": strength 1
  // becomes byte 2 and strength 10 becomes byte 11. RampingWord subtracts the same 1.
  return static_cast<uint8_t>(1 +
                              ParseNumber(v, 1, 10, "volume ramping (default, off or a strength)"));
}

std::string SchemeText(uint8_t s) {
  if (s < kSchemeCount) return std::to_string(s) + "  " + kSchemes[s];
  return std::to_string(s) +
         "  not a scheme: the reader keeps its first channel order, grey levels of the red as 6";
}

// Puts a record into words, for --show and after writing. The values come from the decoded
// MusicSettings, while the raw bytes supply what decoding does not tell: which settings are left
// at 0, and what the reserved bytes hold.
std::string Describe(const Record& r, const std::string& indent) {
  pc::MusicSettings m = pc::MusicSettingsFromRecord(r);
  uint16_t word = pc::config_record::MusicWord(r.data());
  auto line = [&](const char* what, const std::string& value) {
    char buf[32];
    // Pads the label to 15 columns so that the values line up. The buffer holds just the label;
    // the value is appended as a string, so its length is not limited by the 32 bytes.
    std::snprintf(buf, sizeof buf, "%-15s", what);
    return indent + buf + value + "\n";
  };
  // The raw byte decides the suffix, not the decoded number: someone who chose a percentage equal
  // to the default has a byte other than 0 and sees no "(default)".
  auto orDefault = [](uint8_t byte, const std::string& text) {
    return text + (byte == 0 ? " (default)" : "");
  };
  std::string music = word == 0 ? "off" : "on";
  // A music word other than 0 counts as on. ParseMusic yields 0 or 1, so a larger word came with
  // the file and is shown as it is, for example "on (word 256)".
  if (word > 1) music += " (word " + std::to_string(word) + ")";
  // The amiga flag is tested first, so filterTaps is not looked at when it is set. A tap count
  // other than 1, 2 or 4 is shown as sinc.
  std::string interpolation = m.amiga             ? "amiga"
                              : m.filterTaps == 1 ? "none"
                              : m.filterTaps == 2 ? "linear"
                              : m.filterTaps == 4 ? "cubic"
                                                  : "sinc (8 taps)";
  std::string ramping = m.ramping < 0    ? "the decoder's own"
                        : m.ramping == 0 ? "off"
                                         : std::to_string(m.ramping);
  std::string out =
      line("music", music) + line("colour scheme", SchemeText(r[kScheme])) +
      line("volume", orDefault(r[kVolume], std::to_string(m.volumePercent) + " %")) +
      line("separation", orDefault(r[kSeparation], std::to_string(m.separationPercent) + " %")) +
      line("interpolation", orDefault(r[kInterpolation], interpolation)) +
      line("ramping", orDefault(r[kRamping], ramping));
  std::string reserved;
  // These bytes belong to no setting of this program. They are reported when not 0, and since a
  // changed record starts from the existing one, they are written back unchanged unless --reset
  // clears them.
  for (size_t i : {6, 7, 8, 9, 11})
    if (r[i]) reserved += " byte " + std::to_string(i) + " = " + std::to_string(r[i]);
  if (!reserved.empty()) out += line("reserved", "not 0:" + reserved);
  return out;
}

// `present` tells a missing file from one full of zeros, since both give the same record. `size`
// can differ from 12, which is how main notices a short or an overlong file.
struct Existing {
  bool present = false;
  Record record{};  // what the reader takes: the file's first 12 bytes, the rest 0
  uintmax_t size = 0;
};

// Reads the configuration as the reader does. Throws std::runtime_error when it exists but
// cannot be read.
Existing ReadExisting(const fs::path& path) {
  Existing e;
  std::error_code ec;
  // A missing file may be reported through the error code too, so that one error is let through to
  // the exists test. Others, such as a folder that may not be searched, throw.
  fs::file_status s = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    throw std::runtime_error("cannot read " + path.string() + ": " + ec.message());
  if (!fs::exists(s)) return e;
  // Tested before opening, because opening a pipe of this name could wait for a writer.
  if (!fs::is_regular_file(s)) throw std::runtime_error(path.string() + " is not a file");
  std::ifstream f(path, std::ios::binary);
  if (!f)
    throw std::runtime_error("cannot read " + path.string() + ": " +
                             std::error_code(errno, std::generic_category()).message());
  e.present = true;
  // A short file is no error here: the read stops early and the rest of the record keeps its
  // zeros. With 5 bytes in the file, bytes 5 to 11 stay 0 and gcount gives 5.
  f.read(reinterpret_cast<char*>(e.record.data()), kRecordBytes);
  e.size = static_cast<uintmax_t>(f.gcount());
  // A full read shows that there are at least 12 bytes, not how many, so the file system is asked.
  // If that fails, the size stays 12.
  if (e.size == kRecordBytes) {
    uintmax_t whole = fs::file_size(path, ec);
    if (!ec) e.size = whole;
  }
  return e;
}

// Asks on the terminal, until an answer parses or input ends (nothing then). `current` is the
// file's value as an answer, or nothing when the file holds `byte`, which is out of range: then
// an empty line takes `defaultWord`.
std::optional<uint8_t> Ask(const std::string& question, const std::optional<std::string>& current,
                           const std::string& defaultWord, uint8_t byte,
                           uint8_t (*parse)(const std::string&)) {
  if (!current)
    std::cout << "  the file holds " << int{byte}
              << " here, which is out of range; Enter takes the default\n";
  // The fallback goes through the same parser as a typed answer, so what the ...Word functions
  // return must be text that the matching Parse function accepts.
  const std::string fallback = current.value_or(defaultWord);
  for (;;) {
    std::cout << question << " [" << fallback << "]: " << std::flush;
    std::string answer;
    // A last line without a newline still counts as an answer; nothing is returned when there is
    // no more input to take.
    if (!std::getline(std::cin, answer)) return std::nullopt;
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r')) answer.pop_back();
    while (!answer.empty() && answer.front() == ' ') answer.erase(answer.begin());
    if (answer.empty()) answer = fallback;
    try {
      return parse(answer);
    } catch (const UsageError& e) {
      // The message quotes what was typed, so control bytes are escaped before they reach the
      // terminal. Then the loop asks again.
      std::cout << "  " << util::EscapeControlBytes(e.what()) << "\n";
    }
  }
}

// A byte as the answer that sets it, or nothing when no answer can (out of range).
std::optional<std::string> PercentWord(uint8_t b) {
  if (b > 200) return std::nullopt;
  return b == 0 ? "default" : std::to_string(b);
}
// The reverse of ParseRamping: 1 gives "off", 2 gives "1", 11 gives "10", and 12 or more gives
// nothing, which makes Ask report the byte as out of range.
std::optional<std::string> RampingWord(uint8_t b) {
  if (b > 11) return std::nullopt;
  return b == 0 ? "default" : b == 1 ? "off" : std::to_string(b - 1);
}
std::optional<std::string> InterpolationWord(uint8_t b) {
  if (b >= std::size(kInterpolations)) return std::nullopt;
  return kInterpolations[b];
}
std::optional<std::string> SchemeWord(uint8_t b) {
  if (b >= kSchemeCount) return std::nullopt;
  return std::to_string(b);
}

// Asks for each setting in turn, the current value as the answer to an empty line. False when
// input ended before the last answer.
bool AskAll(Record& r) {
  // Shows the byte at `at` as the current answer and replaces it when a new one parses. When input
  // ends the byte is left alone, but earlier answers are already in `r`, so the caller must drop
  // the record on false.
  auto ask = [&r](size_t at, const std::string& question,
                  std::optional<std::string> (*word)(uint8_t), const std::string& defaultWord,
                  uint8_t (*parse)(const std::string&)) {
    std::optional<uint8_t> v = Ask(question, word(r[at]), defaultWord, r[at], parse);
    if (v) r[at] = *v;
    return v.has_value();
  };
  bool on = pc::config_record::MusicWord(r.data()) != 0;
  // A word above 1 is offered as "on", so pressing Enter stores 1 in its place. The byte argument
  // is unused here because there is a current answer in both cases.
  std::optional<uint8_t> v = Ask("Music (on/off)", on ? "on" : "off", "off", 0, ParseMusic);
  if (!v) return false;
  pc::config_record::SetMusicWord(r.data(), *v);
  std::cout << "Colour schemes:\n" << SchemeList();
  if (!ask(kScheme, "Colour scheme (0-9)", SchemeWord, "0", ParseScheme)) return false;
  if (*v == 0) return true;  // the music bytes stay as they were
  // The && chain stops at the first question left without an answer, so no further prompts appear
  // once input has ended.
  return ask(kVolume, "Volume, percent (1-200, default 100)", PercentWord, "default",
             [](const std::string& s) { return ParsePercent(s, "the volume"); }) &&
         ask(kSeparation, "Stereo separation, percent (1-200, default 60)", PercentWord, "default",
             [](const std::string& s) { return ParsePercent(s, "the separation"); }) &&
         ask(kInterpolation, "Interpolation (default, none, linear, cubic, sinc, amiga)",
             InterpolationWord, "default", ParseInterpolation) &&
         ask(kRamping, "Volume ramping (default, off, 1-10)", RampingWord, "default", ParseRamping);
}

// Why `folder` cannot take a new lumo.cfg, or nothing when it can.
std::optional<std::string> UnwritableBecause(const fs::path& folder) {
  // Creating a file needs write and search permission on the folder, so the folder is tested, not
  // an existing lumo.cfg. The reason is taken from errno, which must be read before another call
  // can change it.
  if (access(folder.c_str(), W_OK | X_OK) == 0) return std::nullopt;
  return std::error_code(errno, std::generic_category()).message();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Writes lumo.cfg, the reader's settings: music, colour scheme and the music "
      "player's bytes. With no options on a terminal it asks for each setting."};
  cli::SetUp(app, "lumo-setup");
  app.footer(
      "Colour schemes (--scheme):\n" + SchemeList() +
      "\nOptions change only the settings they name; the others keep the values of the "
      "existing file (a new file, or --reset, starts from all zero: music off, scheme 0, the "
      "player's defaults).\nExit codes: 0 ok, 1 the file or folder cannot be read or "
      "written, 2 bad usage (also a DIR that is missing or not a folder).");

  std::string dir = ".";
  app.add_option("DIR", dir, "folder of the issue (default: the current folder)");
  std::optional<std::string> music, scheme, volume, separation, interpolation, ramping;
  // Kept so that the check below can tell whether a setting was given at all. A new setting option
  // must be added here, or --show would accept it without complaint.
  std::vector<CLI::Option*> settings = {
      app.add_option("--music", music, "on or off"),
      app.add_option("--scheme", scheme, "colour scheme 0-9 (see below)"),
      app.add_option("--volume", volume, "music volume, percent 1-200, or default (100)"),
      app.add_option("--separation", separation,
                     "stereo separation, percent 1-200, or default (60)"),
      app.add_option("--interpolation", interpolation,
                     "default, none, linear, cubic, sinc (8 taps) or amiga"),
      app.add_option("--ramping", ramping, "volume ramping: default, off, or strength 1-10"),
  };
  bool show = false, listSchemes = false, reset = false;
  app.add_flag("--show", show, "print the settings of the existing file");
  app.add_flag("--reset", reset,
               "start from the defaults (all zero: music off, scheme 0) instead of the existing "
               "file's values");
  app.add_flag("--list-schemes", listSchemes, "print a line describing each colour scheme");

  if (std::optional<int> code = cli::Parse(app, argc, argv)) return *code;

  bool anySetting = false;
  for (CLI::Option* o : settings) anySetting = anySetting || o->count() > 0;
  // Either flag passes alone; "--show --scheme 3", "--show --reset" and both flags together are
  // refused.
  if ((show || listSchemes) && (anySetting || reset || (show && listSchemes))) {
    return cli::Fail("lumo-setup", "--show and --list-schemes only print; give them alone", kUsage);
  }
  // Comes before the folder is looked at, so the list prints even when DIR does not exist.
  if (listSchemes) {
    std::cout << SchemeList();
    return kOk;
  }

  // Holds the values from the options alone, not those of the file. They are parsed before the
  // disk is touched, so a bad value ends with exit code 2 whatever state the folder is in.
  Record record{};
  try {
    record = {};
    if (music) pc::config_record::SetMusicWord(record.data(), ParseMusic(*music));
    if (scheme) record[kScheme] = ParseScheme(*scheme);
    if (volume) record[kVolume] = ParsePercent(*volume, "the volume");
    if (separation) record[kSeparation] = ParsePercent(*separation, "the separation");
    if (interpolation) record[kInterpolation] = ParseInterpolation(*interpolation);
    if (ramping) record[kRamping] = ParseRamping(*ramping);
  } catch (const UsageError& e) {
    return cli::Fail("lumo-setup", e.what(), kUsage);
  }

  const fs::path folder = dir;
  const fs::path path = folder / "lumo.cfg";
  const std::string shownPath = util::EscapeControlBytes(path.string());
  if (std::optional<std::string> why = cli::NotAFolder(folder))
    return cli::Fail("lumo-setup", dir + ": " + *why, kUsage);
  std::error_code ec;
  // Catches a folder that NotAFolder did not object to but whose status cannot be had. This is
  // exit code 1, not 2, since the argument itself may be right.
  if (!fs::is_directory(fs::status(folder, ec)))
    return cli::Fail("lumo-setup", dir + ": cannot read the folder: " + ec.message(), kProblem);

  Existing existing;
  try {
    // Also done for --reset, so a lumo.cfg that cannot be read stops the run there too.
    existing = ReadExisting(path);
  } catch (const std::exception& e) {
    return cli::Fail("lumo-setup", e.what(), kProblem);
  }

  if (show) {
    if (!existing.present) {
      return cli::Fail("lumo-setup",
                       path.string() +
                           " does not exist; the reader stops with \"Cannot load file: "
                           "lumo.cfg\". Write one with: lumo-setup " +
                           dir + " --music on",
                       kProblem);
    }
    std::cout << shownPath << ": " << existing.size << " byte" << (existing.size == 1 ? "" : "s")
              << "\n"
              << Describe(existing.record, "  ");
    if (existing.size < kRecordBytes) {
      std::cout << "! the file is short: " << existing.size
                << " of 12 bytes; the reader and the player take the missing ones as 0. "
                   "Run lumo-setup to write it whole.\n";
      // The settings have been printed by now; the exit code lets a script notice the short file.
      return kProblem;
    }
    if (existing.size > kRecordBytes)
      std::cout << "note: only the first 12 bytes are read; the other " << existing.size - 12
                << " are ignored\n";
    return kOk;
  }

  // Nothing is asked that cannot be written.
  if (std::optional<std::string> why = UnwritableBecause(folder)) {
    return cli::Fail(
        "lumo-setup",
        dir + ": cannot write lumo.cfg into this folder (" + *why + "); nothing written", kProblem);
  }

  // Start from what the reader takes from the existing file (or from the defaults), and change
  // what was asked.
  Record result = reset ? Record{} : existing.record;
  // --reset counts as a change by itself, so it writes the all-zero record without asking
  // questions.
  bool any = reset;
  // Copies one byte from the parsed options when its option was given. The comma keeps both
  // assignments under the if. With scheme 3 in the file and --volume 50, the result has volume 50
  // and still scheme 3.
  auto take = [&](const std::optional<std::string>& given, size_t at) {
    if (given) result[at] = record[at], any = true;
  };
  // Music is a word and not a single byte, so it goes through the word accessors instead of
  // `take`.
  if (music) {
    pc::config_record::SetMusicWord(result.data(), pc::config_record::MusicWord(record.data()));
    any = true;
  }
  take(scheme, kScheme);
  take(volume, kVolume);
  take(separation, kSeparation);
  take(interpolation, kInterpolation);
  take(ramping, kRamping);

  // Both ends must be a terminal for questions. Without options in a script, nothing is asked and
  // the starting record is written as it is: a short file is filled up to 12 bytes, and a missing
  // one is created with zeros.
  if (!any && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    std::cout << (existing.present ? "Settings of " + shownPath +
                                         "; Enter keeps the value "
                                         "in brackets.\n"
                                   : "A new " + shownPath +
                                         "; Enter takes the value in "
                                         "brackets.\n");
    // `result` may already hold some of the answers here, but it has not been written, so the file
    // on disk is unchanged.
    if (!AskAll(result)) {
      std::cout << "\n";
      return cli::Fail("lumo-setup", "input ended; nothing written", kProblem);
    }
  }

  try {
    // Leftover temporaries are cleared before the new write begins. An exception from either step
    // ends with exit code 1, before "wrote" is printed.
    util::RemoveStaleTemporariesBeside(path);
    util::WriteFileAtomic(path, result);
  } catch (const std::exception& e) {
    return cli::Fail("lumo-setup", e.what(), kProblem);
  }
  std::cout << "wrote " << shownPath << "\n" << Describe(result, "  ");
  return kOk;
}
