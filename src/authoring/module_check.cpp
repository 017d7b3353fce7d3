/*
 * Tests whether a module is playable by actually opening it with libopenmpt and discarding the
 * result, after a size check that spares the decoder an oversized file.
 */
#include "authoring/module_check.h"

#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "authoring/manifest.h"

namespace authoring {

std::optional<std::string> ModuleProblem(std::span<const uint8_t> bytes) {
  // A file of exactly kModuleLimit bytes still passes.
  if (bytes.size() > kModuleLimit)
    return std::to_string(bytes.size()) + " bytes, over the music player's limit of 16 MiB (" +
           std::to_string(kModuleLimit) + " bytes)";
  try {
    std::ostringstream log;  // the decoder's chatter is not ours to print
    openmpt::module module(bytes.data(), bytes.size(), log);
  } catch (const std::exception& e) {
    return std::string("libopenmpt cannot open it as a module (") + e.what() + ")";
  }
  return std::nullopt;
}

}  // namespace authoring
