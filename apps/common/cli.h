#pragma once
// What every program of apps/ shares on its command line: the exit codes, the one way a
// message reaches the user ("PROGRAM: message", control bytes escaped, so that an argument or a
// file's bytes never act on the terminal), CLI11 set up alike, and the checks of numbers and
// folders given as arguments.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cli {

inline constexpr int kOk = 0;  // done
inline constexpr int kProblem =
    1;  // a problem with the input: a file unreadable, damaged, unwritable
inline constexpr int kUsage = 2;  // called wrongly (an option, a value, a folder); nothing done

// A fault in the way the program was called; its message is said as it is, the exit is kUsage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "PROGRAM: message" on standard error, what is on standard output before it first.
void PrintError(std::string_view program, std::string_view message);
// The same, returning `code`, for `return cli::Fail(...)`.
int Fail(std::string_view program, std::string_view message, int code);

// Names the app `program` for its messages, gives it --version and says a parse fault as
// "PROGRAM: fault (PROGRAM --help lists the options)". Before any subcommand is added, since
// they take their parent's set-up.
void SetUp(CLI::App& app, const std::string& program);

// Parses the arguments. Help and the version go to standard output (kOk), a fault to standard
// error (kUsage), both with control bytes escaped; nothing is returned when the program goes on.
std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv);

// A check for an option's value: a number from `low` to `high`, a whole one when `whole`.
// Refuses words, NaN and infinities, which a range check of a double lets through or takes as
// no limit. The value is handed on in plain decimal, so that CLI11 reads the number checked.
CLI::Validator Number(double low, double high, bool whole = false);

// Why `dir`, a folder argument, names no folder ("no such folder", "not a folder"), or nothing
// when it names one. A folder that is there but cannot be looked into is not decided here:
// nothing is returned and its user meets the error.
std::optional<std::string> NotAFolder(const std::filesystem::path& dir);

}  // namespace cli
