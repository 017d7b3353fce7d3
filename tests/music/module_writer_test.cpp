// The module writer: what libopenmpt makes of its modules, the bytes where they matter, errors.
#include "authoring/module_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "support/support.h"

namespace {

using authoring::BuildModule;
using authoring::ParseScore;

// Opens the bytes in libopenmpt and keeps what it logs. The log must stay declared before the
// module: it has to exist when the module's constructor takes it, and to outlive the module.
struct Loaded {
  std::ostringstream log;
  std::unique_ptr<openmpt::module> module;
  explicit Loaded(const std::vector<uint8_t>& bytes)
      : module(std::make_unique<openmpt::module>(bytes, log)) {}
};

std::string Rows(int n, const std::string& row) {
  std::string s;
  for (int i = 0; i < n; ++i) s += row + "\n";
  return s;
}

constexpr const char* kInstruments =
    "instrument 1 lead wave=square duty=25 volume=40 decay=300 sustain=50\n"
    "instrument 2 drum wave=noise decay=80\n";

// Compares three lengths for each score: the formula's, PlayingSeconds and libopenmpt's own. A row
// lasts speed ticks and a tick 2.5 / tempo seconds, so 64 rows at the default speed 6 and tempo
// 125 take 64 x 6 x 0.02 = 7.68 s.
TEST(ModuleWriter, LibopenmptReadsItWithoutWarningsAndPlaysTheScoresLength) {
  struct Case {
    const char* name;
    std::string score;
    double seconds;  // rows x speed x 2.5 / tempo
  };
  const std::string full = Rows(63, ".") + "C-2 01 ... | ... .. ... | ... .. ... | C-2 02 ...\n";
  const Case cases[] = {
      {"defaults", std::string(kInstruments) + "pattern 0\nC-2 01\n" + Rows(63, ".") + "order 0\n",
       64 * 6 * 2.5 / 125},
      {"tempo, speed, repeats",
       std::string(kInstruments) + "tempo 150\nspeed 3\npattern 0\n" + full + "pattern 1\n" + full +
           "order 0 1 0 1 1\n",
       5 * 64 * 3 * 2.5 / 150},
      {"short patterns end with a break",
       std::string(kInstruments) + "tempo 32\nspeed 31\npattern 0\n" + Rows(16, "C-2 01") +
           "pattern 1\n" + Rows(5, "... .. ... | E-2 01 C20 | | ") + "order 0 1\norder 0\n",
       (16 + 5 + 16) * 31 * 2.5 / 32},
      {"a gap in the pattern numbers",
       std::string(kInstruments) + "pattern 2\n" + full + "pattern 0\n" + Rows(8, "C-1 01") +
           "order 2 0\n",
       (64 + 8) * 6 * 2.5 / 125},
      {"one row", std::string(kInstruments) + "speed 1\ntempo 255\npattern 0\n.\norder 0\n",
       1 * 1 * 2.5 / 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    authoring::Score score = ParseScore(c.score);
    EXPECT_DOUBLE_EQ(authoring::PlayingSeconds(score), c.seconds);
    Loaded m(authoring::WriteModule(score));
    EXPECT_EQ(m.log.str(), "");
    EXPECT_EQ(m.module->get_num_channels(), 4);
    // libopenmpt counts a tick in whole samples at 48 kHz: allow one sample a tick.
    double ticks = c.seconds * score.tempo / 2.5;
    // At tempo 125 a tick is exactly 960 samples, but at 255 it is 470.6 and gets rounded, so the
    // error can grow with the number of ticks. For the first case the tolerance is 384 / 48000 = 8
    // ms.
    EXPECT_NEAR(m.module->get_duration_seconds(), c.seconds, ticks / 48000 + 1e-9);
  }
}

// Pins the offsets of the file: 20 bytes of title, 31 sample headers of 30 bytes, the order count
// at 950, the order table at 952, the tag at 1080 and the patterns from 1084. Players find the
// parts by these positions alone.
TEST(ModuleWriter, StoresTheProTrackerLayout) {
  std::string score = std::string("title tiny\n") + kInstruments +
                      "pattern 0\n"
                      "C-2 01 C20 | ... | B-3 02 | C#1 01\n" +
                      Rows(3, ".") + "order 0 0\n";
  std::vector<uint8_t> mod = BuildModule(score);
  authoring::Score parsed = ParseScore(score);
  size_t sampleBytes = authoring::SynthesiseSample(parsed.instruments[0]).data.size() +
                       authoring::SynthesiseSample(parsed.instruments[1]).data.size();
  // The four-row pattern still takes 64 rows x 4 channels x 4 bytes = 1024, and it is stored once
  // although the order list plays it twice.
  ASSERT_EQ(mod.size(), 1084 + 1024 + sampleBytes);
  EXPECT_EQ(std::string(mod.begin(), mod.begin() + 4), "tiny");
  EXPECT_EQ(std::string(mod.begin() + 20, mod.begin() + 24), "lead");
  EXPECT_EQ(mod[950], 2);  // orders played
  EXPECT_EQ(mod[952], 0);
  EXPECT_EQ(mod[953], 0);
  EXPECT_EQ(std::string(mod.begin() + 1080, mod.begin() + 1084), "M.K.");
  // Row 0: C-2 (428) instrument 1 volume 20h; speed and tempo fill the free effects of
  // channels 1 and 2; B-3 is 113, C#1 808.
  const uint8_t row0[16] = {0x01, 0xAC, 0x1C, 0x20, 0x00, 0x00, 0x0F, 0x06,
                            0x00, 0x71, 0x2F, 0x7D, 0x03, 0x28, 0x10, 0x00};
  // A cell is the sample number's high nibble and a 12-bit period, then the sample number's low
  // nibble and the effect: 01 AC 1C 20 is period 1ACh = 428, sample 1, effect C20. The first
  // cell's effect is taken, so speed 6 goes to the second and tempo 7Dh = 125 to the third.
  EXPECT_EQ(std::vector<uint8_t>(mod.begin() + 1084, mod.begin() + 1100),
            std::vector<uint8_t>(row0, row0 + 16));
  // The pattern of four rows breaks on its last row, in its first free effect.
  const size_t row3 = 1084 + 3 * 16;
  // Effect D00 jumps to the next order; without it playback would run on through the other 60
  // stored rows.
  EXPECT_EQ(mod[row3 + 2], 0x0D);
  EXPECT_EQ(mod[row3 + 3], 0x00);
  // Sample 1 loops (sustain), sample 2 is a one-shot (repeat length 1 word).
  EXPECT_NE(mod[20 + 28] << 8 | mod[20 + 29], 1);
  EXPECT_EQ(mod[50 + 28] << 8 | mod[50 + 29], 1);
  EXPECT_EQ(mod[20 + 25], 40);  // volume
}

// A sustained note's pitch, from its upward zero crossings.
double MeasuredHz(const std::string& instrument, const std::string& note) {
  std::string score = "instrument 1 tone " + instrument + "\npattern 0\n" + note + " 01\n" +
                      Rows(63, ".") + "order 0\n";
  Loaded m(BuildModule(score));
  m.module->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 8);
  const int rate = 48000;
  std::vector<float> left(rate), right(rate);
  m.module->read(rate, rate, left.data(), right.data());
  int crossings = 0, first = -1, last = -1;
  // Skips the first 0.1 s, so the onset of the note does not disturb the count.
  for (int i = rate / 10; i < rate; ++i) {
    float a = left[i - 1] + right[i - 1], b = left[i] + right[i];
    if (a < 0 && b >= 0) {
      if (first < 0) first = i;
      last = i;
      ++crossings;
    }
  }
  // The crossings enclose one period fewer than their number: 441 of them over 48000 frames would
  // be 440 Hz. With fewer than two there is no span to divide by, and the 0 returned turns the
  // caller's log2 into minus infinity, which fails its check.
  return crossings > 1 ? (crossings - 1) * static_cast<double>(rate) / (last - first) : 0;
}

TEST(ModuleWriter, NotesSoundAtConcertPitch) {
  // C-2 is middle C with octave=0; the octave setting moves the whole instrument.
  struct Case {
    const char* instrument;
    const char* note;
    double hz;
  } cases[] = {
      {"wave=sine sustain=100 decay=0", "C-2", 261.63},
      {"wave=sine sustain=100 decay=0", "A-2", 440.0},
      {"wave=triangle sustain=80 decay=50 octave=-1", "E-1", 82.41},
      {"wave=saw sustain=50 decay=20 octave=2", "G-3", 3135.96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.instrument) + " " + c.note);
    // Within 10 cents: the format tunes only in eighths of a semitone.
    EXPECT_NEAR(1200 * std::log2(MeasuredHz(c.instrument, c.note) / c.hz), 0, 10);
  }
}

