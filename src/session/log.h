#pragma once
// A session's input log: what identifies the session (the issue's files by SHA-256, the wall
// time it started), then one record per input as the machine took it, at its virtual time.
// The machine is deterministic, so replaying the records gives the session again.
//
// The file: a 128-byte header, then 24-byte records, all little-endian, each with a CRC-32 of
// its own bytes. A record cut short at the end (the process was killed while writing) is
// dropped on reading; anything else that does not check out refuses the whole log.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace session {

inline constexpr uint32_t kLogVersion = 1;
inline constexpr size_t kHeaderBytes = 128;
inline constexpr size_t kRecordBytes = 24;
inline constexpr uint64_t kMaxLogBytes = uint64_t{64} << 20;

using Digest = std::array<uint8_t, 32>;

// The files a session depends on: the program with its archive, the settings, the music.
struct IssueFiles {
  Digest prg{}, cfg{}, music{};
  uint32_t present = 0;  // bit 0 lumo.prg, 1 lumo.cfg, 2 the music: the files that were there
  bool operator==(const IssueFiles&) const = default;
};
// Hashes lumo.prg, lumo.cfg and happy.mod in `dir`; a missing or unreadable file counts as absent.
IssueFiles HashIssue(const std::filesystem::path& dir);

struct LogHeader {
  uint32_t version = kLogVersion;
  IssueFiles files;
  uint64_t startUnixNs = 0;  // the wall clock when the program started
};

// Where the reader stands, written when it changes (see position.h): a log whose issue has
// changed is followed by its last position instead of its inputs.
struct PositionRecord {
  uint8_t where = 0;  // Position::Where
  uint16_t a = 0;     // menu: the spread's left page; article: the item number
  int32_t b = 0;      // menu: the side of the highlight; article: the spread from 1
  int32_t c = 0;      // menu: the highlighted row
};

// An input record: its time, and whether the machine took it in a Service call made for that
// time (a replay asks for the same) or at a frame or idle point it reaches by itself.
struct LogRecord {
  // Wake: input ended the machine's wait there, before its time (the input itself follows).
  // Mark: the session still ran then (written while the reader waits after input, at most once
  // a second, and at its end): a replay goes on to the last record's time, where it was left.
  enum class Kind : uint8_t { Key = 1, Mouse = 2, Position = 3, Wake = 4, Mark = 5 };
  Kind kind = Kind::Key;
  uint64_t ns = 0;  // virtual time
  pc::Machine::Input input;
  PositionRecord position;
};

struct Log {
  LogHeader header;
  std::vector<LogRecord> records;
  uint64_t validBytes = 0;  // the length of the file up to its last whole record
  bool tornTail = false;    // a record cut short at the end was dropped
};

// A log that cannot be used; what() is one line saying why.
class LogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads and checks a whole log. Throws LogError when it is not a regular file, is over
// kMaxLogBytes, is not a log of this format, or is damaged.
Log ReadLog(const std::filesystem::path& path);
Log ParseLog(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> EncodeHeader(const LogHeader& header);
std::vector<uint8_t> EncodeRecord(const LogRecord& record);

// Appends records to a log as they come: each goes to the file at once (one write), and the
// file is made durable at most once a second and when the writer closes. A failing write is
// said once (in `error`) and ends the logging, never the session.
class LogWriter {
 public:
  // Starts a new log at `path` (replacing any), or, with `keep`, goes on after the first
  // `keep` bytes of the one there (its valid part: a torn tail is cut off).
  LogWriter(const std::filesystem::path& path, const LogHeader& header);
  LogWriter(const std::filesystem::path& path, uint64_t keep);
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  void Append(const LogRecord& record);
  // Makes what was written durable when a second has passed since it last was.
  void Tick();
  void Close();  // durable, and closed
  bool Ok() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  void Write(const std::vector<uint8_t>& bytes);
  void Sync();
  void Failed(const std::string& what);

  std::filesystem::path path_;
  int fd_ = -1;
  bool dirty_ = false;
  std::chrono::steady_clock::time_point lastSync_;
  std::string error_;
};

}  // namespace session
