/*
 * Turns a session's records into the bytes of the log file and back, and keeps that file growing
 * while a session runs. The encoders and ParseLog share one fixed byte layout, so a change to
 * either side needs the same change in the other. ReadLog loads a file and hands it to ParseLog,
 * which either returns checked records or throws LogError. LogWriter takes the other direction:
 * records are encoded, written at once and synced at intervals, and its first failure closes the
 * descriptor, after which its calls do nothing.
 */
#include "session/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "session/checksum.h"
#include "util/input_file.h"

namespace session {
namespace {

constexpr char kMagic[8] = {'L', 'U', 'M', 'O', 'S', 'E', 'S', 'S'};
// The largest file hashed; the program file and the module are far smaller.
constexpr uint64_t kMaxHashedBytes = uint64_t{256} << 20;

uint32_t Crc(const uint8_t* data, size_t size) { return Crc32(data, size); }

// Lowest byte first: Put(out, 0x1234, 2) appends 34 12.
void Put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  // Past the eighth byte, padding: zeros (a shift by 64 or more would be undefined).
  for (int i = 0; i < bytes; ++i) out.push_back(i < 8 ? static_cast<uint8_t>(v >> (8 * i)) : 0);
}

// The inverse of Put: starting from the highest byte, 34 12 gives 0x12, then 0x1234. The caller
// must have made sure that `bytes` bytes are there, and more than 8 would push the first ones out
// of the result.
uint64_t Get(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// On failure `digest` is left as it was, so the caller must go by the result.
bool Hash(const std::filesystem::path& path, Digest& digest) {
  std::vector<uint8_t> bytes;
  try {
    bytes = util::ReadRegularFile(path, kMaxHashedBytes, "an issue file");
  } catch (const std::runtime_error&) {
    return false;
  }
  digest = Sha256(bytes.data(), bytes.size());
  return true;
}

}  // namespace

// With only lumo.cfg missing, `present` is 1 | 4 = 5 and the cfg digest keeps its initial zeros.
IssueFiles HashIssue(const std::filesystem::path& dir) {
  IssueFiles f;
  if (Hash(dir / "lumo.prg", f.prg)) f.present |= 1;
  if (Hash(dir / "lumo.cfg", f.cfg)) f.present |= 2;
  if (Hash(dir / "happy.mod", f.music)) f.present |= 4;
  return f;
}

// Offsets: magic 0, version 8, header size 12, digests 16, 48 and 80, start time 112, present bits
// 120, CRC 124. ParseLog reads by these numbers.
std::vector<uint8_t> EncodeHeader(const LogHeader& h) {
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  Put(out, h.version, 4);
  Put(out, kHeaderBytes, 4);
  for (const Digest* d : {&h.files.prg, &h.files.cfg, &h.files.music})
    out.insert(out.end(), d->begin(), d->end());
  Put(out, h.startUnixNs, 8);
  Put(out, h.files.present, 4);
  out.resize(kHeaderBytes - 4, 0);
  Put(out, Crc(out.data(), out.size()), 4);
  return out;
}

// Time (8), kind (1), body (11) and CRC (4) make kRecordBytes. Each case must therefore put
// exactly 11 bytes, or every later record in the file would be misaligned.
std::vector<uint8_t> EncodeRecord(const LogRecord& r) {
  std::vector<uint8_t> out;
  out.reserve(kRecordBytes);
  Put(out, r.ns, 8);
  Put(out, static_cast<uint8_t>(r.kind), 1);
  switch (r.kind) {
    case LogRecord::Kind::Key:
      Put(out, r.input.byte, 1);
      Put(out, r.input.timed ? 1 : 0, 1);
      Put(out, 0, 9);
      break;
    case LogRecord::Kind::Mouse:
      Put(out, r.input.buttons, 1);
      Put(out, r.input.timed ? 1 : 0, 1);
      // The padding byte puts x at offset 12 and y at 16, where ParseLog looks for them.
      Put(out, 0, 1);
      Put(out, static_cast<uint32_t>(r.input.x), 4);
      Put(out, static_cast<uint32_t>(r.input.y), 4);
      break;
    case LogRecord::Kind::Wake:
    case LogRecord::Kind::Mark:
      Put(out, 0, 11);
      break;
    case LogRecord::Kind::Position:
      Put(out, r.position.where, 1);
      Put(out, r.position.a, 2);
      Put(out, static_cast<uint32_t>(r.position.b), 4);
      Put(out, static_cast<uint32_t>(r.position.c), 4);
      break;
  }
  Put(out, Crc(out.data(), out.size()), 4);
  return out;
}

Log ParseLog(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) throw LogError("empty");
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    throw LogError("not a session log");
  if (bytes.size() < kHeaderBytes) throw LogError("cut short in its header");
  const uint8_t* h = bytes.data();
  // Checked before the version is looked at, so a damaged version field is reported as damage and
  // not as another version.
  if (Get(h + kHeaderBytes - 4, 4) != Crc(h, kHeaderBytes - 4))
    throw LogError("damaged (its header does not check out)");
  Log log;
  log.header.version = static_cast<uint32_t>(Get(h + 8, 4));
  if (log.header.version != kLogVersion || Get(h + 12, 4) != kHeaderBytes)
    throw LogError("a log of another version (" + std::to_string(log.header.version) + ")");
  std::memcpy(log.header.files.prg.data(), h + 16, 32);
  std::memcpy(log.header.files.cfg.data(), h + 48, 32);
  std::memcpy(log.header.files.music.data(), h + 80, 32);
  log.header.startUnixNs = Get(h + 112, 8);
  log.header.files.present = static_cast<uint32_t>(Get(h + 120, 4));