TEST(ModuleWriter, ErrorsNameTheLine) {
  const std::string ins = "instrument 1 a decay=10\n";  // line 1
  struct Case {
    std::string score;
    const char* message;
  } cases[] = {
      {ins + "pattern 0\nH-2 01\norder 0\n", "line 3: \"H-2\" is not a note"},
      {ins + "pattern 0\nE#2 01\norder 0\n", "line 3: \"E#2\" is not a note"},
      {ins + "pattern 0\nC-4 01\norder 0\n", "line 3: \"C-4\" is not a note"},
      {ins + "pattern 0\nC-2 02\norder 0\n", "line 3: instrument 2 is not defined"},
      {ins + "pattern 0\n... .. F06 | | |\norder 0\n", "line 3: effect F06 is not allowed"},
      {ins + "pattern 0\n... .. D00 | | |\norder 0\n", "line 3: effect D00 is not allowed"},
      {ins + "pattern 0\n... .. E61 | | |\norder 0\n", "line 3: effect E61 is not allowed"},
      {ins + "pattern 0\n... .. 4G4 | | |\norder 0\n", "line 3: \"4G4\" is not an effect"},
      {ins + "pattern 0\n| | | |\norder 0\n", "line 3: a row has only four cells"},
      {ins + "pattern 0\n" + Rows(65, ".") + "order 0\n", "line 67: a pattern has at most 64 rows"},
      {ins + "pattern 0\n.\norder 1\n", "line 4: the order list plays pattern 1, which is not"},
      {ins + "pattern 0\n.\npattern 1\n.\norder 0\n", "line 4: pattern 1 is never played"},
      {ins + "pattern 0\norder 0\n", "line 2: pattern 0 has no rows"},
      {ins + "pattern 0\n.\n", "line 4: the score has no order list"},
      {ins + "tempo 31\n", "line 2: tempo must be 32..255, not 31"},
      {ins + "speed 6\nspeed 7\n", "line 3: speed is given twice"},
      {ins + "instrument 1 b\n", "line 2: instrument 1 is defined twice"},
      {"instrument 2 b wave=organ\n", "line 1: unknown wave \"organ\""},
      {"instrument 2 b colour=red\n", "line 1: unknown setting \"colour\""},
      {"instrument 2 b sustain=50 sweep=-12\n", "line 1: sweep is for one-shot sounds"},
      {"instrument 2 b decay=0\n", "line 1: a one-shot sound needs an attack or a decay"},
      {"melody 1\n", "line 1: unknown statement \"melody\""},
      // The writer's own limits.
      {ins + "pattern 0\nC-2 01 A01 | ... .. A01 | ... .. A01 | ... .. ...\norder 0\n",
       "line 3: the first row played needs two free effects"},
      {ins + "pattern 0\n" + Rows(8, ".") + "pattern 1\n" + Rows(7, ".") +
           "... .. 401 | ... .. 401 | ... .. 401 | ... .. 401\norder 0 1\n",
       "line 19: the last row of a short pattern needs a free effect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    try {
      BuildModule(c.score);
      // Reached when BuildModule accepts a bad score; without it such a case would pass unnoticed.
      ADD_FAILURE() << "no error, expected " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// A # inside a note is a sharp, while one after a space or at the start of a line opens a comment.
// Periods 404 and 720 are C#2 and D#1, so both sharps are read in a row that also ends in a
// comment.
TEST(ModuleWriter, CommentsAndSharps) {
  authoring::Score s = ParseScore(
      "# a comment line\n"
      "instrument 1 a decay=10 # a comment after a statement\n"
      "pattern 0\n"
      "C#2 01 ... | D#1 | | # a row, then a comment\n"
      "order 0\n");
  EXPECT_EQ(s.patterns[0].rows[0][0].period, 404);
  EXPECT_EQ(s.patterns[0].rows[0][1].period, 720);
}

// Holds the real score to between 30 and 60 seconds. The tolerance on the duration is one
// microsecond, against 21 for a single sample, so it leaves no room for rounded ticks.
TEST(ModuleWriter, TheSampleIssuesMusic) {
  std::string text;
  for (uint8_t b :
       testing_support::ReadBytes(std::string(LUMO_SOURCE_DIR) + "/sample/music/happy.score")) {
    text.push_back(static_cast<char>(b));
  }
  authoring::Score score = ParseScore(text);
  double seconds = authoring::PlayingSeconds(score);
  EXPECT_GE(seconds, 30);
  EXPECT_LE(seconds, 60);
  Loaded m(BuildModule(text));
  EXPECT_EQ(m.log.str(), "");
  EXPECT_NEAR(m.module->get_duration_seconds(), seconds, 1e-6);
  EXPECT_EQ(m.module->get_metadata("title"), "happy");
}

}  // namespace
