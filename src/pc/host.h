#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/frame.h"
#include "pc/music_settings.h"

namespace pc {

class Machine;

// What the machine needs from the world around it: somewhere to show frames, a source of input
// and of real time, standard output. The machine never sees anything else of its host.
class Host {
 public:
  virtual ~Host() = default;

  // A frame, rendered at the start of a vertical retrace.
  virtual void Present(const Frame& frame) = 0;

  // Called at the start of every frame and at every idle point. The host hands input that is due
  // by `now` to the machine (Machine::PushScanCode, SetMouse, RequestQuit). `idle` is true when the
  // program waits for input and nothing is pending. Returns the virtual time of the host's next
  // timed event, or UINT64_MAX when it has none.
  virtual uint64_t Service(Machine& machine, uint64_t now, bool idle) = 0;

  // Pacing to real time: block until the wall clock reaches virtual time `until` (or a little
  // before, for a host that lets the machine run ahead to show its pictures as soon as they are
  // made), or less when input arrives first; returns the virtual time reached
  // (now <= result <= until). A headless host returns `until` at once.
  virtual uint64_t Sync(uint64_t now, uint64_t until) {
    (void)now;
    return until;
  }

  // True when the host follows a waiting program frame by frame (its script counts frames, its
  // trace shows each of the program's polls): the idle point then returns at every retrace.
  // False lets the machine run through frames that show nothing new while the host sleeps,
  // waking it only when input, a changed picture or sound is due.
  virtual bool FollowsIdleFrames() const { return true; }

  // False for a host that never looks at the pictures: the machine then draws none, which no
  // program can tell (the adapter's memory and registers are the same either way); frame
  // serials still count the new pictures, and LastFrame keeps the last one drawn.
  virtual bool WantsPictures() const { return true; }

  // Bytes the program writes to standard output.
  virtual void Stdout(const uint8_t* data, size_t size) = 0;

  // Rendered sound, interleaved stereo 16-bit samples at AudioRate().
  virtual void Audio(const int16_t* samples, size_t frames) {
    (void)samples;
    (void)frames;
  }
  virtual int AudioRate() const { return 48000; }
  // How far ahead of the clock the host takes music, in virtual ns: a host that queues it for a
  // sound card takes it in blocks of up to this much. 0: as the clock passes.
  virtual uint64_t AudioLeadNs() const { return 0; }
  // True for a host whose Audio may be called on a thread of the machine's own, in order, from
  // one thread at a time (one that writes the sound to a file): the music is then rendered
  // there while the program runs on. Everything has arrived once the resident's Drain returns.
  virtual bool TakesAudioOnAnyThread() const { return false; }
  // False for a host that throws the sound away: then none is rendered, which no program can
  // tell (it never hears it), and a run costs the music nothing.
  virtual bool WantsAudio() const { return true; }
  // True while a host wants the sound but not yet (it replays a session at machine speed): the
  // player keeps its time and its blocks as if it rendered them, and once this is false again
  // it seeks the module to where the clock is and renders from there.
  virtual bool SkipsAudio() const { return false; }
  // A host with a module player of its own (a browser's audio worklet) takes the module the
  // program asked for, with the player's settings, and returns true; the machine then renders
  // no sound for it. Called again with the same module when the settings change.
  virtual bool PlayModule(const std::vector<uint8_t>& module, const MusicSettings& settings) {
    (void)module;
    (void)settings;
    return false;
  }
  virtual void StopModule() {}

  // A note from the machine for the person running it (standard error).
  virtual void Note(const std::string& text);
};

}  // namespace pc
