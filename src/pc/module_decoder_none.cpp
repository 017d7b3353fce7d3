// A build whose host plays modules itself (the browser's) renders none.
#include "pc/module_decoder.h"

namespace pc {

std::unique_ptr<ModuleDecoder> DecodeModule(const std::vector<uint8_t>&, const MusicSettings&) {
  return nullptr;
}

bool LooksLikeModule(const std::vector<uint8_t>&) { return false; }

void PrepareModuleDecoder() {}

}  // namespace pc
