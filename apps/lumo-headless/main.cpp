// lumo-headless: the reader on a virtual clock, with scripted input and PNG frames.
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "common/cli.h"
#include "host/headless/headless_host.h"
#include "session/session.h"
#include "startup/entry.h"
#include "util/input_file.h"

namespace {

// Some limits stand here as plain text and change together with the code: the items 1-118 are also
// spelled out in main's --open message, and the scale 1-8 is checked against video::kMaxScale.
constexpr const char* kFooter = R"(
The program runs with DIR as its current folder. Its standard output goes to standard output
byte for byte; lumo-headless's own messages go to standard error. Relative paths of the other
options are taken from lumo-headless's own current folder. The same arguments give the same
frames and output every time.

Script, one command a line ('#' starts a comment, blank lines are ignored):
  frames N               let N frames of virtual time pass (70.086 a second)
  wait                   run until the program waits for input with nothing pending;
                         fails after 60 s of virtual time
  key NAME|0xHH          press, and release 50 ms later (the command ends with the release)
  keydown NAME|0xHH      press only
  keyup NAME|0xHH        release only
  mouse X Y              move to X Y on the 640x350 screen
  press left|right       press a mouse button and hold it
  release left|right     release it
  click left|right [X Y] (move,) press, and release 50 ms later
  snap FILE.png          write the last shown frame into the snapshots folder
  close                  close the window: the program ends in order (the last command)
Key names: esc enter space tab backspace a-z 0-9 f1-f12, and the grey keys up down left right
home end pgup pgdn ins del (sent with their E0 prefix, as a keyboard sends them). 0xHH is a make
code of scan code set 1 (01-7F); its release is HH+80. Bytes reach the keyboard controller at
least 1 ms apart.

When the script ends and the program still runs, it runs on until it ends or until
--max-seconds of virtual time (counted from the start, script included) have passed.

--record writes frame-NNNNNN.png for every frame, NNNNNN the machine's frame number (the first
frame is frame-000001.png). PNGs are 8-bit RGB at the native size (640x350, 320x200, 720x400
in text mode). When the program ends leaving characters on the text screen (a message), one
more frame at the next retrace shows them. Missing output folders are made.

--trace writes one line for each software interrupt the program raises, in lower-case hex:
  <frame> int <NN> ax=<HHHH>        e.g. "12 int 10 ax=0010"
where <frame> is the number of frames shown before the call.

--audio writes the sound of the music player over the whole run, from time 0 to the end,
silence included: 16-bit stereo PCM WAV at 48000 Hz.

--video writes the run as a film: every frame --record would write, at the machine's own
refresh as a constant frame rate (25175000/359200 Hz), and the sound of --audio (48000 Hz
stereo). The extension chooses the container and codecs:
  .mkv   lossless RGB H.264 and FLAC: each decoded frame equals --record's PNG
  .mp4   H.264 (yuv420p) and AAC
  .webm  VP9 and Opus
Every frame is 640x350: the 320x200 title screens are enlarged by whole pixels (2 columns and
1.75 lines a pixel, as a monitor showed both at 4:3). --video-scale N enlarges each pixel to
NxN (1-8; default 2 for .mp4 and .webm, 1 for .mkv). The pixels' aspect is 35:48, so players
show 4:3.

--log writes the run's input log: every key byte and mouse state as the machine took it, at
its virtual time, after a header with the SHA-256 of the issue's lumo.prg, lumo.cfg and
happy.mod. --replay plays such a log's inputs at their times (then --script, if given): the
same frames, trace and sound as the run that wrote it. A log made on other issue files is
followed by the reader's last position in it instead, and says so. --open ITEM[:SPREAD] plays
the program's own keys that lead from the start to spread SPREAD (default 1) of the article
on line ITEM (1-118) of the contents, then --script.

Exit status: the program's exit code; 2 bad arguments, an unreadable or bad script, or an output
folder or file that cannot be written (nothing is run); 3 a script command failed during the run
(wait timed out, snap before the first frame) or an output could not be written, and with
--strict also when the program ended before every script command ran; 124 the --max-seconds
limit was reached; 1 an internal fault.)";

