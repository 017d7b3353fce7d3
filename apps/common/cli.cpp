/*
 * Sets up a CLI11 app, runs its parse and turns the outcome into an exit code or a sign to go on.
 * SetUp stores the wording of a parse fault that Parse later draws out through app.exit, so it has
 * to run first. The validator made by Number runs inside that parse and may rewrite the argument,
 * while NotAFolder is called by the programs themselves once the arguments are known.
 */
#include "common/cli.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "util/text.h"

namespace cli {
namespace fs = std::filesystem;

void PrintError(std::string_view program, std::string_view message) {
  std::fflush(stdout);
  std::string line = std::string(program) + ": " + util::EscapeControlBytes(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

int Fail(std::string_view program, std::string_view message, int code) {
  PrintError(program, message);
  return code;
}

void SetUp(CLI::App& app, const std::string& program) {
  app.name(program);
  app.set_version_flag("--version", program + " " LUMO_VERSION);
  // The lambda keeps its own copy of the name, because the app calls it during a later parse, when
  // the caller's string may be gone.
  app.failure_message([program](const CLI::App*, const CLI::Error& e) {
    return program + ": " + e.what() + " (" + program + " --help lists the options)\n";
  });
}

std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    // CLI11 writes into these streams rather than to the terminal, so that its text, which can
    // quote an argument, is escaped first.
    std::ostringstream out, err;
    // Help and the version also arrive as a ParseError, for which exit gives 0; CLI11's various
    // fault codes all become kUsage.
    const int code = app.exit(e, out, err);
    std::fputs(util::EscapeControlBytes(out.str()).c_str(), stdout);
    std::fflush(stdout);
    std::fputs(util::EscapeControlBytes(err.str()).c_str(), stderr);
    return code == 0 ? kOk : kUsage;
  }
}

CLI::Validator Number(double low, double high, bool whole) {
  char range[96];
  std::snprintf(range, sizeof range, "%s from %.15g to %.15g",
                whole ? "a whole number" : "a number", low, high);
  const std::string says = range;
  return CLI::Validator(
      [=](std::string& value) -> std::string {
        const std::string refused = says + ", not \"" + value + "\"";
        if (value.empty()) return refused;
        if (whole) {
          // from_chars takes no leading blank or plus sign and stops at the first byte that is no
          // digit, so "12x" and "1e3" are refused, while "007" is handed on as "7".
          long long n = 0;
          const char* end = value.data() + value.size();
          auto [at, error] = std::from_chars(value.data(), end, n);
          if (error != std::errc() || at != end || n < low || n > high) return refused;
          value = std::to_string(n);
          return "";
        }
        // strtod reads what a user writes ("1e3", ".5") and also "nan" and "inf", refused here.
        if (value.front() == ' ' || value.front() == '\t' || value.front() == '\n') return refused;
        char* end = nullptr;
        errno = 0;
        const double n = std::strtod(value.c_str(), &end);
        // The first test refuses trailing text such as "5x", and ERANGE a number too large or too
        // small for a double.
        if (end != value.c_str() + value.size() || errno == ERANGE || !std::isfinite(n) ||
            n < low || n > high)
          return refused;
        char plain[40];
        // 17 significant digits bring back the same double when CLI11 reads the text again: "1e3"
        // becomes "1000".
        std::snprintf(plain, sizeof plain, "%.17g", n);
        value = plain;
        return "";
      },
      "", "NUMBER");
}

std::optional<std::string> NotAFolder(const fs::path& dir) {
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  // Asked before ec, since a missing path can set ec as well and would then pass as undecided.
  if (status.type() == fs::file_type::not_found) return "no such folder";
  if (ec) return std::nullopt;
  if (!fs::is_directory(status)) return "not a folder";
  return std::nullopt;
}

}  // namespace cli
