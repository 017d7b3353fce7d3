#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace authoring {

struct ConvertOptions;

// A 4-channel ProTracker module ("M.K.") made from a small text score, with its samples
// synthesised here, so that the sample issue's music is entirely our own. The score format is
// described at the top of module_score.cpp.

enum class Wave { Square, Saw, Triangle, Sine, Noise };

struct Instrument {
  std::string name;
  Wave wave = Wave::Square;
  int volume = 64;    // 0..64, the sample's default volume
  int duty = 50;      // square: percent of a cycle spent high
  int octave = 0;     // -2..2: moves the sample's home pitch by whole octaves
  int attackMs = 0;   // rise from silence to full level
  int decayMs = 200;  // fall from full level to the sustain level
  int sustain = 0;    // 0..100 percent; 0 makes a one-shot sound, otherwise it loops
  int sweep = 0;      // semitones the pitch glides over attack and decay (one-shots only)
  int line = 0;       // score line, for messages
};

struct Cell {
  int period = 0;      // Amiga period; 0: no note
  int instrument = 0;  // 1..31; 0: none
  int effect = 0;      // 0..15
  int param = 0;       // 0..255
  bool hasEffect = false;
};

using Row = std::array<Cell, 4>;

struct Pattern {
  std::vector<Row> rows;      // 1..64; a shorter pattern ends with a pattern break
  std::vector<int> rowLines;  // score line of each row, for messages
  int line = 0;
  bool defined = false;
};

struct Score {
  std::string title;
  int tempo = 125;                         // a tick lasts 2.5 / tempo seconds
  int speed = 6;                           // ticks per row
  std::array<Instrument, 31> instruments;  // slot i is instrument number i + 1
  std::array<bool, 31> instrumentDefined{};
  std::vector<Pattern> patterns;  // by pattern number
  std::vector<int> order;         // pattern numbers in playing order
};

// Reads a score. Throws std::runtime_error("line N: ...") on any error.
Score ParseScore(const std::string& text);

// The module's bytes. Throws std::runtime_error when the score does not fit the format (a sample
// too long, no free effect slot for the tempo, speed or a pattern break).
std::vector<uint8_t> WriteModule(const Score& score);

// ParseScore then WriteModule.
std::vector<uint8_t> BuildModule(const std::string& scoreText);

// The converter of kind "module": a score file to module bytes. Errors name the file and line.
std::vector<uint8_t> ConvertModule(const std::filesystem::path& source,
                                   const ConvertOptions& options);

// How long one pass through the order list plays: rows x speed x 2.5 / tempo seconds.
double PlayingSeconds(const Score& score);

// The 8-bit signed sample data of an instrument and its loop, in bytes (loopLength 0: one-shot).
struct SampleData {
  std::vector<int8_t> data;
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;
  int finetune = 0;  // -8..7, eighths of a semitone
};
SampleData SynthesiseSample(const Instrument& instrument);

// The Amiga period of a note (octave 1..3, semitone 0..11 from C), finetune 0.
int NotePeriod(int octave, int semitone);

}  // namespace authoring
