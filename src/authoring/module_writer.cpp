/*
 * Turns a parsed score into the bytes of a ProTracker module. WriteModule first synthesises a
 * sample for each defined instrument, then places pattern breaks, speed and tempo in its own copy
 * of the patterns, and only then writes sample headers, order table, pattern cells and sample
 * data, in the fixed order a player expects. BuildModule puts ParseScore in front of it, and
 * ConvertModule adds reading the score file and naming it in errors.
 */
#include "authoring/module_writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "authoring/convert.h"
#include "util/input_file.h"

namespace authoring {
namespace {

// Paula's clock on a PAL Amiga, halved: a sample plays at kPaulaClock / period samples a second.
constexpr double kPaulaClock = 7093789.2 / 2;
constexpr int kHomePeriod = 428;                         // C-2
constexpr double kHomeRate = kPaulaClock / kHomePeriod;  // ~8287 samples a second
constexpr int kCycle = 32;                               // samples per cycle at octave 0
constexpr double kMiddleC = 261.6255653;                 // Hz
// The module stores a sample's length as a 16-bit count of two-byte words.
constexpr size_t kMaxSampleBytes = 2 * 65535;

// ProTracker's periods with finetune 0: octaves 1..3, C to B.
constexpr int kPeriods[3][12] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453},
    {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226},
    {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
};

// Takes a phase in 0..1 and returns a level in -1..1. Only Noise ignores the phase; it advances
// the caller's `noise` state by one step per sample instead.
double WaveValue(Wave wave, double phase, int duty, uint32_t& noise) {
  switch (wave) {
    case Wave::Square:
      return phase < duty / 100.0 ? 1.0 : -1.0;
    case Wave::Saw:
      return 2.0 * phase - 1.0;
    case Wave::Triangle:
      return 1.0 - 4.0 * std::abs(phase - 0.5);
    case Wave::Sine:
      return std::sin(2.0 * std::numbers::pi * phase);
    case Wave::Noise:
      // A 16-bit Galois LFSR: the same noise on every build.
      noise = (noise >> 1) ^ (-(noise & 1u) & 0xB400u);
      return (static_cast<int>(noise & 0xFF) - 128) / 128.0;
  }
  return 0;
}

int8_t ToSample(double v) {
  return static_cast<int8_t>(std::clamp(std::lround(v * 127.0), -128L, 127L));
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {  // big-endian, as the Amiga stores words
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Writes exactly `size` bytes: longer text is cut, shorter text is filled with zeros, so the
// fields after it keep their offsets.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t size) {
  for (size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? text[i] : 0);
}

// Uses the leftmost cell without an effect and marks it taken, so a second call on the same row
// gets another channel. On false the row is unchanged.
bool TakeFreeEffect(Row& row, int effect, int param) {
  for (Cell& c : row) {
    if (!c.hasEffect) {
      c.effect = effect;
      c.param = param;
      c.hasEffect = true;
      return true;
    }
  }
  return false;
}

}  // namespace

int NotePeriod(int octave, int semitone) { return kPeriods[octave - 1][semitone]; }

SampleData SynthesiseSample(const Instrument& ins) {
  SampleData s;
  const bool tonal = ins.wave != Wave::Noise;
  // A shift by a negative count is undefined, so each sign has its own branch: octave 1 gives 16
  // samples a cycle, octave -1 gives 64.
  const int cycleLen = ins.octave >= 0 ? kCycle >> ins.octave : kCycle << -ins.octave;  // 128..8

  // The cycle length makes C-2 sound slightly flat of the intended C; finetune corrects it.
  double home = kHomeRate / cycleLen;
  double wanted = kMiddleC * std::pow(2.0, ins.octave);
  if (tonal) {
    // Finetune steps are 12.5 cents. At octave 0 home is 258.97 Hz, 17.6 cents below 261.63, so ft
    // is 1; other octaves scale both pitches alike and get the same step.
    int ft = static_cast<int>(std::lround(1200.0 * std::log2(wanted / home) / 12.5));
    s.finetune = std::clamp(ft, -8, 7);
  }

  const double attack = ins.attackMs * kHomeRate / 1000.0;
  const double decay = ins.decayMs * kHomeRate / 1000.0;
  const double level = ins.sustain / 100.0;
  size_t envelope = static_cast<size_t>(std::ceil(attack + decay));
  // The loop starts on a cycle boundary (so the wave continues without a click) and on a word.
  const size_t unit = tonal && ins.sustain > 0 ? cycleLen : 2;
  // Rounds up to whole units, at least one even when attack and decay are 0. For attack 4 and
  // decay 350 with a 32-sample cycle, 2934 samples become 2944.
  envelope = std::max<size_t>(unit, (envelope + unit - 1) / unit * unit);
  const size_t loop = ins.sustain == 0 ? 0 : (tonal ? cycleLen : 1024);
  if (envelope + loop > kMaxSampleBytes) {
    throw std::runtime_error("line " + std::to_string(ins.line) + ": instrument " + ins.name +
                             " is too long for a module sample (attack + decay too long)");
  }

  // The seed must not be 0, because the shift register would then stay at 0. Starting from the
  // same seed on each call gives a score the same bytes every time.
  uint32_t noise = 0xACE1u;
  double phase = 0;
  s.data.reserve(envelope + loop);
  for (size_t i = 0; i < envelope + loop; ++i) {
    double t = static_cast<double>(i);
    double amp;
    // With attack or decay at 0 its branch is never entered, so neither division can be by zero.
    if (t < attack) {
      amp = t / attack;
    } else if (t < attack + decay) {
      double x = (t - attack) / decay;
      // The fall is quadratic, quick at first: halfway to a sustain of 0 the level is already
      // 0.25.
      amp = level + (1.0 - level) * (1.0 - x) * (1.0 - x);
    } else {
      amp = level;
    }
    double rate = 1.0;
    if (ins.sweep != 0 && attack + decay > 0) {
      rate = std::pow(2.0, ins.sweep / 12.0 * std::min(1.0, t / (attack + decay)));
    }
    // In the sustained part the phase is taken from the index, so the loop is exactly one cycle.
    double p = ins.sweep == 0 ? static_cast<double>(i % cycleLen) / cycleLen : phase;
    s.data.push_back(ToSample(amp * WaveValue(ins.wave, p, ins.duty, noise)));
    // Advances after the sample is taken, so a swept sound starts at phase 0. The accumulated
    // phase is needed because the step changes from sample to sample.
    phase += rate / cycleLen;
    phase -= std::floor(phase);
  }
  if (loop > 0) {
    s.loopStart = static_cast<uint32_t>(envelope);
    s.loopLength = static_cast<uint32_t>(loop);
  }
  return s;
}

std::vector<uint8_t> WriteModule(const Score& score) {
  std::vector<SampleData> samples(31);
  for (int i = 0; i < 31; ++i) {
    if (score.instrumentDefined[i]) samples[i] = SynthesiseSample(score.instruments[i]);
  }

  // The patterns as stored: the first one played carries speed and tempo, short ones a break.
  std::vector<Pattern> patterns = score.patterns;
  for (Pattern& p : patterns) {
    // A gap in the pattern numbers is stored as 64 empty rows, so later patterns keep their
    // numbers. It skips the check below, which needs a last row.
    if (!p.defined) {
      p.rows.assign(64, Row{});
      p.rowLines.assign(64, p.line);
      continue;
    }
    if (p.rows.size() < 64 && !TakeFreeEffect(p.rows.back(), 0xD, 0)) {
      throw std::runtime_error("line " + std::to_string(p.rowLines.back()) +
                               ": the last row of a short pattern needs a free effect for the "
                               "pattern break");
    }
  }
  Pattern& first = patterns[score.order.front()];
  // ProTracker's effect F reads values below 32 as speed and higher ones as tempo, so both use it,
  // in separate cells. Breaks are placed first; in a one-row pattern all three effects must share
  // the row.
  if (!TakeFreeEffect(first.rows.front(), 0xF, score.speed) ||
      !TakeFreeEffect(first.rows.front(), 0xF, score.tempo)) {
    throw std::runtime_error("line " + std::to_string(first.rowLines.front()) +
                             ": the first row played needs two free effects for speed and tempo");
  }

  std::vector<uint8_t> out;
  PutText(out, score.title, 20);
  for (int i = 0; i < 31; ++i) {
    const SampleData& s = samples[i];
    PutText(out, score.instrumentDefined[i] ? score.instruments[i].name : "", 22);
    Put16(out, static_cast<uint32_t>(s.data.size() / 2));
    // The low four bits hold the signed finetune in two's complement: -1 is stored as 15.
    out.push_back(static_cast<uint8_t>(s.finetune & 0x0F));
    out.push_back(
        static_cast<uint8_t>(score.instrumentDefined[i] ? score.instruments[i].volume : 0));
    Put16(out, s.loopStart / 2);
    // A repeat length of one word is the format's way of saying that the sample does not loop.
    Put16(out, s.loopLength ? s.loopLength / 2 : 1);
  }
  out.push_back(static_cast<uint8_t>(score.order.size()));
  out.push_back(0);  // restart at the first order entry
  for (size_t i = 0; i < 128; ++i) {
    out.push_back(static_cast<uint8_t>(i < score.order.size() ? score.order[i] : 0));
  }
  for (char c : std::string("M.K.")) out.push_back(static_cast<uint8_t>(c));
  for (const Pattern& p : patterns) {
    for (size_t r = 0; r < 64; ++r) {
      Row row = r < p.rows.size() ? p.rows[r] : Row{};
      for (const Cell& c : row) {
        // The instrument number is split over bytes one and three, around the 12-bit period.
        // Instrument 1 at period 428 (0x1AC) without an effect gives 01 AC 10 00.
        out.push_back(static_cast<uint8_t>((c.instrument & 0xF0) | ((c.period >> 8) & 0x0F)));
        out.push_back(static_cast<uint8_t>(c.period & 0xFF));
        out.push_back(static_cast<uint8_t>(((c.instrument & 0x0F) << 4) | c.effect));
        out.push_back(static_cast<uint8_t>(c.param));
      }
    }
  }
  // No offsets are stored: a player finds each sample by adding up the lengths, so this order must
  // match the headers.
  for (const SampleData& s : samples) {
    for (int8_t v : s.data) out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

std::vector<uint8_t> BuildModule(const std::string& scoreText) {
  return WriteModule(ParseScore(scoreText));
}

std::vector<uint8_t> ConvertModule(const std::filesystem::path& source, const ConvertOptions&) {
  std::vector<uint8_t> text = util::ReadRegularFile(source, uint64_t{16} << 20, "a module score");
  try {
    return BuildModule(std::string(text.begin(), text.end()));
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(source.filename().string() + ": " + e.what());
  }
}

}  // namespace authoring