// A script is one command a line; a million lines of them is more than any session needs.
std::string ReadScript(const std::string& path) {
  // The limit is 16 MiB (16 << 20 = 16777216 bytes), 16 bytes for each of those million lines. A
  // file that cannot be read is turned into a UsageError, so that main exits with kExitUsage and
  // not as for an internal fault.
  try {
    std::vector<uint8_t> bytes = util::ReadRegularFile(path, uint64_t{16} << 20, "a script");
    return std::string(bytes.begin(), bytes.end());
  } catch (const std::runtime_error& e) {
    throw host::headless::UsageError(std::string("--script ") + e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs the lumo reader on a virtual clock, with scripted input and PNG frames."};
  cli::SetUp(app, "lumo-headless");
  // An empty string here does not mean that an option is absent; the code below asks the option's
  // count() for that.
  std::string dir = ".", scriptPath, snapshots = ".", record, trace, audio, video, logPath,
              replayPath, openAt;
  // The range check lets a user give nothing below 1, so 0 can only mean that --video-scale was
  // not given, and the choice by file extension is left open.
  int videoScale = 0;
  bool noMouse = false, strict = false;
  // Taken from the machine's own default, and the help text of --heap is built from this variable
  // before parsing, so the number shown follows that default.
  uint32_t heap = pc::MachineConfig{}.heapBytes;
  double maxSeconds = 600;
  app.add_option("--dir", dir, "the program's current folder (default: the current folder)")
      ->type_name("DIR");
  // The pointers returned by add_option are kept where the code must later know whether the option
  // was given, or where another option refers to it.
  auto* scriptOption =
      app.add_option("--script", scriptPath, "input script (see below)")->type_name("FILE");
  auto* snapOption =
      app.add_option("--snapshots", snapshots, "where 'snap' writes (default: the current folder)")
          ->type_name("DIR");
  auto* recordOption =
      app.add_option("--record", record, "write every frame into this folder")->type_name("DIR");
  auto* traceOption =
      app.add_option("--trace", trace, "write the program's software interrupts to this file")
          ->type_name("FILE");
  auto* audioOption =
      app.add_option("--audio", audio, "write the sound of the run to this WAV file")
          ->type_name("FILE");
  auto* videoOption =
      app.add_option("--video", video, "write the run as a film (.mkv, .mp4 or .webm)")
          ->type_name("FILE");
  // needs() makes the parse fail when a scale is given without --video; it takes the pointer, so
  // --video has to be declared first.
  app.add_option("--video-scale", videoScale, "the film's pixels as NxN (default: 2, .mkv 1)")
      ->type_name("N")
      ->check(CLI::Range(1, video::kMaxScale).description(""))
      ->needs(videoOption);
  auto* logOption =
      app.add_option("--log", logPath, "write the run's input log to this file")->type_name("FILE");
  auto* replayOption =
      app.add_option("--replay", replayPath, "play this input log first")->type_name("FILE");
  // An article to open and a log to replay both decide how the run starts, so the parse refuses
  // the two together.
  auto* openOption = app.add_option("--open", openAt, "go to this article's spread first")
                         ->type_name("ITEM[:SPREAD]")
                         ->excludes(replayOption);
  app.add_flag("--no-mouse", noMouse, "run the machine without a mouse driver");
  app.add_flag("--strict", strict,
               "fail (exit 3) when the program ends before every script command has run");
  app.add_option("--heap", heap, "heap size in bytes (default: " + std::to_string(heap) + ")")
      ->type_name("BYTES");
  // The upper bound also keeps the later change to nanoseconds in range: 1e7 s is 1e16 ns, well
  // within a 64-bit integer. The lower one, 0.001 s, is 1000000 ns, so the limit never rounds to
  // zero.
  app.add_option("--max-seconds", maxSeconds, "virtual time limit of the run (default: 600)")
      ->type_name("S")
      ->check(cli::Number(0.001, 1e7));
  app.footer(kFooter);
  // cli::Parse speaks in the exit codes shared by the programs; here they are mapped to this
  // program's own, which its footer promises.
  if (std::optional<int> code = cli::Parse(app, argc, argv))
    return *code == cli::kOk ? 0 : host::headless::kExitUsage;

  try {
    host::headless::Options options;
    options.dir = dir;
    if (scriptOption->count() > 0) {
      std::string text = ReadScript(scriptPath);
      options.scriptFile = scriptPath;
      // A ScriptError does not go out as it is: it is given the script's path and becomes a
      // UsageError, so a bad script is refused before anything runs.
      try {
        options.script = host::headless::ParseScript(text);
      } catch (const host::headless::ScriptError& e) {
        throw host::headless::UsageError("--script " + scriptPath + ": " + e.what());
      }
    }
    options.snapshots = snapshots;
    // The folder has a default, so its value alone cannot tell a folder the user asked for from
    // the current one.
    options.snapshotsGiven = snapOption->count() > 0;
    if (recordOption->count() > 0) options.record = record;
    if (traceOption->count() > 0) options.trace = trace;
    if (audioOption->count() > 0) options.audio = audio;
    if (videoOption->count() > 0) options.video = video;
    options.videoScale = videoScale;
    options.mouseDriver = !noMouse;
    options.strict = strict;
    options.heapBytes = heap;
    // Seconds become whole nanoseconds, rounded to the nearest: the default 600 gives
    // 600000000000.
    options.maxNs = static_cast<uint64_t>(std::llround(maxSeconds * 1e9));
    // Checked before the session code below, which is handed this folder for a replay and for a
    // new log's header.
    if (std::optional<std::string> why = cli::NotAFolder(dir))
      throw host::headless::UsageError("--dir " + dir + ": " + *why);

    // Declared before the host because options.feed holds a reference to it: locals are destroyed
    // in reverse order, so the player outlives the host that owns the callback.
    session::SessionPlayer sessionPlayer;
    // Lives outside the block that fills it, since the --log branch compares against it and needs
    // its validBytes.
    std::optional<session::Log> replayed;
    if (replayOption->count() > 0) {
      try {
        replayed = session::ReadLog(replayPath);
      } catch (const session::LogError& e) {
        throw host::headless::UsageError(std::string("--replay ") + e.what());
      }
      sessionPlayer.Replay(*replayed, dir);
    }
    if (openOption->count() > 0) {
      // Text that is neither ITEM nor ITEM:SPREAD comes back as no position and is refused here,
      // before the run.
      std::optional<session::Position> at = session::ParseOpen(openAt);
      if (!at) {
        throw host::headless::UsageError("--open " + openAt +
                                         ": not ITEM or ITEM:SPREAD (item 1-118, spread from 1)");
      }
      sessionPlayer.Open(*at);
    }
    if (logOption->count() > 0) {
      // The log played goes on in place: what it holds is not written again.
      std::error_code ec;
      // Compares the files and not the spelling of their paths, so "a.log" and "./a.log" count as
      // one. Without a replay the call is skipped, and with ec a log that does not exist yet gives
      // false instead of an exception.
      const bool same = replayed && std::filesystem::equivalent(logPath, replayPath, ec);
      // The log to replay has been read by now, so its file can be opened for writing. The same
      // file is continued from validBytes; another one starts with a fresh header for the issue in
      // dir.
      auto writer = same ? std::make_unique<session::LogWriter>(logPath, replayed->validBytes)
                         : std::make_unique<session::LogWriter>(logPath, session::NewHeader(dir));
      if (!writer->Ok()) throw host::headless::UsageError("--log " + writer->error());
      sessionPlayer.Record(std::move(writer), !same);
    }
    // With none of the three options no feed is set, and the run has only the script for input.
    if (replayOption->count() > 0 || openOption->count() > 0 || logOption->count() > 0) {
      options.feed = [&sessionPlayer](pc::Machine& m, uint64_t now, bool idle, bool& playing) {
        const uint64_t next = sessionPlayer.Service(m, now, idle, playing);
        // Notes are taken after each service and go out through the machine's host, so they appear
        // while the run is going on and not all at its end.
        for (const std::string& note : sessionPlayer.TakeNotes()) m.host().Note(note);
        return next;
      };
    }

    // Options are moved into the host, so nothing below may read them.
    host::headless::HeadlessHost host(std::move(options), stdout, stderr);
    try {
      host.Prepare();
    } catch (const host::headless::UsageError& e) {
      return cli::Fail("lumo-headless", e.what(), host::headless::kExitUsage);
    }
    // Says what the player noted while it was being set up, before there was a host to say it;
    // this has to come before Run, whose feed takes notes too.
    for (const std::string& note : sessionPlayer.TakeNotes()) host.Note(note);
    int status = host.Run(lumo::RunReader);
    // Comes after Run, when no more input can arrive, and before the last TakeNotes, so that a
    // note made while finishing is still said.
    sessionPlayer.Finish();
    for (const std::string& note : sessionPlayer.TakeNotes()) host.Note(note);
    std::fflush(stdout);
    return status;
  } catch (const host::headless::UsageError& e) {
    return cli::Fail("lumo-headless", e.what(), host::headless::kExitUsage);
  } catch (const std::exception& e) {
    return cli::Fail("lumo-headless", std::string("internal fault: ") + e.what(),
                     host::headless::kExitInternal);
  }
}
