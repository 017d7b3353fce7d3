// A host that throws the sound away says so, and the player renders none for it.
#include <gtest/gtest.h>

#include <cstring>

#include "authoring/module_writer.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "support/support.h"
#include "support/test_host.h"

namespace {

class DeafHost : public testing_support::TestHost {
 public:
  bool WantsAudio() const override { return false; }
};

TEST(MusicPlayer, RendersNothingForAHostThatWantsNoSound) {
  testing_support::TempDir dir;
  auto score =
      testing_support::ReadBytes(std::string(LUMO_SOURCE_DIR) + "/sample/music/happy.score");
  testing_support::WriteBytes(dir / "happy.mod",
                              authoring::BuildModule(std::string(score.begin(), score.end())));
  DeafHost host;
  pc::MachineConfig config;
  config.dir = dir.path();
  pc::Machine m(host, config);
  constexpr uint16_t kSeg = pc::Machine::kProgramSegment;
  pc::Regs r;
  r.ds = kSeg;
  std::memset(m.Mem(kSeg, 0x100), 0, 12);
  r.si = 0x100;
  r.set_ah(0);
  m.Int(pc::music_call::kVector, r);
  std::memcpy(m.Mem(kSeg, 0x200), "happy.mod", 10);
  r.dx = 0x200;
  r.set_ah(1);
  m.Int(pc::music_call::kVector, r);
  m.Spend(2'000'000'000);
  r.set_ah(2);
  m.Int(pc::music_call::kVector, r);
  m.Spend(100'000'000);
  EXPECT_TRUE(host.audio.empty());
  EXPECT_TRUE(host.notes.empty());  // the module was found and played as usual
  EXPECT_GT(host.presented, 100u);  // the clock went on as ever
}

}  // namespace