  // A file of 186 bytes has 58 after the header: two whole records, 10 bytes torn off, and
  // validBytes = 128 + 48 = 176.
  const size_t whole = (bytes.size() - kHeaderBytes) / kRecordBytes;
  log.tornTail = (bytes.size() - kHeaderBytes) % kRecordBytes != 0;
  log.validBytes = kHeaderBytes + whole * kRecordBytes;
  log.records.reserve(whole);
  // The time of the latest record that is not a wake; equal times pass.
  uint64_t last = 0;
  for (size_t i = 0; i < whole; ++i) {
    const uint8_t* p = h + kHeaderBytes + i * kRecordBytes;
    const std::string where = "damaged at record " + std::to_string(i + 1);
    if (Get(p + kRecordBytes - 4, 4) != Crc(p, kRecordBytes - 4))
      throw LogError(where + " (it does not check out)");
    LogRecord r;
    r.ns = Get(p, 8);
    const uint8_t kind = p[8];
    // A wake is written when the host learns of it, which may be before inputs it follows.
    if (kind != static_cast<uint8_t>(LogRecord::Kind::Wake)) {
      if (r.ns < last) throw LogError(where + " (its time goes back)");
      last = r.ns;
    }
    switch (kind) {
      case static_cast<uint8_t>(LogRecord::Kind::Key):
        r.kind = LogRecord::Kind::Key;
        r.input.byte = p[9];
        r.input.timed = p[10] & 1;
        break;
      case static_cast<uint8_t>(LogRecord::Kind::Mouse):
        r.kind = LogRecord::Kind::Mouse;
        r.input.mouse = true;
        r.input.buttons = p[9];
        r.input.timed = p[10] & 1;
        r.input.x = static_cast<int32_t>(Get(p + 12, 4));
        r.input.y = static_cast<int32_t>(Get(p + 16, 4));
        break;
      case static_cast<uint8_t>(LogRecord::Kind::Wake):
        r.kind = LogRecord::Kind::Wake;
        // EncodeRecord stores no flag for a wake, so it is set here; Replayer uses it to ask for a
        // call at the wake's time.
        r.input.timed = true;
        break;
      case static_cast<uint8_t>(LogRecord::Kind::Mark):
        r.kind = LogRecord::Kind::Mark;
        break;
      case static_cast<uint8_t>(LogRecord::Kind::Position):
        r.kind = LogRecord::Kind::Position;
        r.position.where = p[9];
        r.position.a = static_cast<uint16_t>(Get(p + 10, 2));
        r.position.b = static_cast<int32_t>(Get(p + 12, 4));
        r.position.c = static_cast<int32_t>(Get(p + 16, 4));
        break;
      default:
        throw LogError(where + " (a record of an unknown kind)");
    }
    log.records.push_back(r);
  }
  return log;
}

