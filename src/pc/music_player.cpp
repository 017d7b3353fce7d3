#include "pc/music_player.h"

namespace pc {
namespace {

// Placeholder until the real player lands: takes the calls and stays silent.
class SilentPlayer : public Resident {
 public:
  void Interrupt(Machine&, Regs&) override {}
};

}  // namespace

std::unique_ptr<Resident> MakeMusicPlayer() { return std::make_unique<SilentPlayer>(); }

}  // namespace pc