// Both kinds of failure leave as LogError; ParseLog knows no file name, so the path is put in
// front of its message here.
Log ReadLog(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  try {
    bytes = util::ReadRegularFile(path, kMaxLogBytes, "a session log");
  } catch (const std::runtime_error& e) {
    throw LogError(e.what());
  }
  try {
    return ParseLog(bytes);
  } catch (const LogError& e) {
    throw LogError(path.string() + ": " + e.what());
  }
}

namespace {

// A log is a regular file of ours: a FIFO or a device there would block or take the writes.
int OpenLog(const std::filesystem::path& path, int flags) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, O_NOFOLLOW refuses a symbolic link as the
  // last path component, and O_APPEND makes writes after a cut land at the new end.
  const int fd =
      ::open(path.c_str(), flags | O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, which could change errno; the constructors build their message from it.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

// Does not throw when the file cannot be opened: Ok() is then false and error() says why.
LogWriter::LogWriter(const std::filesystem::path& path, const LogHeader& header) : path_(path) {
  fd_ = OpenLog(path, O_CREAT | O_TRUNC);
  if (fd_ < 0) {
    Failed(std::string("cannot write it: ") + std::strerror(errno));
    return;
  }
  lastSync_ = std::chrono::steady_clock::now();
  Write(EncodeHeader(header));
}

// Without O_CREAT a missing log is a failure. `keep` should be a record boundary such as
// Log::validBytes, since new records follow directly after it.
LogWriter::LogWriter(const std::filesystem::path& path, uint64_t keep) : path_(path) {
  fd_ = OpenLog(path, 0);
  if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(keep)) != 0) {
    Failed(std::string("cannot write it: ") + std::strerror(errno));
    return;
  }
  lastSync_ = std::chrono::steady_clock::now();
}

LogWriter::~LogWriter() { Close(); }

void LogWriter::Append(const LogRecord& record) {
  Write(EncodeRecord(record));
  Tick();
}

// Syncs only when called, so bytes written within a second of the last sync wait for a later Tick
// or for Close.
void LogWriter::Tick() {
  if (!dirty_ || fd_ < 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastSync_ < std::chrono::seconds(1)) return;
  lastSync_ = now;
  Sync();
}

void LogWriter::Close() {
  if (fd_ < 0) return;
  if (dirty_) Sync();
  // Tested again because a failed Sync has already closed the descriptor.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Continues after a partial write until all bytes are out. A failure midway can leave part of a
// record at the end, which ParseLog reports as a torn tail.
void LogWriter::Write(const std::vector<uint8_t>& bytes) {
  if (fd_ < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk instead of being
      // retried forever.
      Failed(std::string("cannot write it: ") + std::strerror(n < 0 ? errno : ENOSPC));
      return;
    }
    done += static_cast<size_t>(n);
  }
  dirty_ = true;
}

void LogWriter::Sync() {
  // EINVAL means that the file does not support syncing; it counts as done, so logging goes on.
  if (::fdatasync(fd_) != 0 && errno != EINVAL) {
    Failed(std::string("cannot make it durable: ") + std::strerror(errno));
    return;
  }
  dirty_ = false;
}

// Keeps the first message only. Callers pass the errno text already formed, so the close here
// cannot change it.
void LogWriter::Failed(const std::string& what) {
  if (error_.empty()) error_ = path_.string() + ": " + what;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace session
